# The graph view's logic: commands, toolbar, indicator, zoom; the dispatch interface.
add_executable(test_kymocx_view
  ${CMAKE_CURRENT_LIST_DIR}/DKymorisOCXTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolBarTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZoomStackTest.cpp)
target_link_libraries(test_kymocx_view PRIVATE kymocx_control GTest::gtest_main)
gtest_discover_tests(test_kymocx_view DISCOVERY_TIMEOUT 60)

# The control object hosted offscreen with the real chart (reached through the registry).
# fontconfig keeps its configuration for the process once Qt lays out text: not our leak.
set(_kym_leak_suppressions ${KYM_LSAN_SUPPRESSIONS})
add_executable(test_kymocx_control ${CMAKE_CURRENT_LIST_DIR}/KymorisOCXCtlTest.cpp ${_kym_leak_suppressions})
target_link_libraries(test_kymocx_control PRIVATE kymocx_control kymocx_qt kymtest_harness GTest::gtest_main)
target_compile_definitions(test_kymocx_control PRIVATE KYM_EXAMPLE_OSC="${PROJECT_SOURCE_DIR}/examples/demo-drive.osc"
  KYM_CAPTURE_BIN="$<TARGET_FILE:kymoris-capture>")
add_dependencies(test_kymocx_control ZuGraph3 kymoris-capture)
gtest_discover_tests(test_kymocx_control DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "${KYM_TEST_ENV}" ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")

# The built module, reached through the build tree's registry like any container would.
add_executable(test_kymocx_module ${CMAKE_CURRENT_LIST_DIR}/KymorisOCXModuleTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KymorisOCXPersistTest.cpp ${_kym_leak_suppressions})
target_link_libraries(test_kymocx_module PRIVATE kymplatform kymplatform_qt Qt6::Widgets GTest::gtest_main)
add_dependencies(test_kymocx_module KymorisOCX)
gtest_discover_tests(test_kymocx_module DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "${KYM_TEST_ENV}" ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")

# End to end: the control by ProgID against kymoris-target-sim on a pseudo-terminal.
add_executable(test_kymocx_e2e ${CMAKE_CURRENT_LIST_DIR}/KymorisOCXEndToEndTest.cpp ${_kym_leak_suppressions})
target_include_directories(test_kymocx_e2e PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(test_kymocx_e2e PRIVATE kymgraphic kymsettings kymplatform kymplatform_qt kymtest_harness GTest::gtest_main)
target_compile_definitions(test_kymocx_e2e PRIVATE
  KYM_TARGET_SIM="$<TARGET_FILE:kymoris-target-sim>"
  KYM_EXAMPLE_OSC="${PROJECT_SOURCE_DIR}/examples/demo-drive.osc")
add_dependencies(test_kymocx_e2e KymorisOCX ZuGraph3 kymoris-target-sim)
gtest_discover_tests(test_kymocx_e2e DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "${KYM_TEST_ENV}" ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")

# The control from Python, with the scripted message boxes and dialogs.
if(TARGET _kymoris)
  add_test(NAME kymorisocx_python
           COMMAND ${KYM_PYTHON} -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_LIST_DIR}/test_kymorisocx.py)
  set_tests_properties(kymorisocx_python PROPERTIES TIMEOUT 120
    ENVIRONMENT "${KYM_TEST_ENV};${KYM_PYTHON_TEST_ENV};PYTHONPATH=${KYM_PYTHON_DIR};KYM_EXAMPLE_OSC=${PROJECT_SOURCE_DIR}/examples/demo-drive.osc")
endif()

# kymoris-capture --control: the headless job through the control's dispatch interface.
add_test(NAME capture_control
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/capture_control.sh $<TARGET_FILE:kymoris-capture>
                 ${PROJECT_SOURCE_DIR}/examples/demo-drive.osc)
set_tests_properties(capture_control PROPERTIES TIMEOUT 60
  ENVIRONMENT "${KYM_TEST_ENV};QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
