velk_test(phases_test ${PROJECT_SOURCE_DIR}/tests/core/phases_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/core/item_loop_test.cpp LIBS velk_core)
