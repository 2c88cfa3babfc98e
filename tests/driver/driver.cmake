velk_test(run_test
          ${PROJECT_SOURCE_DIR}/tests/driver/run_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/example_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/history_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/startup_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/faults_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/scratch.cpp
          LIBS velk_driver)
add_dependencies(run_test velk)
