# The companion commands: their library, then the commands themselves run as
# a user would, with the velk binary in between.
if(VELK_TOOLS AND EXISTS ${PROJECT_SOURCE_DIR}/src/tools/CMakeLists.txt)
  find_package(LibXml2 REQUIRED)
  velk_test(tools_test
    ${PROJECT_SOURCE_DIR}/tests/tools/csv_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/files_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/import_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/run_folder_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/plot_test.cpp
    LIBS velk_tools LibXml2::LibXml2)

  velk_test(tools_commands_test
    ${PROJECT_SOURCE_DIR}/tests/tools/commands_test.cpp
    LIBS velk_tools LibXml2::LibXml2)
  target_compile_definitions(tools_commands_test PRIVATE
    VELK_IMPORT_BINARY="$<TARGET_FILE:velk-import>"
    VELK_EXPORT_BINARY="$<TARGET_FILE:velk-export>"
    VELK_PLOT_BINARY="$<TARGET_FILE:velk-plot>"
    VELK_REPORT_BINARY="$<TARGET_FILE:velk-report>")
  add_dependencies(tools_commands_test velk velk-import velk-export velk-plot velk-report)
  # Generated chambers come from the benchmarks' generator (defined later).
  if(VELK_BENCH AND EXISTS ${PROJECT_SOURCE_DIR}/bench/CMakeLists.txt)
    target_compile_definitions(tools_commands_test PRIVATE VELK_GENERATE_BINARY="$<TARGET_FILE:velk-generate>")
    add_dependencies(tools_commands_test velk-generate)
  endif()

  # Every command against what a file system can put in place of its files.
  velk_test(tools_hardening_test ${PROJECT_SOURCE_DIR}/tests/tools/hardening_test.cpp LIBS velk_tools)
  target_compile_definitions(tools_hardening_test PRIVATE
    VELK_IMPORT_BINARY="$<TARGET_FILE:velk-import>"
    VELK_EXPORT_BINARY="$<TARGET_FILE:velk-export>"
    VELK_PLOT_BINARY="$<TARGET_FILE:velk-plot>"
    VELK_REPORT_BINARY="$<TARGET_FILE:velk-report>"
    VELK_BOOT_BINARY="$<TARGET_FILE:velk-boot>")
  add_dependencies(tools_hardening_test velk velk-import velk-export velk-plot velk-report velk-boot)

  # The report page: its data, and the page in a headless browser driven
  # over the DevTools pipe.
  find_package(nlohmann_json REQUIRED)
  find_package(ZLIB REQUIRED)
  velk_test(tools_report_test
    ${PROJECT_SOURCE_DIR}/tests/tools/report_test.cpp
    LIBS velk_tools nlohmann_json::nlohmann_json ZLIB::ZLIB)
  target_compile_definitions(tools_report_test PRIVATE VELK_REPORT_BINARY="$<TARGET_FILE:velk-report>")
  add_dependencies(tools_report_test velk velk-report)
  velk_test(tools_browser_test
    ${PROJECT_SOURCE_DIR}/tests/tools/browser_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/tools/browser_cdp.cpp
    LIBS velk_tools nlohmann_json::nlohmann_json)
  target_compile_definitions(tools_browser_test PRIVATE VELK_REPORT_BINARY="$<TARGET_FILE:velk-report>"
                             VELK_IMPORT_BINARY="$<TARGET_FILE:velk-import>"
                             VELK_EXPORT_BINARY="$<TARGET_FILE:velk-export>")
  add_dependencies(tools_browser_test velk velk-report velk-import velk-export)
endif()
