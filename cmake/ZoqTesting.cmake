# Tests live beside their component in tests/ folders. Every folder of tests
# becomes GoogleTest binaries, each one CTest test:
#   *_test.cpp    label "unit": one binary for the folder; needs no display
#   *_gltest.cpp  label "gl":   one binary for the folder, run once per file;
#                 runs with one hidden OpenGL window (Xvfb)

# Test code is compiled without optimisation: it builds in about three
# quarters of the time of -O1 and runs as fast where it matters, since the
# code under test is the libraries', built at the build's own level.
add_library(zoq_test_code INTERFACE)
target_compile_options(zoq_test_code INTERFACE -O0)
# A batch includes its test files, and the compiler warns of a test in an
# included file deriving from a fixture in an anonymous namespace as it
# would of one in a header; each test file is compiled once, so it does not
# apply.
target_compile_options(zoq_test_code INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
# The sanitizer build checks the code under test: the tests and the test kit
# compile without the checks (with them, the tests' own code took more than
# half of that build's time) and link with the sanitizers' runtime like the
# rest, whose allocator then watches every heap block a test hands over.
if(ZOQ_SANITIZE)
  target_compile_options(zoq_test_code INTERFACE -fno-sanitize=all)
  # For the tests that look at what the sanitizers change in the code under
  # test: the libraries it needs, the memory it holds.
  target_compile_definitions(zoq_test_code INTERFACE ZOQ_SANITIZED=1)
endif()

# Test files are compiled a few at a time: most of a test file's compile
# time goes into parsing the test framework and the game's headers, which a
# batch parses once. Each file keeps a namespace of its own in its batch
# (cmake/zoq_test_batch.cmake), so its file-local names stay its own.
# -DZOQ_TEST_BATCH_SIZE=1 compiles every test file on its own.
set(ZOQ_TEST_BATCH_SIZE 8 CACHE STRING "Test files compiled together in one unit")
set(ZOQ_NAMED_NAMESPACE "^namespace [A-Za-z_][A-Za-z0-9_:]* *{")

# zoq_test_batches(<out_var> <name> <sources...>): the batch units of
# <sources>, written under the current build folder as <name>_batch<N>.cpp.
# A file that puts its code in a named namespace (`namespace dizoda {`)
# compiles on its own: inside its batch namespace it would open a new one.
function(zoq_test_batches out_var name)
  set(sources "")
  set(alone "")
  foreach(src ${ARGN})
    file(STRINGS ${src} named REGEX "${ZOQ_NAMED_NAMESPACE}")
    if(named OR ZOQ_TEST_BATCH_SIZE LESS_EQUAL 1)
      list(APPEND alone ${src})
    else()
      list(APPEND sources ${src})
    endif()
  endforeach()
  list(LENGTH sources count)
  set(units "")
  set(start 0)
  set(batch 0)
  while(start LESS count)
    list(SUBLIST sources ${start} ${ZOQ_TEST_BATCH_SIZE} members)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch${batch}.cpp)
    add_custom_command(OUTPUT ${unit}
      COMMAND ${CMAKE_COMMAND} -DOUT=${unit} "-DSOURCES=${members}"
        "-DNAMED_NAMESPACE=${ZOQ_NAMED_NAMESPACE}"
        -P ${PROJECT_SOURCE_DIR}/cmake/zoq_test_batch.cmake
      DEPENDS ${members} ${PROJECT_SOURCE_DIR}/cmake/zoq_test_batch.cmake
      VERBATIM)
    list(APPEND units ${unit})
    math(EXPR start "${start} + ${ZOQ_TEST_BATCH_SIZE}")
    math(EXPR batch "${batch} + 1")
  endwhile()
  set(${out_var} ${units} ${alone} PARENT_SCOPE)
endfunction()

