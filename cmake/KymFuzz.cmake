# kym_add_fuzz_target(name SOURCES src... LIBS lib... [CORPUS dir]); "NAME name" works too.
# With KYM_FUZZ (clang) the target is a libFuzzer binary. Otherwise the same entry
# point is linked with a small driver that replays the corpus folder, registered as a test,
# so every input the fuzzer ever kept is re-checked by the normal suite.
function(kym_add_fuzz_target name)
  set(args ${ARGN})
  if(name STREQUAL "NAME")
    list(POP_FRONT args name)
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${args})
  if(KYM_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(F_CORPUS AND NOT KYM_FUZZ)
    add_test(NAME ${name}_replay COMMAND ${name} ${F_CORPUS})
  endif()
endfunction()
