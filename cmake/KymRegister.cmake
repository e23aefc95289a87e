# kym_register_module(target): after each build of the module, kymoris-regsvr registers it
# into the build tree's own registry, so tests and the demo run without installing anything.
# KYM_TEST_ENV: the environment tests need to find what the build registered; pass it as
#   gtest_discover_tests(test_x ... PROPERTIES ENVIRONMENT "${KYM_TEST_ENV}")
#   set_tests_properties(t PROPERTIES ENVIRONMENT "${KYM_TEST_ENV}")
if(NOT DEFINED KYM_BUILD_REGISTRY)
  set(KYM_BUILD_REGISTRY ${PROJECT_BINARY_DIR}/registry/kymoris-registry.ini)
endif()
set(KYM_TEST_ENV "KYMORIS_REGISTRY=${KYM_BUILD_REGISTRY}")

function(kym_register_module target)
  add_dependencies(${target} kymoris-regsvr)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env "KYMORIS_REGISTRY=${KYM_BUILD_REGISTRY}"
            $<TARGET_FILE:kymoris-regsvr> $<TARGET_FILE:${target}>
    COMMENT "Registering ${target} in ${KYM_BUILD_REGISTRY}"
    VERBATIM)
endfunction()
