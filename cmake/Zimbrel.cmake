# Helpers shared by every folder. A deliverable is written as one call:
#
#   zb_component(<name>
#     [FRAMEWORK]                the framework library itself (not registered)
#     SOURCES <files...>         the library's code, built once into the static
#                                library zb_<name>_core that the module and the
#                                tests both link (a folder may add more with
#                                target_sources(zb_<name>_core PRIVATE ...))
#     EXPORTS <files...>         the entry points: only in the module
#     LIBS <targets...>          what the code links
#     TESTS <files...>           the test executable <name>_tests
#     TEST_LIBS <targets...>     further libraries of the tests
#     REGISTER <targets...>      component libraries registered (through their
#                                own RegisterQOR) into the tests' qorlib.conf
#     TEST_NEEDS <targets...>)   further targets the tests run (programs, probes)
#
#   zb_component_test(<component> <name> SOURCES ... [LIBS ...] [REGISTER ...] [TEST_NEEDS ...])
#                              a further test executable of a component, wired alike
#   zb_test(<name> SOURCES ... [LIBS ...] [REGISTER ...] [TEST_NEEDS ...])
#                              a test executable outside any component
#   zb_test_component(<name> SOURCES ... [LIBS ...])
#                              a component library only tests load
#   zb_fuzzer(<name> SOURCES ... [LIBS ...] [SEEDS <folders>])
#                              a fuzz target (LLVMFuzzerTestOneInput): a libFuzzer
#                              program under ZB_FUZZ, else a program that runs
#                              the inputs named on its command line; SEEDS are the
#                              folders of kept inputs a long run starts from. The
#                              target "fuzzers" builds them all, and
#                              fuzz/targets.txt lists them for scripts/fuzz-all.sh
#                              (a line: the name, then the seed folders joined by
#                              ":", or "-")
#   zb_benchmark(<name> SOURCES ... [LIBS ...] [REGISTER ...] [TEST_NEEDS ...])
#   zb_embed(<target> <file> <symbol>)
#                              compiles a data file (settings pages, default
#                              markup) into a target as the EmbeddedFile <symbol>
#                              (zb_embedded.h; ZB_EMBEDDED(symbol) declares it)
#   zb_program(<name> SOURCES ... [LIBS ...])
#                              a program of bin/ (tools, launcher)
#
# Tests find what they need through one generated header, "zb_test_paths.h":
# ZB_SOURCE_DIR, and ZB_<NAME>_SO / ZB_<NAME>_EXE for every library and program
# (NAME is the target's name in capitals without a leading "zb2_"). A test's
# library configuration lies at tests/<test>.conf/qorlib.conf beside it
# (testsupport::TestLibraryConfig()).

