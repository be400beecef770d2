# Plug-ins of the game: shared objects named as the game looks for them
# (<name>.dll), with only their marked entry points visible and every symbol
# resolved at link time, so that a missing function shows when the plug-in
# is built rather than when the game loads it.
# SHARED builds one that other libraries may link against.
# zoq_add_plugin(<target> SOURCES <files...> [SHARED] [OUTPUT_NAME <name>]
#                [SUFFIX <suffix>] [OUTPUT_DIRECTORY <dir>] [DEFINES <defs...>])
function(zoq_add_plugin target)
  cmake_parse_arguments(ARG "SHARED" "OUTPUT_NAME;SUFFIX;OUTPUT_DIRECTORY" "SOURCES;DEFINES" ${ARGN})
  if(NOT ARG_SUFFIX)
    set(ARG_SUFFIX ".dll")
  endif()
  if(ARG_SHARED)
    add_library(${target} SHARED ${ARG_SOURCES})
  else()
    add_library(${target} MODULE ${ARG_SOURCES})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "${ARG_SUFFIX}"
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME "${ARG_OUTPUT_NAME}")
  endif()
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/port/include)
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINES})
  # clang keeps its sanitizer runtimes in the executable, so a fuzzing
  # build's plug-ins leave those symbols to the program.
  if(NOT ZOQ_FUZZ)
    target_link_options(${target} PRIVATE LINKER:-z,defs)
  endif()
endfunction()
