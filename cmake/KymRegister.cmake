# kym_register_module(target): after each build of the module, kymoris-regsvr registers it
# into the build tree's own registry, so tests and the demo run without installing anything.
# KYM_TEST_ENV: the environment tests need to find what the build registered; pass it as
#   gtest_discover_tests(test_x ... PROPERTIES ENVIRONMENT "${KYM_TEST_ENV}")
# (one variable only there: the discovery splits a list into words, so a second variable
# goes in its own property, ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
#   set_tests_properties(t PROPERTIES ENVIRONMENT "${KYM_TEST_ENV}")
if(NOT DEFINED KYM_BUILD_REGISTRY)
  set(KYM_BUILD_REGISTRY ${PROJECT_BINARY_DIR}/registry/kymoris-registry.ini)
endif()
set(KYM_TEST_ENV "KYMORIS_REGISTRY=${KYM_BUILD_REGISTRY}")

# KYM_PYTHON_TEST_ENV: what a test running Debian's python3 on our modules adds. In a
# sanitizer build the interpreter is not instrumented, so the runtimes are preloaded.
set(KYM_PYTHON_TEST_ENV "QT_QPA_PLATFORM=offscreen")
if(KYM_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE _kym_asan OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE _kym_ubsan OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND KYM_PYTHON_TEST_ENV "LD_PRELOAD=${_kym_asan}:${_kym_ubsan}" "ASAN_OPTIONS=detect_leaks=0")
elseif(KYM_TSAN)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so OUTPUT_VARIABLE _kym_tsan OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND KYM_PYTHON_TEST_ENV "LD_PRELOAD=${_kym_tsan}")
endif()

function(kym_register_module target)
  add_dependencies(${target} kymoris-regsvr)
  # A module that others may write is never loaded through the registry, whatever the umask.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND chmod go-w $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_COMMAND} -E env "KYMORIS_REGISTRY=${KYM_BUILD_REGISTRY}"
            $<TARGET_FILE:kymoris-regsvr> $<TARGET_FILE:${target}>
    COMMENT "Registering ${target} in ${KYM_BUILD_REGISTRY}"
    VERBATIM)
endfunction()
