velk_test(cut1d_test
  ${PROJECT_SOURCE_DIR}/tests/cutplanes/rsort_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/cutplanes/rsort_line_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/cutplanes/rsort_runs_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/cutplanes/kel1pt_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/cutplanes/kel0pt_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/cutplanes/perm_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/cutplanes/sharpen_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/cutplanes/sharpen_literal.cpp
  LIBS velk_cutplanes)
