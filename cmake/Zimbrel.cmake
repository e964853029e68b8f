# Helpers shared by every folder.
#
#   zb_component(<name> SOURCES ...)  a deliverable: MODULE library <name>.so in orvane/,
#                                     with the foundation and platform linked in (each
#                                     library carries its own copy) and only the C entry
#                                     points exported.
#   zb_test(<name> SOURCES ... [LIBS ...])        a GoogleTest executable run by CTest.
#   zb_benchmark(<name> SOURCES ... [LIBS ...])   a Google Benchmark executable.

function(zb_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${ZB_LIB_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zb_foundation zb_platform)
  if(NOT ZB_SANITIZE AND NOT ZB_TSAN)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

function(zb_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ZB_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

function(zb_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ZB_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
