velk_test(api_test
          ${PROJECT_SOURCE_DIR}/tests/api/scale_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/api/threads_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/api/seed_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/api/cuts_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/api/options_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/cli/scratch.cpp
          LIBS velk_api velk_cli)
add_dependencies(api_test velk)
# The generated chambers come from the benchmarks' generator (defined later).
if(VELK_BENCH AND EXISTS ${PROJECT_SOURCE_DIR}/bench/CMakeLists.txt)
  target_compile_definitions(api_test PRIVATE VELK_GENERATE_BINARY="$<TARGET_FILE:velk-generate>")
  add_dependencies(api_test velk-generate)
endif()
