# The payload: the game as "NHBZOQ.exe" and the sample mods with their
# mod.ini files, zipped at build time and linked in as constant data
# (zoq_payload_begin .. zoq_payload_end). Binaries go in without their debug
# information.
enable_language(ASM)
add_executable(zoq_make_payload ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_payload.cpp)
target_link_libraries(zoq_make_payload PRIVATE ZLIB::ZLIB)

set(payload_binaries)
if(TARGET NHBZOQ)
  list(APPEND payload_binaries "NHBZOQ.exe=NHBZOQ")
endif()
get_property(mod_binaries GLOBAL PROPERTY ZOQ_PAYLOAD_BINARIES)
get_property(payload_files GLOBAL PROPERTY ZOQ_PAYLOAD_FILES)
list(APPEND payload_binaries ${mod_binaries})

set(payload_dir ${CMAKE_CURRENT_BINARY_DIR}/payload)
set(payload_args)
set(payload_deps zoq_make_payload)
foreach(item ${payload_binaries})
  string(REPLACE "=" ";" pair ${item})
  list(GET pair 0 entry)
  list(GET pair 1 target)
  get_filename_component(entry_dir ${payload_dir}/${entry} DIRECTORY)
  if(CMAKE_OBJCOPY)
    set(stage ${CMAKE_OBJCOPY} --strip-debug $<TARGET_FILE:${target}> ${payload_dir}/${entry})
  else()
    set(stage ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${payload_dir}/${entry})
  endif()
  add_custom_command(OUTPUT ${payload_dir}/${entry}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${entry_dir}
    COMMAND ${stage}
    DEPENDS ${target}
    COMMENT "Staging ${entry} for the payload")
  list(APPEND payload_args "${entry}=${payload_dir}/${entry}")
  list(APPEND payload_deps ${payload_dir}/${entry})
endforeach()
foreach(item ${payload_files})
  string(REPLACE "=" ";" pair ${item})
  list(GET pair 1 file)
  list(APPEND payload_args ${item})
  list(APPEND payload_deps ${file})
endforeach()

set(payload_zip ${CMAKE_CURRENT_BINARY_DIR}/payload.zip)
add_custom_command(OUTPUT ${payload_zip}
  COMMAND zoq_make_payload ${payload_zip} ${payload_args}
  DEPENDS ${payload_deps}
  COMMENT "Assembling the payload")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/payload_data.S CONTENT
"  .section .rodata.zoq_payload,\"a\"
  .balign 16
  .globl zoq_payload_begin
zoq_payload_begin:
  .incbin \"${payload_zip}\"
  .globl zoq_payload_end
zoq_payload_end:
  .section .note.GNU-stack,\"\",%progbits
")
add_library(zoqpayload STATIC ${CMAKE_CURRENT_BINARY_DIR}/payload_data.S)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/payload_data.S PROPERTIES OBJECT_DEPENDS ${payload_zip})
add_custom_target(zoq_payload_zip DEPENDS ${payload_zip})
add_dependencies(zoqpayload zoq_payload_zip)
