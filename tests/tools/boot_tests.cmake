# velk-boot run as a user would: plan, task, run and collect on fresh runs
# of the small fixtures.
if(VELK_TOOLS AND EXISTS ${PROJECT_SOURCE_DIR}/src/tools/CMakeLists.txt)
  velk_test(tools_boot_test ${PROJECT_SOURCE_DIR}/tests/tools/boot_test.cpp LIBS velk_tools)
  target_compile_definitions(tools_boot_test PRIVATE
    VELK_BOOT_BINARY="$<TARGET_FILE:velk-boot>"
    VELK_EXPORT_BINARY="$<TARGET_FILE:velk-export>"
    VELK_PLOT_BINARY="$<TARGET_FILE:velk-plot>"
    VELK_REPORT_BINARY="$<TARGET_FILE:velk-report>")
  add_dependencies(tools_boot_test velk velk-boot velk-export velk-plot velk-report)
endif()
