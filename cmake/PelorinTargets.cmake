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

# pelorin_test(name SOURCES ... [DEPS ...] [LABELS ...] [X_SERVER | WINDOW_MANAGER [SCREEN WxHxD]])
# makes one GoogleTest binary registered with ctest, one entry per case. X_SERVER marks a binary that
# shows windows: its cases run on Qt's offscreen platform, and the whole binary runs once more on a
# real X server (see pelorin_on_x_server), whose screen SCREEN sets. WINDOW_MANAGER marks a binary
# whose cases need a window manager: it runs only on a real X server with one (see
# pelorin_under_window_manager).
function(pelorin_test name)
  cmake_parse_arguments(ARG "X_SERVER;WINDOW_MANAGER" "SCREEN" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  pelorin_warnings(${name})
  if(PELORIN_SANITIZE)
    # For the few timing bounds that the slower, sanitized program needs looser.
    target_compile_definitions(${name} PRIVATE PELORIN_SANITIZED)
  endif()
  set(environment "PELORIN_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
  if(ARG_WINDOW_MANAGER)
    pelorin_under_window_manager(${name} LABELS ${ARG_LABELS} SCREEN ${ARG_SCREEN})
    return()
  endif()
  if(ARG_X_SERVER)
    list(APPEND environment "QT_QPA_PLATFORM=offscreen")
    pelorin_on_x_server(${name} LABELS ${ARG_LABELS} SCREEN ${ARG_SCREEN})
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${environment}")
endfunction()

# pelorin_on_x_server(target [LABELS ...] [SCREEN WxHxD]) runs a window test binary on a virtual X
# server of its own (Xvfb through xvfb-run, a 1920x1200 screen unless SCREEN names another, no TCP)
# with Qt's xcb platform: windows are mapped,
# exposed and drawn as a screen shows them, and the pointer and the focus are the server's. The ctest
# entry is the binary's name with "_tests" replaced by "_on_x_server", labelled x11 as well. The
# binary is stopped after two minutes (xvfb-run then ends its server), before ctest's own limit.
# Without xvfb-run nothing is registered, nor in the sanitized build: there the same window code
# already runs offscreen, and what the X server adds (mapping, exposure, the server's focus and
# pointer) is Qt's xcb code, not ours.
function(pelorin_on_x_server target)
  cmake_parse_arguments(ARG "" "SCREEN" "LABELS" ${ARGN})
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN 1920x1200x24)
  endif()
  find_program(XVFB_RUN xvfb-run)
  if(NOT XVFB_RUN OR PELORIN_SANITIZE)
    return()
  endif()
  string(REGEX REPLACE "_tests$" "" base ${target})
  set(entry ${base}_on_x_server)
  add_test(NAME ${entry}
    COMMAND ${XVFB_RUN} -a -s "-screen 0 ${ARG_SCREEN}"
            timeout 120 env QT_QPA_PLATFORM=xcb $<TARGET_FILE:${target}>)
  set_tests_properties(${entry} PROPERTIES LABELS "${ARG_LABELS};x11" TIMEOUT 150
    ENVIRONMENT "PELORIN_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# pelorin_under_window_manager(target [LABELS ...] [SCREEN WxHxD]) runs a window test binary as
# pelorin_on_x_server does, with the openbox window manager on the server, as on a station's
# desktop: the manager frames, maps and focuses the windows and answers their activation in its own
# time. The binary starts once the manager has taken the server (tests/support/with-openbox). The
# entry is the binary's name with "_tests" replaced by "_under_window_manager", labelled x11 as
# well. Without xvfb-run, openbox or xprop nothing is registered, nor in the sanitized build.
function(pelorin_under_window_manager target)
  cmake_parse_arguments(ARG "" "SCREEN" "LABELS" ${ARGN})
  if(NOT ARG_SCREEN)
    set(ARG_SCREEN 1920x1200x24)
  endif()
  find_program(XVFB_RUN xvfb-run)
  find_program(OPENBOX openbox)
  find_program(XPROP xprop)
  if(NOT XVFB_RUN OR NOT OPENBOX OR NOT XPROP OR PELORIN_SANITIZE)
    return()
  endif()
  string(REGEX REPLACE "_tests$" "" base ${target})
  set(entry ${base}_under_window_manager)
  add_test(NAME ${entry}
    COMMAND ${XVFB_RUN} -a -s "-screen 0 ${ARG_SCREEN}"
            timeout 120 env QT_QPA_PLATFORM=xcb ${PROJECT_SOURCE_DIR}/tests/support/with-openbox
            $<TARGET_FILE:${target}>)
  set_tests_properties(${entry} PROPERTIES LABELS "${ARG_LABELS};x11" TIMEOUT 150
    ENVIRONMENT "PELORIN_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