# zoq_add_test_folder(<name> <folder> LIBS <libs...>)
function(zoq_add_test_folder name folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB unit_sources CONFIGURE_DEPENDS ${folder}/*_test.cpp)
  file(GLOB gl_sources CONFIGURE_DEPENDS ${folder}/*_gltest.cpp)
  if(unit_sources)
    zoq_test_batches(unit_units ${name}_tests ${unit_sources})
    add_executable(${name}_tests ${unit_units})
    target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} zoqtestkit GTest::gtest_main zoq_test_code)
    add_test(NAME ${name}_tests COMMAND ${name}_tests --gtest_brief=1)
    set_tests_properties(${name}_tests PROPERTIES LABELS unit TIMEOUT 600
      ENVIRONMENT "ZOQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZOQ_BUILD_DIR=${PROJECT_BINARY_DIR}")
  endif()
  if(gl_sources)
    # What the folder's GL test binary links; add to it with
    # target_link_libraries(<name>_gltest_deps INTERFACE ...).
    add_library(${name}_gltest_deps INTERFACE)
    target_link_libraries(${name}_gltest_deps INTERFACE ${ARG_LIBS} zoqtestkit_gl GTest::gtest zoq_test_code)
    # The game's caches live for the whole process (the asset cache serves the
    # first data folder it opened), so each GL test file runs in its own
    # process: one binary holds the folder's files, and each test of CTest
    # runs it for one file's tests (testkit/gl_env.cpp).
    zoq_test_batches(gl_units ${name}_gltests ${gl_sources})
    add_executable(${name}_gltests ${gl_units})
    target_link_libraries(${name}_gltests PRIVATE ${name}_gltest_deps)
    foreach(src ${gl_sources})
      get_filename_component(stem ${src} NAME_WE)
      get_filename_component(file ${src} NAME)
      add_test(NAME ${name}_${stem} COMMAND ${name}_gltests --gtest_brief=1 --zoq_test_file=${file})
      # The game's GL tests draw into hidden windows of their own, so they run
      # side by side; tests that drive the display's pointer take the
      # x_display lock (the Dizoda's window tests).
      set_tests_properties(${name}_${stem} PROPERTIES LABELS gl TIMEOUT 600
        ENVIRONMENT "ZOQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZOQ_BUILD_DIR=${PROJECT_BINARY_DIR}")
    endforeach()
  endif()
endfunction()

# Fuzz targets: *_fuzz.cpp files defining LLVMFuzzerTestOneInput.
# - In a fuzzing build (-DZOQ_FUZZ=ON with clang, `make fuzz`) each becomes a
#   libFuzzer binary.
# - In the normal build the folder's targets share one replay binary (each
#   target's entry point renamed after it), and each target becomes a replay
#   test (label unit) that feeds it every file of <folder>/corpus/<target>/,
#   so inputs that once crashed stay tested and the target keeps compiling.
# zoq_add_fuzz_folder(<folder> LIBS <libs...>)
function(zoq_add_fuzz_folder folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${folder}/*_fuzz.cpp)
  if(NOT fuzz_sources)
    return()
  endif()
  if(ZOQ_FUZZ)
    foreach(src ${fuzz_sources})
      get_filename_component(name ${src} NAME_WE)
      add_executable(${name} ${src})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    endforeach()
    return()
  endif()
  # <component>_fuzz_replay, after the folder that holds fuzz/.
  get_filename_component(component ${folder} DIRECTORY)
  get_filename_component(component ${component} NAME)
  set(replay ${component}_fuzz_replay)
  set(declarations "")
  set(entries "")
  foreach(src ${fuzz_sources})
    get_filename_component(name ${src} NAME_WE)
    set_source_files_properties(${src} PROPERTIES
      COMPILE_DEFINITIONS "LLVMFuzzerTestOneInput=zoq_fuzz_${name}")
    string(APPEND declarations "extern \"C\" int zoq_fuzz_${name}(const uint8_t*, size_t);\n")
    string(APPEND entries "    {\"${name}\", zoq_fuzz_${name}},\n")
    add_test(NAME ${name}_replay COMMAND ${replay} ${name} ${folder}/corpus/${name})
    set_tests_properties(${name}_replay PROPERTIES LABELS unit TIMEOUT 300)
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${replay}_targets.cc CONTENT
"// Generated by zoq_add_fuzz_folder: the fuzz targets of @component@/fuzz.
#include <cstddef>
#include <cstdint>
#include <span>

#include \"testkit/fuzz_replay.h\"

@declarations@
std::span<const FuzzTarget> fuzz_targets() {
  static const FuzzTarget targets[] = {
@entries@  };
  return targets;
}
" @ONLY)
  add_executable(${replay} ${fuzz_sources} ${CMAKE_CURRENT_BINARY_DIR}/${replay}_targets.cc
    ${PROJECT_SOURCE_DIR}/testkit/fuzz_replay_main.cc)
  target_include_directories(${replay} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${replay} PRIVATE ${ARG_LIBS} zoq_test_code)
endfunction()
