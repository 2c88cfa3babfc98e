velk_test(talmun_test
  ${PROJECT_SOURCE_DIR}/tests/start/talmun_test.cpp
  LIBS velk_start velk_votes)
