velk_test(records_test
  ${PROJECT_SOURCE_DIR}/tests/records/write_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/records/read_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/records/parse_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/records/control_file_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/records/input_file_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/records/run_records_test.cpp
  LIBS velk_records)
