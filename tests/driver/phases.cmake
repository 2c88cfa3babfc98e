velk_test(phases_test ${PROJECT_SOURCE_DIR}/tests/driver/phases_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/driver/item_loop_test.cpp LIBS velk_driver)
