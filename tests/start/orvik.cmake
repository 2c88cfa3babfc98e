velk_test(orvik_test
  tests/start/orvik_test.cpp
  tests/start/zvecinv_test.cpp
  LIBS velk_start velk_numeric velk_core)
