velk_test(run_test
          ${PROJECT_SOURCE_DIR}/tests/driver/run_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/example_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/history_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/startup_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/faults_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/scratch.cpp
          LIBS velk_driver)
add_dependencies(run_test velk)
# With the companion commands built, the folders runs leave are read by one.
if(VELK_TOOLS AND EXISTS ${PROJECT_SOURCE_DIR}/src/tools/CMakeLists.txt)
  target_compile_definitions(run_test PRIVATE VELK_EXPORT_BINARY="$<TARGET_FILE:velk-export>")
  add_dependencies(run_test velk-export)
endif()
