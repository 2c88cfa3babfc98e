velk_test(run_test
          ${PROJECT_SOURCE_DIR}/tests/cli/run_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/example_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/history_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/startup_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/faults_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/start_from_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/scratch.cpp
          LIBS velk_cli)
add_dependencies(run_test velk)
# With the companion commands built, the folders runs leave are read by one.
if(VELK_TOOLS AND EXISTS ${PROJECT_SOURCE_DIR}/src/tools/CMakeLists.txt)
  target_compile_definitions(run_test PRIVATE VELK_EXPORT_BINARY="$<TARGET_FILE:velk-export>")
  add_dependencies(run_test velk-export)
endif()
