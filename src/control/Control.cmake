# kymocx_view: the graph view's plain logic: commands and their update rules, the toolbar
# and its state indicator, the zoom arithmetic and its undo stack.
add_library(kymocx_view STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ScopeToolBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StateIndicator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZoomStack.cpp)
target_link_libraries(kymocx_view PUBLIC kymsettings kymsupport kymplatform)
set_target_properties(kymocx_view PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
