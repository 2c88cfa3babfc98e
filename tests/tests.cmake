# Each unit keeps its test targets in a .cmake file beside its tests.
file(GLOB _velk_test_lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/*.cmake)
list(SORT _velk_test_lists)
foreach(_list ${_velk_test_lists})
  include(${_list})
endforeach()
