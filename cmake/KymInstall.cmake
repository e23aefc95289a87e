# cmake --install: the programs in bin, the modules and the platform libraries they share
# in lib/kymoris (found through RPATH), the Python package, the demo drive, the desktop
# entry and the icon.
# Installed modules register themselves into the user's registry when kymoris first
# starts (or by hand: kymoris-regsvr <module>).
include(GNUInstallDirs)
set(KYM_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/kymoris)

set(_kym_programs kymoris kymoris-capture kymoris-info kymoris-link kymoris-target-sim kymoris-trace kymoris-regsvr)
set(_kym_libraries kymplatform kymplatform_qt ZuGraph3 KymorisOCX LadrixStandIn)
foreach(t IN LISTS _kym_programs)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN/../${KYM_INSTALL_LIBDIR}")
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(t IN LISTS _kym_libraries)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${t} LIBRARY DESTINATION ${KYM_INSTALL_LIBDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/examples/demo-drive.osc DESTINATION ${CMAKE_INSTALL_DATADIR}/kymoris/examples)
# The build tree has the same layout, so that its programs find what they ship the way an
# installed one does, from their own location.
configure_file(${PROJECT_SOURCE_DIR}/examples/demo-drive.osc ${PROJECT_BINARY_DIR}/share/kymoris/examples/demo-drive.osc COPYONLY)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")

# The Python package where that prefix's python3 imports it (Debian's dist-packages), its
# native modules finding the platform libraries relative to themselves.
set(KYM_INSTALL_PYTHONDIR lib/python3/dist-packages CACHE STRING
    "Where cmake --install puts the Python package kymoris, relative to the prefix")
if(TARGET _kymoris)
  file(RELATIVE_PATH _kym_py_to_lib /kym/${KYM_INSTALL_PYTHONDIR}/kymoris /kym/${KYM_INSTALL_LIBDIR})
  foreach(t _kymoris _kymoris_ui _capture)
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN/${_kym_py_to_lib}")
    install(TARGETS ${t} LIBRARY DESTINATION ${KYM_INSTALL_PYTHONDIR}/kymoris)
  endforeach()
  foreach(f IN LISTS KYM_PYTHON_FILES)
    install(FILES ${PROJECT_SOURCE_DIR}/python/kymoris/${f} DESTINATION ${KYM_INSTALL_PYTHONDIR}/kymoris)
  endforeach()
endif()