set(ZB_EXPORTS_COMPONENT ${CMAKE_CURRENT_LIST_DIR}/exports-component.map)
set(ZB_EXPORTS_FRAMEWORK ${CMAKE_CURRENT_LIST_DIR}/exports-framework.map)
set(ZB_EXPORTS_TESTCOMPONENT ${CMAKE_CURRENT_LIST_DIR}/exports-testcomponent.map)
set(ZB_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(ZB_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
file(WRITE ${ZB_GENERATED_DIR}/zb_embedded.h.in
"// A data file compiled into a library (zb_embed): its bytes, followed by a zero
// that the size does not count.
#pragma once

#include <cstdint>

struct EmbeddedFile {
  const char* data;
  uint64_t size;
};

#define ZB_EMBEDDED(symbol) extern const EmbeddedFile symbol
")
configure_file(${ZB_GENERATED_DIR}/zb_embedded.h.in ${ZB_GENERATED_DIR}/zb_embedded.h COPYONLY)

# Records a target for zb_test_paths.h.
function(zb_record_path target kind)
  string(REGEX REPLACE "^zb2_" "" short ${target})
  string(TOUPPER ${short} short)
  set_property(GLOBAL APPEND PROPERTY ZB_PATH_LINES
    "#define ZB_${short}_${kind} \"$<TARGET_FILE:${target}>\"")
endfunction()

# A MODULE library <name>.so (no "lib" prefix) exporting only its entry points.
function(zb_module_library name dir map)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${dir}
    LINK_DEPENDS ${map})
  target_link_options(${name} PRIVATE -Wl,--version-script=${map} -Wl,--gc-sections)
  # Sanitized libraries take the sanitizer's runtime from the program that loads them.
  if(NOT ZB_SANITIZE AND NOT ZB_TSAN AND NOT ZB_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  zb_record_path(${name} SO)
endfunction()

function(zb_component name)
  cmake_parse_arguments(ARG "FRAMEWORK" ""
    "SOURCES;EXPORTS;LIBS;TESTS;TEST_LIBS;REGISTER;TEST_NEEDS" ${ARGN})
  set(core zb_${name}_core)
  string(REGEX REPLACE "^zb_zb2_" "zb_" core ${core})
  add_library(${core} STATIC ${ARG_SOURCES})
  target_link_libraries(${core} PUBLIC ${ARG_LIBS} zb_foundation zb_platform)

  add_library(${name} MODULE ${ARG_EXPORTS})
  target_link_libraries(${name} PRIVATE ${core})
  if(ARG_FRAMEWORK)
    zb_module_library(${name} ${ZB_LIB_DIR} ${ZB_EXPORTS_FRAMEWORK})
  else()
    zb_module_library(${name} ${ZB_LIB_DIR} ${ZB_EXPORTS_COMPONENT})
    set_property(GLOBAL APPEND PROPERTY ZB_COMPONENTS ${name})
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION orvane)
  set_property(GLOBAL APPEND PROPERTY ZB_DELIVERABLES ${name})

  if(ARG_TESTS)
    zb_test(${name}_tests SOURCES ${ARG_TESTS} LIBS ${core} ${ARG_TEST_LIBS}
      REGISTER ${ARG_REGISTER} TEST_NEEDS ${ARG_TEST_NEEDS})
  endif()
  set_property(TARGET ${core} PROPERTY ZB_COMPONENT_REGISTER ${ARG_REGISTER})
endfunction()

function(zb_component_test component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;REGISTER;TEST_NEEDS" ${ARGN})
  set(core zb_${component}_core)
  string(REGEX REPLACE "^zb_zb2_" "zb_" core ${core})
  if(NOT ARG_REGISTER)
    get_property(ARG_REGISTER TARGET ${core} PROPERTY ZB_COMPONENT_REGISTER)
  endif()
  zb_test(${name} SOURCES ${ARG_SOURCES} LIBS ${core} ${ARG_LIBS}
    REGISTER ${ARG_REGISTER} TEST_NEEDS ${ARG_TEST_NEEDS})
endfunction()

# <dir>/qorlib.conf registering the given component libraries through their
# own RegisterQOR (zb2_register), made by the target <target>.
function(zb_library_config target dir)
  set(files)
  foreach(lib ${ARGN})
    list(APPEND files $<TARGET_FILE:${lib}>)
  endforeach()
  add_custom_command(OUTPUT ${dir}/qorlib.conf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${dir}/qorlib.conf
    COMMAND ${CMAKE_COMMAND} -E env QOR_SHARED_PATH=$<TARGET_FILE:qor>
            $<TARGET_FILE:zb2_register> --config-dir ${dir} ${files}
    DEPENDS zb2_register qor ${ARGN}
    COMMENT "Registering the libraries of ${target}")
  add_custom_target(${target} DEPENDS ${dir}/qorlib.conf)
endfunction()

# What tests and benchmarks share: the generated paths, the test support, the
# libraries they register and the programs they run built first.
function(zb_wire_test name dir)
  cmake_parse_arguments(ARG "" "" "REGISTER;TEST_NEEDS" ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${ZB_GENERATED_DIR})
  if(ARG_REGISTER)
    zb_library_config(${name}_conf ${dir}/${name}.conf ${ARG_REGISTER})
    add_dependencies(${name} ${name}_conf qor)
  endif()
  if(ARG_TEST_NEEDS)
    add_dependencies(${name} ${ARG_TEST_NEEDS})
  endif()
endfunction()

# GoogleTest's header, precompiled once with the tree's flags; every test
# program includes that copy instead of parsing the header again per file.
function(zb_test_header)
  if(TARGET zb_test_header)
    return()
  endif()
  # A program of its own, so the header is compiled as the test programs are.
  file(WRITE ${ZB_GENERATED_DIR}/zb_test_header.cpp "// The precompiled test header's own unit.\n")
  add_executable(zb_test_header EXCLUDE_FROM_ALL ${ZB_GENERATED_DIR}/zb_test_header.cpp)
  target_link_libraries(zb_test_header PRIVATE GTest::gtest GTest::gtest_main)
  target_precompile_headers(zb_test_header PRIVATE <gtest/gtest.h>)
endfunction()

# The sanitizer options a program of an AddressSanitizer build starts with
# (one object, compiled once, linked into every program).
function(zb_sanitizer_defaults name)
  if(NOT ZB_SANITIZE AND NOT ZB_FUZZ)
    return()
  endif()
  if(NOT TARGET zb_sanitizer_defaults)
    add_library(zb_sanitizer_defaults OBJECT ${PROJECT_SOURCE_DIR}/platform/SanitizerDefaults.cpp)
  endif()
  target_link_libraries(${name} PRIVATE zb_sanitizer_defaults)
endfunction()

function(zb_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;REGISTER;TEST_NEEDS" ${ARGN})
  if(NOT ZB_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  zb_sanitizer_defaults(${name})
  zb_test_header()
  target_precompile_headers(${name} REUSE_FROM zb_test_header)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zb_testsupport GTest::gtest GTest::gtest_main)
  zb_wire_test(${name} ${CMAKE_BINARY_DIR}/tests REGISTER ${ARG_REGISTER} TEST_NEEDS ${ARG_TEST_NEEDS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

function(zb_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;REGISTER;TEST_NEEDS" ${ARGN})
  if(NOT ZB_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  zb_sanitizer_defaults(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zb_testsupport benchmark::benchmark benchmark::benchmark_main)
  zb_wire_test(${name} ${CMAKE_BINARY_DIR}/benchmarks REGISTER ${ARG_REGISTER} TEST_NEEDS ${ARG_TEST_NEEDS})
endfunction()

function(zb_test_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ZB_TESTS AND NOT ZB_BENCHMARKS)
    return()
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zb_foundation zb_platform)
  zb_module_library(${name} ${CMAKE_BINARY_DIR}/tests/components ${ZB_EXPORTS_TESTCOMPONENT})
endfunction()

function(zb_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT ZB_TESTS AND NOT ZB_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # A target that binds the framework loads and unloads libraries as a
  # program does: it starts with the programs' sanitizer options.
  zb_sanitizer_defaults(${name})
  if(ZB_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE zb_fuzz_main)
    # The test build runs each target's input function inside its suite; the
    # stand-alone replayer (one input file per argument) is built on demand:
    # cmake --build <dir> --target fuzzers (or the target's name).
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZB_FUZZERS ${name})
  set(seeds)
  foreach(folder ${ARG_SEEDS})
    get_filename_component(folder ${folder} ABSOLUTE)
    list(APPEND seeds ${folder})
  endforeach()
  list(JOIN seeds ":" seeds)
  if(NOT seeds)
    set(seeds "-")
  endif()
  set_property(GLOBAL APPEND PROPERTY ZB_FUZZER_LINES "${name} ${seeds}")
endfunction()

function(zb_embed target file symbol)
  get_filename_component(input ${file} ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${ZB_CMAKE_DIR}/Embed.cmake
    DEPENDS ${input} ${ZB_CMAKE_DIR}/Embed.cmake
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${output})
  target_include_directories(${target} PRIVATE ${ZB_GENERATED_DIR})
  # The source folder's copy, for the test that parses every embedded document.
  set_property(GLOBAL APPEND PROPERTY ZB_EMBEDDED_FILES ${input})
endfunction()

function(zb_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zb_sanitizer_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zb_foundation zb_platform)
  target_link_options(${name} PRIVATE -Wl,--gc-sections)
  zb_record_path(${name} EXE)
endfunction()

# After every folder: registers every component library into the build tree's
# orvane/qorlib.conf, and into the installed one at install time, through the
# framework's own registrar (zb2_register); writes zb_test_paths.h; adds the
# checks of the tree (exports, includes).
function(zb_finish)
  get_property(fuzzers GLOBAL PROPERTY ZB_FUZZERS)
  if(fuzzers)
    add_custom_target(fuzzers DEPENDS ${fuzzers})
    get_property(fuzzer_lines GLOBAL PROPERTY ZB_FUZZER_LINES)
    list(JOIN fuzzer_lines "\n" fuzzer_text)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${fuzzer_text}\n")
  endif()
  get_property(components GLOBAL PROPERTY ZB_COMPONENTS)
  zb_library_config(zb_registry_conf ${ZB_LIB_DIR} ${components})
  add_custom_target(zb_registry ALL DEPENDS zb_registry_conf)
  set(installed)
  foreach(c ${components})
    list(APPEND installed "\${CMAKE_INSTALL_PREFIX}/orvane/$<TARGET_FILE_NAME:${c}>")
  endforeach()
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

  get_property(lines GLOBAL PROPERTY ZB_PATH_LINES)
  list(JOIN lines "\n" body)
  file(GENERATE OUTPUT ${ZB_GENERATED_DIR}/zb_test_paths.h CONTENT
"// Generated by the build: where the tests find the tree and what it built.
#pragma once
#define ZB_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\"
#define ZB_BINARY_DIR \"${CMAKE_BINARY_DIR}\"
${body}
")
  get_property(embedded GLOBAL PROPERTY ZB_EMBEDDED_FILES)
  list(JOIN embedded "\",\n    \"" embedded_list)
  file(WRITE ${ZB_GENERATED_DIR}/zb_embedded_files.h.in
"// Generated by the build: every data file compiled into a library.
#pragma once
inline const char* const kEmbeddedFiles[] = {
    \"${embedded_list}\",
    nullptr};
")
  configure_file(${ZB_GENERATED_DIR}/zb_embedded_files.h.in ${ZB_GENERATED_DIR}/zb_embedded_files.h COPYONLY)

  if(ZB_TESTS)
    get_property(deliverables GLOBAL PROPERTY ZB_DELIVERABLES)
    set(files)
    foreach(d ${deliverables})
      list(APPEND files $<TARGET_FILE:${d}>)
    endforeach()
    add_test(NAME exported_symbols
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-exports.sh ${files})
    add_test(NAME include_seams
      COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/check-includes.py ${PROJECT_SOURCE_DIR})
    add_test(NAME include_check_finds_a_guid_defined_twice
      COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/check-includes.py --self-test)
  endif()
endfunction()
