velk_test(api_test
          ${PROJECT_SOURCE_DIR}/tests/api/scale_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/api/threads_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/api/seed_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/api/options_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/scratch.cpp
          LIBS velk_api velk_cli)
add_dependencies(api_test velk)
