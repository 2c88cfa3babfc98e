# Beyond one run: the turn onto a reference and the placements against a
# finished result.
velk_test(place_test ${PROJECT_SOURCE_DIR}/tests/api/place_test.cpp LIBS velk_api)
