velk_test(legislators_test
  ${CMAKE_CURRENT_LIST_DIR}/ktpxi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/perturbation_search_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/polytope_distance_test.cpp
  LIBS velk_legislators velk_records)
target_include_directories(legislators_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
