velk_test(votes_test
  ${PROJECT_SOURCE_DIR}/tests/votes/vote_file_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/votes/clean_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/votes/vote_codes_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/votes/member_votes_test.cpp
  LIBS velk_votes velk_core)
