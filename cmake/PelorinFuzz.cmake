# pelorin_fuzz(name SOURCES ... [DEPS ...]) makes one libFuzzer target of the fuzz build and a ctest
# entry "<name>_seeds", labelled fuzz, that runs it once over every input of its seed folder
# (fuzz_seeds/<name> beside the sources): no fuzzing, only the check that each seed still passes,
# in seconds. The target `fuzz_targets` builds them all.
#
# Fuzzing itself is run by hand, e.g. for ten minutes with a scratch corpus grown from the seeds:
#   build-fuzz/tests/link/link_reply_fuzz -max_total_time=600 /tmp/corpus tests/link/fuzz_seeds/link_reply_fuzz
function(pelorin_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  pelorin_warnings(${name})
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
  endif()
  add_dependencies(fuzz_targets ${name})
  add_test(NAME ${name}_seeds COMMAND ${name} -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_seeds/${name})
  set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz TIMEOUT 120
    ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
