velk_test(search_test
  tests/cutplanes/search_test.cpp
  tests/cutplanes/disc_test.cpp
  tests/cutplanes/rsearch_test.cpp
  tests/cutplanes/roll_call_line_test.cpp
  LIBS velk_cutplanes)
