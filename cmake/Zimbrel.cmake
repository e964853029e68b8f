# Helpers shared by every folder.
#
#   zb_component(<name> SOURCES ...)  a deliverable: MODULE library <name>.so in orvane/,
#                                     with the foundation and platform linked in (each
#                                     library carries its own copy) and only the C entry
#                                     points exported.
#   zb_test(<name> SOURCES ... [LIBS ...])        a GoogleTest executable run by CTest.
#   zb_benchmark(<name> SOURCES ... [LIBS ...])   a Google Benchmark executable.

function(zb_component name)
  cmake_parse_arguments(ARG "FRAMEWORK" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${ZB_LIB_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zb_foundation zb_platform)
  if(NOT ZB_SANITIZE AND NOT ZB_TSAN)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION orvane)
  if(NOT ARG_FRAMEWORK)
    set_property(GLOBAL APPEND PROPERTY ZB_COMPONENTS ${name})
  endif()
endfunction()

# After every folder: registers every component library into the build tree's
# orvane/qorlib.conf, and into the installed one at install time, through the
# framework's own registrar (zb2_register).
function(zb_write_registry)
  get_property(components GLOBAL PROPERTY ZB_COMPONENTS)
  set(files)
  set(installed)
  foreach(c ${components})
    list(APPEND files $<TARGET_FILE:${c}>)
    list(APPEND installed "\${CMAKE_INSTALL_PREFIX}/orvane/$<TARGET_FILE_NAME:${c}>")
  endforeach()
  add_custom_command(OUTPUT ${ZB_LIB_DIR}/qorlib.conf
    COMMAND ${CMAKE_COMMAND} -E rm -f ${ZB_LIB_DIR}/qorlib.conf
    COMMAND ${CMAKE_COMMAND} -E env QOR_SHARED_PATH=$<TARGET_FILE:qor>
            $<TARGET_FILE:zb2_register> --config-dir ${ZB_LIB_DIR} ${files}
    DEPENDS zb2_register qor ${components}
    COMMENT "Registering the component libraries")
  add_custom_target(zb_registry ALL DEPENDS ${ZB_LIB_DIR}/qorlib.conf)
  install(TARGETS zb2_register RUNTIME DESTINATION .)
  install(CODE "
    file(REMOVE \"\${CMAKE_INSTALL_PREFIX}/orvane/qorlib.conf\")
    execute_process(
      COMMAND \${CMAKE_COMMAND} -E env \"QOR_SHARED_PATH=\${CMAKE_INSTALL_PREFIX}/orvane/qor.so\"
              \"\${CMAKE_INSTALL_PREFIX}/zb2_register\" --config-dir \"\${CMAKE_INSTALL_PREFIX}/orvane\" ${installed}
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR \"registering the component libraries failed\")
    endif()")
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

# zb_test_component(<name> SOURCES ... [LIBS ...])
#   a component library used only by tests: <name>.so in tests/components/,
#   with the foundation and platform linked in like every deliverable.
function(zb_test_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/components)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zb_foundation zb_platform)
endfunction()

# zb_test_registry(<name> DIR <folder> LIBRARIES <targets...>)
#   <folder>/qorlib.conf registering the given component libraries through
#   their own RegisterQOR (zb2_register), built by the target <name>.
function(zb_test_registry name)
  cmake_parse_arguments(ARG "" "DIR;COMMENT" "LIBRARIES" ${ARGN})
  set(files)
  foreach(lib ${ARG_LIBRARIES})
    list(APPEND files $<TARGET_FILE:${lib}>)
  endforeach()
  add_custom_command(OUTPUT ${ARG_DIR}/qorlib.conf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${ARG_DIR}/qorlib.conf
    COMMAND ${CMAKE_COMMAND} -E env QOR_SHARED_PATH=$<TARGET_FILE:qor>
            $<TARGET_FILE:zb2_register> --config-dir ${ARG_DIR} ${files}
    DEPENDS zb2_register qor ${ARG_LIBRARIES}
    COMMENT "Registering the libraries of ${name}")
  add_custom_target(${name} DEPENDS ${ARG_DIR}/qorlib.conf)
endfunction()
