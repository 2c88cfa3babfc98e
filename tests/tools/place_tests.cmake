# velk-place run as a user would, on a fresh run of the example.
if(VELK_TOOLS AND EXISTS ${PROJECT_SOURCE_DIR}/src/tools/CMakeLists.txt)
  velk_test(tools_place_test ${PROJECT_SOURCE_DIR}/tests/tools/place_test.cpp LIBS velk_tools)
  target_compile_definitions(tools_place_test PRIVATE
    VELK_PLACE_BINARY="$<TARGET_FILE:velk-place>"
    VELK_EXPORT_BINARY="$<TARGET_FILE:velk-export>")
  add_dependencies(tools_place_test velk velk-place velk-export)
endif()
