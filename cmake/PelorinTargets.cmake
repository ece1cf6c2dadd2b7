# Helpers shared by every folder's CMakeLists.txt.

# Warnings for our own code only; errors with PELORIN_WERROR (the presets and CI), so a user's
# build with another compiler or optimisation level is not stopped by a warning it alone reports.
function(pelorin_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference
    -Wimplicit-fallthrough $<$<BOOL:${PELORIN_WERROR}>:-Werror>)
  # GCC 12 at -O3 reports overlaps, bounds, over-reads and null pointers inside libstdc++'s own
  # string and vector code that cannot happen (its bugs 105329, 105651, 106199, 106297); -O2, which
  # the presets and CI build with, reports none. These warnings stay on everywhere else.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<CONFIG:Release>:-Wno-restrict -Wno-array-bounds -Wno-stringop-overread -Wno-null-dereference>)
  endif()
endfunction()

# pelorin_library(name SOURCES ... [DEPS ...]) makes the static library of one src/ folder.
function(pelorin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  pelorin_warnings(${name})
endfunction()

# pelorin_test(name SOURCES ... [DEPS ...] [LABELS ...]) makes one GoogleTest binary registered with ctest.
function(pelorin_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  pelorin_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "PELORIN_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
