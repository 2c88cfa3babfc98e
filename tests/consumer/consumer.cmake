# A program of another project built against the installed library, once
# through its CMake package and once through pkg-config.
foreach(_mode cmake pkg-config)
  add_test(NAME Consumer.${_mode}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/consumer/build_consumer.sh ${_mode}
                   ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_CXX_COMPILER})
  # Both installs write the build tree's install manifest.
  set_tests_properties(Consumer.${_mode} PROPERTIES TIMEOUT 300 RESOURCE_LOCK velk_install)
endforeach()
