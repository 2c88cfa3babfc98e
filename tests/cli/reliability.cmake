velk_test(reliability_test
          ${PROJECT_SOURCE_DIR}/tests/cli/reliability_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/thread_settings_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/child.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/scratch.cpp
          LIBS velk_records)
add_dependencies(reliability_test velk)
# With the companion commands built, a folder a run leaves is read by one.
if(VELK_TOOLS AND EXISTS ${PROJECT_SOURCE_DIR}/src/tools/CMakeLists.txt)
  target_compile_definitions(reliability_test PRIVATE VELK_EXPORT_BINARY="$<TARGET_FILE:velk-export>")
  add_dependencies(reliability_test velk-export)
endif()
