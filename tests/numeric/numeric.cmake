velk_test(numeric_test
          ${PROJECT_SOURCE_DIR}/tests/numeric/random_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/numeric/linalg_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/numeric/partial_eigen_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/numeric/vote_rules_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/numeric/ordered_sum_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/numeric/threads_test.cpp
          LIBS velk_numeric)
