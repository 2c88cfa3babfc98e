# Beyond one run: the turn onto a reference, the placements against a
# finished result, and the warm start's reference for the packages.
velk_test(place_test ${PROJECT_SOURCE_DIR}/tests/api/place_test.cpp ${PROJECT_SOURCE_DIR}/tests/api/warm_start_test.cpp
          LIBS velk_api)
