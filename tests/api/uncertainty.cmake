# Restarts and the bootstrap over roll calls: the library calls, their
# building blocks and the alignment.
velk_test(uncertainty_test
          ${PROJECT_SOURCE_DIR}/tests/api/align_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/api/coverage_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/api/uncertainty_test.cpp
          LIBS velk_api)
