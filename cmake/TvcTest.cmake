# tvc_add_test(<name> SOURCES <files...> LIBS <targets...> [SLOW] [ENV <VAR=value...>])
# Builds one GoogleTest program and registers each of its tests with CTest.
# SLOW marks the tests with the label "slow"; they still run in CI.
function(tvc_add_test name)
  cmake_parse_arguments(ARG "SLOW" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TVC_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TVC_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TVC_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set(labels ${name})
  if(ARG_SLOW)
    list(APPEND labels slow)
  endif()
  set(env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ${ARG_ENV})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}")
endfunction()
