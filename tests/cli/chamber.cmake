# The large-chamber run takes minutes (its eigen start): a target of its own
# with a time bound to match.
add_executable(chamber_test ${PROJECT_SOURCE_DIR}/tests/cli/chamber_test.cpp
               ${PROJECT_SOURCE_DIR}/tests/cli/child.cpp ${PROJECT_SOURCE_DIR}/tests/cli/scratch.cpp)
target_link_libraries(chamber_test PRIVATE velk_records GTest::gtest GTest::gtest_main)
target_compile_definitions(chamber_test PRIVATE VELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                           VELK_BINARY="$<TARGET_FILE:velk>")
# The longest test of the suite starts first (COST), so the others run beside it.
gtest_discover_tests(chamber_test DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 1800 COST 10000 ENVIRONMENT "VELK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
add_dependencies(chamber_test velk)
# With the companion commands built, the run is also read back by one.
if(TARGET velk-export)
  target_compile_definitions(chamber_test PRIVATE VELK_EXPORT_BINARY="$<TARGET_FILE:velk-export>")
  add_dependencies(chamber_test velk-export)
endif()
