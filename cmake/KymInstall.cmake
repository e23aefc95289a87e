# cmake --install: the programs in bin, the modules and the platform libraries they share
# in lib/kymoris (found through RPATH), the Python package, the demo drive, the desktop
# entry, the icon, the metainfo and file types, a man page and a bash completion for every
# program, the docs.
# Installed modules register themselves into the user's registry when kymoris first
# starts (or by hand: kymoris-regsvr <module>).
include(GNUInstallDirs)
set(KYM_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/kymoris)
# The docs folder is named after the program, not after the project's capitalised name;
# a folder given on the command line stays.
if(CMAKE_INSTALL_DOCDIR STREQUAL "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
  set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kymoris)
endif()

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

# Man pages, made from each program's --help and --version when it is built. help2man runs
# "PROGRAM --help" through the shell; the awk script puts the usage lines in its form.
find_program(KYM_HELP2MAN help2man REQUIRED)
find_program(KYM_AWK awk REQUIRED)
set(_kym_man_kymoris "oscilloscope for motor drives and PLCs reached over a serial link")
set(_kym_man_kymoris-capture "capture one acquisition from a drive's oscilloscope without a display")
set(_kym_man_kymoris-info "inspect Kymoris definitions, acquisition, data and chart files")
set(_kym_man_kymoris-link "read and write single target parameters and memory")
set(_kym_man_kymoris-target-sim "a simulated drive with its oscilloscope on a pseudo-terminal or TCP port")
set(_kym_man_kymoris-trace "print the trace records of the Kymoris control")
set(_kym_man_kymoris-regsvr "register or unregister the classes of a Kymoris module")
set(_kym_man_pages)
foreach(t IN LISTS _kym_programs)
  if(TARGET ${t})
    set(_page ${PROJECT_BINARY_DIR}/man/${t}.1)
    add_custom_command(OUTPUT ${_page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${KYM_HELP2MAN} --no-info --section=1 "--name=${_kym_man_${t}}"
              "--help-option=--help | ${KYM_AWK} -f ${PROJECT_SOURCE_DIR}/cmake/help2man-usage.awk"
              --include=${PROJECT_SOURCE_DIR}/docs/man-see-also.h2m --output=${_page} $<TARGET_FILE:${t}>
      DEPENDS ${t} ${PROJECT_SOURCE_DIR}/docs/man-see-also.h2m ${PROJECT_SOURCE_DIR}/cmake/help2man-usage.awk
      COMMENT "Man page of ${t}"
      VERBATIM)
    list(APPEND _kym_man_pages ${_page})
    install(FILES ${_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/kymoris.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${t})
  endif()
endforeach()
add_custom_target(kym_man_pages ALL DEPENDS ${_kym_man_pages})
