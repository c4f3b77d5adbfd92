# tvc_test_code(<name> EXECUTABLE|STATIC <sources...>)
# Adds a test program or a library of test code (harnesses the tests and the
# benchmarks share). Each build names the target's object files, so that a
# sanitizer build can link them instead of compiling them again (see
# TVC_TEST_PROGRAMS_FROM). The code keeps the build's optimisation (a
# harness runs in the benchmarks too, and some test programs search pictures
# pixel by pixel); tvc_add_test's programs are compiled without.
function(tvc_test_code name kind)
  set(sources ${ARGN})
  set(reuse OFF)
  if(TVC_SANITIZE AND TVC_TEST_PROGRAMS_FROM)
    set(reuse ON)
    set(plain_objects ${TVC_TEST_PROGRAMS_FROM}/test-objects/${name}.txt)
    if(NOT EXISTS ${plain_objects})
      message(FATAL_ERROR "${plain_objects} is missing: build the tests in "
                          "${TVC_TEST_PROGRAMS_FROM} with this source first")
    endif()
    file(READ ${plain_objects} sources)
  endif()
  if(kind STREQUAL "EXECUTABLE")
    add_executable(${name} ${sources})
  else()
    add_library(${name} ${kind} ${sources})
  endif()
  if(NOT reuse)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-objects/${name}.txt
         CONTENT "$<TARGET_OBJECTS:${name}>")
  endif()
endfunction()

# tvc_add_test(<name> SOURCES <files...> LIBS <targets...> [SLOW] [EACH_CASE]
#               [ENV <VAR=value...>])
# Builds one GoogleTest program and registers it with CTest under its own
# name: one process runs all its tests, and GoogleTest's output names each
# failure. A process of its own per test would cost far more than most tests
# (a Qt test program's start and, under the sanitizers, its leak check take
# seconds). EACH_CASE registers each test of the program apart instead, for
# programs whose few tests are each long and gain from running in parallel.
# SLOW marks the tests with the label "slow"; they still run in CI.
function(tvc_add_test name)
  cmake_parse_arguments(ARG "SLOW;EACH_CASE" "" "SOURCES;LIBS;ENV" ${ARGN})
  tvc_test_code(${name} EXECUTABLE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # A test program's own code is compiled without optimisation: it is glue
  # around the libraries under test, which keep their optimisation and so are
  # tested as they ship, and optimising the test code costs a third more
  # compile time (half as much again under the sanitizers) for no gain.
  target_compile_options(${name} PRIVATE -O0)
  # In unity builds (TVC_UNITY_BUILD) the test sources share batches larger
  # than a window library's: their time goes into reading GoogleTest's and
  # Qt's headers. A batch includes its sources as GCC includes headers, and a
  # test fixture in an anonymous namespace under TEST_F would then be taken
  # for a header's type that a class of another file could not see.
  if(TVC_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TVC_TEST_UNITY_BATCH_SIZE})
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # The programs of the build are found beside the test program at run time
  # (tests/base/BuildPaths.h), not by a path compiled in.
  target_compile_definitions(${name} PRIVATE TVC_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(labels ${name})
  if(ARG_SLOW)
    list(APPEND labels slow)
  endif()
  set(env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ${ARG_ENV})
  if(NOT ARG_EACH_CASE)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}")
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_LIST ${name}_TESTS)
  # Properties with several values do not survive gtest_discover_tests, so
  # labels and environment are set on the discovered tests by a file that
  # CTest reads after the discovery.
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE ${props}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    LABELS \"${labels}\" ENVIRONMENT \"${env}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()

# A Z80 source of a test, assembled by our own assembler into a CAS file in
# the build tree whose path the test reads from the compile definition
# `define`: tvc_test_program(test_target source.zq80asm DEFINE).
function(tvc_test_program test source define)
  get_filename_component(stem ${source} NAME_WE)
  set(cas ${CMAKE_CURRENT_BINARY_DIR}/${stem}.cas)
  add_custom_command(OUTPUT ${cas}
    COMMAND asmbuild --no-autorun -o ${cas} ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    DEPENDS asmbuild ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    COMMENT "Assembling ${source} for ${test}"
    VERBATIM)
  add_custom_target(${test}_${stem} DEPENDS ${cas})
  add_dependencies(${test} ${test}_${stem})
  target_compile_definitions(${test} PRIVATE ${define}="${cas}")
endfunction()

# tvc_xvfb_command(<out-var> <width>x<height>)
# The command that runs a test program on an X server of its own (Xvfb, 24-bit
# screen of the size given), or nothing where xvfb-run is missing. Each call
# starts xvfb-run's search for a free display at a number of its own: tests
# that start in the same second would otherwise take the same free number,
# and one of them would talk to the other's server.
find_program(XVFB_RUN xvfb-run)
set_property(GLOBAL PROPERTY TVC_NEXT_XVFB_DISPLAY 20)
function(tvc_xvfb_command out screen)
  set(command "")
  if(XVFB_RUN)
    get_property(display GLOBAL PROPERTY TVC_NEXT_XVFB_DISPLAY)
    math(EXPR next "${display} + 5")
    set_property(GLOBAL PROPERTY TVC_NEXT_XVFB_DISPLAY ${next})
    set(command ${XVFB_RUN} -a -n ${display} -s "-screen 0 ${screen}x24")
  endif()
  set(${out} "${command}" PARENT_SCOPE)
endfunction()
