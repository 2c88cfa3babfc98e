# A program of another project built against the installed library: through
# its CMake package, through pkg-config with the static library, and with
# the README's pkg-config line for the shared one; each program is started.
foreach(_mode cmake pkg-config pkg-config-rpath)
  add_test(NAME Consumer.${_mode}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/consumer/build_consumer.sh ${_mode}
                   ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_CXX_COMPILER})
  # Both installs write the build tree's install manifest.
  set_tests_properties(Consumer.${_mode} PROPERTIES TIMEOUT 300 RESOURCE_LOCK velk_install)
endforeach()
