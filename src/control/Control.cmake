# kymocx_view: the graph view's plain logic: commands and their update rules, the toolbar
# and its state indicator, the zoom arithmetic and its undo stack.
add_library(kymocx_view STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ScopeToolBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StateIndicator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZoomStack.cpp)
target_link_libraries(kymocx_view PUBLIC kymsettings kymsupport kymplatform)
set_target_properties(kymocx_view PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# kymocx_control: the control object and its view half, with its document.
add_library(kymocx_control STATIC
  ${CMAKE_CURRENT_LIST_DIR}/KymorisOCXCtl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KymorisOCXView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewCommandTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OcxWindowPlumbing.cpp)
target_link_libraries(kymocx_control PUBLIC kymocx_view kymcontrol kymdialogs kymexport kymtarget kymgraphic kymsettings kymplatform)
set_target_properties(kymocx_control PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_sources(kymocx_control PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KymorisOCXPropPage.cpp)
target_sources(kymocx_control PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KymorisOCXPersist.cpp)

# kymocx_qt: the control's and the property page's windows on Qt.
add_library(kymocx_qt STATIC
  ${CMAKE_CURRENT_LIST_DIR}/qt/OcxWindowQt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt/PropPageQt.cpp)
target_link_libraries(kymocx_qt PUBLIC kymocx_control kymcontrol_qt kymdialogs_qt kymtarget_qt kymplatform_qt Qt6::Widgets)
set_target_properties(kymocx_qt PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON AUTOMOC OFF)
# The toolbar icons, drawn as SVG in icons/svg and rendered by scripts/render-control-icons.
file(GLOB _kym_control_icons ${CMAKE_CURRENT_LIST_DIR}/icons/16/*.png ${CMAKE_CURRENT_LIST_DIR}/icons/32/*.png)
qt_add_resources(kymocx_qt kymocx_icons PREFIX "/kymoris/icons" BASE ${CMAKE_CURRENT_LIST_DIR}/icons
                 FILES ${_kym_control_icons})

# libKymorisOCX.so: the control module; exports only its four entry points.
add_library(KymorisOCX SHARED ${CMAKE_CURRENT_LIST_DIR}/KymorisOCXModule.cpp)
target_link_libraries(KymorisOCX PRIVATE kymocx_qt kymocx_control kymplatform kymplatform_qt)
set_target_properties(KymorisOCX PROPERTIES OUTPUT_NAME KymorisOCX CXX_VISIBILITY_PRESET hidden
                      VISIBILITY_INLINES_HIDDEN ON AUTOMOC OFF)
if(COMMAND kym_register_module)
  kym_register_module(KymorisOCX)
endif()
