# Tests live beside their component in tests/ folders. Every folder of tests
# becomes GoogleTest binaries, each one CTest test:
#   *_test.cpp    label "unit": one binary for the folder; needs no display
#   *_gltest.cpp  label "gl":   one binary per file; runs with one hidden
#                 OpenGL window (Xvfb)
# zoq_add_test_folder(<name> <folder> LIBS <libs...>)
function(zoq_add_test_folder name folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB unit_sources CONFIGURE_DEPENDS ${folder}/*_test.cpp)
  file(GLOB gl_sources CONFIGURE_DEPENDS ${folder}/*_gltest.cpp)
  if(unit_sources)
    add_executable(${name}_tests ${unit_sources})
    target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} zoqtestkit GTest::gtest_main)
    add_test(NAME ${name}_tests COMMAND ${name}_tests --gtest_brief=1)
    set_tests_properties(${name}_tests PROPERTIES LABELS unit TIMEOUT 600
      ENVIRONMENT "ZOQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZOQ_BUILD_DIR=${PROJECT_BINARY_DIR}")
  endif()
  if(gl_sources)
    # What every GL test binary of the folder links; add to it with
    # target_link_libraries(<name>_gltest_deps INTERFACE ...).
    add_library(${name}_gltest_deps INTERFACE)
    target_link_libraries(${name}_gltest_deps INTERFACE ${ARG_LIBS} zoqtestkit_gl GTest::gtest)
    # The game's caches live for the whole process (the asset cache serves the
    # first data folder it opened), so each GL test file is its own binary and
    # runs in its own process.
    foreach(src ${gl_sources})
      get_filename_component(stem ${src} NAME_WE)
      add_executable(${name}_${stem} ${src})
      target_link_libraries(${name}_${stem} PRIVATE ${name}_gltest_deps)
      add_test(NAME ${name}_${stem} COMMAND ${name}_${stem} --gtest_brief=1)
      # GL tests and the window tests share one virtual display and its pointer.
      set_tests_properties(${name}_${stem} PROPERTIES LABELS gl TIMEOUT 600 RESOURCE_LOCK x_display
        ENVIRONMENT "ZOQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZOQ_BUILD_DIR=${PROJECT_BINARY_DIR}")
    endforeach()
  endif()
endfunction()

# Fuzz targets: *_fuzz.cpp files defining LLVMFuzzerTestOneInput.
# - In a fuzzing build (-DZOQ_FUZZ=ON with clang, `make fuzz`) each becomes a
#   libFuzzer binary.
# - In the normal build each becomes a replay test (label unit) that feeds it
#   every file of <folder>/corpus/<target>/, so inputs that once crashed stay
#   tested and the target keeps compiling.
# zoq_add_fuzz_folder(<folder> LIBS <libs...>)
function(zoq_add_fuzz_folder folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${folder}/*_fuzz.cpp)
  foreach(src ${fuzz_sources})
    get_filename_component(name ${src} NAME_WE)
    if(ZOQ_FUZZ)
      add_executable(${name} ${src})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    else()
      add_executable(${name}_replay ${src} ${PROJECT_SOURCE_DIR}/testkit/fuzz_replay_main.cc)
      target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
      add_test(NAME ${name}_replay COMMAND ${name}_replay ${folder}/corpus/${name})
      set_tests_properties(${name}_replay PROPERTIES LABELS unit TIMEOUT 300)
    endif()
  endforeach()
endfunction()
