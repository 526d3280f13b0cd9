# qor_add_module(<name> SOURCES <src>... [EXPORTS <symbol>...] [LINK <target>...])
#
# Builds one framework module: a shared library named exactly <name>.so in the module
# folder, linking its own static copy of the runtime, exporting nothing but the
# framework entry points and the EXPORTS given.
function(qor_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;EXPORTS;LINK" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${QOR_MODULE_DIR})

  set(exports qorGetObjectFactory qorCanUnloadModule ${ARG_EXPORTS})
  list(JOIN exports ";\n    " export_lines)
  set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
  file(WRITE ${version_script} "{\n  global:\n    ${export_lines};\n  local: *;\n};\n")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${version_script})

  target_link_options(${name} PRIVATE
    -Wl,--version-script=${version_script}
    -Wl,-Bsymbolic
    -Wl,--exclude-libs,ALL)
  # clang's sanitizer runtimes leave symbols for the executable to provide.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (SETMORPH_SANITIZE OR SETMORPH_FUZZ)))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_libraries(${name} PRIVATE qor_runtime hostwin32 ${ARG_LINK})
endfunction()
