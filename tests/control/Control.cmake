# The graph view's logic: commands, toolbar, indicator, zoom; the dispatch interface.
add_executable(test_kymocx_view
  ${CMAKE_CURRENT_LIST_DIR}/DKymorisOCXTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolBarTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZoomStackTest.cpp)
target_link_libraries(test_kymocx_view PRIVATE kymocx_view GTest::gtest_main)
gtest_discover_tests(test_kymocx_view DISCOVERY_TIMEOUT 60)
