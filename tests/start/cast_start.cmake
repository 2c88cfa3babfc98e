velk_test(cast_start_test
  ${PROJECT_SOURCE_DIR}/tests/start/cast_start_test.cpp
  LIBS velk_start velk_votes)
