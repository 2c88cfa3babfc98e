velk_test(reliability_test
          ${PROJECT_SOURCE_DIR}/tests/driver/reliability_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/thread_settings_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/child.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/scratch.cpp)
add_dependencies(reliability_test velk)
