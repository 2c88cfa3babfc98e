# The bootstrap through a one-node Slurm cluster that the test starts and
# stops itself (as root, with slurm-wlm and munge installed; skipped
# otherwise). Once, in the build for use: under the sanitizers or in a Debug
# build it would only time the instrumented scaling again.
if(VELK_TOOLS AND NOT VELK_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug"
   AND EXISTS ${PROJECT_SOURCE_DIR}/src/tools/CMakeLists.txt)
  add_test(NAME slurm_round_trip
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/slurm/round_trip.sh $<TARGET_FILE:velk>
                   $<TARGET_FILE:velk-boot> ${PROJECT_SOURCE_DIR})
  set_tests_properties(slurm_round_trip PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 LABELS slurm)
endif()
