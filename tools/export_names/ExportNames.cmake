# kestav_exact_exports(<target> TABLE <header> [PLAIN <function>...]
#                      [KEEP_PLACEHOLDERS])
#
# Makes the shared library <target> export exactly the functions of an export
# table and nothing else. The table is a header of rows
#
#   KESTAV_EXPORT(GSL_AddGob, "_", "")
#   KESTAV_EXPORT(GSL_Lay2Mis, "@", "$qpct1t1")
#
# each exporting the C function under its plain name (GSL_AddGob) and under
# the name prefix + function + decoration (_GSL_AddGob, @GSL_Lay2Mis$qpct1t1).
# The C++ side defines the second name as an alias linked as
# "_" + function + decoration (see src/ops/exports/exact_names.h); for the
# rows with prefix "@" the export_names tool rewrites that first byte after
# linking. Rows are one per line, without preprocessor conditionals.
# PLAIN names further C functions exported under their plain name only.
#
# Sets on <target>:
#   KESTAV_EXPORTED_NAMES_FILE  a file of the exported names, one a line
# KEEP_PLACEHOLDERS leaves out the renaming (for tests of that step).
function(kestav_exact_exports target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "KEEP_PLACEHOLDERS" "TABLE" "PLAIN")
  if(NOT arg_TABLE)
    message(FATAL_ERROR "kestav_exact_exports(${target}): TABLE missing")
  endif()
  get_filename_component(table "${arg_TABLE}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")

  file(STRINGS "${table}" rows REGEX "KESTAV_EXPORT\\(")
  set(row_pattern "^[ \t]*KESTAV_EXPORT\\(([A-Za-z_][A-Za-z0-9_]*),[ \t]*\"([_@])\",[ \t]*\"([A-Za-z0-9_$]*)\"\\)[ \t]*(//.*)?$")
  set(script_names "")
  set(exported_names "")
  set(renames "")
  foreach(row IN LISTS rows)
    if(row MATCHES "^[ \t]*(//|#)")
      continue()  # a comment, or the table's own #ifndef/#undef lines
    endif()
    if(NOT row MATCHES "${row_pattern}")
      message(FATAL_ERROR "${table}: cannot read the export row\n  ${row}\n"
                          "expected: KESTAV_EXPORT(Function, \"_\" or \"@\", \"decoration\")")
    endif()
    set(plain "${CMAKE_MATCH_1}")
    set(linked "_${CMAKE_MATCH_1}${CMAKE_MATCH_3}")
    set(exact "${CMAKE_MATCH_2}${CMAKE_MATCH_1}${CMAKE_MATCH_3}")
    string(APPEND script_names "    \"${plain}\";\n    \"${linked}\";\n")
    string(APPEND exported_names "${plain}\n${exact}\n")
    if(NOT linked STREQUAL exact)
      list(APPEND renames "${linked}" "${exact}")
    endif()
  endforeach()
  if(script_names STREQUAL "")
    message(FATAL_ERROR "${table}: no KESTAV_EXPORT rows")
  endif()
  foreach(plain IN LISTS arg_PLAIN)
    string(APPEND script_names "    \"${plain}\";\n")
    string(APPEND exported_names "${plain}\n")
  endforeach()

  set(names_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.txt")
  if(WIN32)
    _kestav_windows_exports(${target} "${table}" "${rows}" "${arg_PLAIN}" "${names_file}"
                            "${exported_names}")
    return()
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map")
  _kestav_write_if_changed("${script}"
    "/* Generated from ${table}. */\n{\n  global:\n${script_names}  local:\n    *;\n};\n")
  _kestav_write_if_changed("${names_file}" "${exported_names}")

  # SysV hash only: the renaming rebuilds that table in place. No symbol of
  # a static library linked in, nor of the C++ runtime, is exported.
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${script}" "LINKER:--hash-style=sysv"
    "LINKER:--exclude-libs,ALL" "LINKER:-z,defs")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
  set_property(TARGET ${target} PROPERTY KESTAV_EXPORTED_NAMES_FILE "${names_file}")

  if(renames AND NOT arg_KEEP_PLACEHOLDERS)
    add_dependencies(${target} export_names)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND export_names "$<TARGET_FILE:${target}>" ${renames}
      COMMENT "Giving ${target} its exported names"
      VERBATIM)
  endif()
endfunction()

function(_kestav_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

# A DLL gets its names from a module definition file made from the same
# table: each plain name, and the exact name as an alias of it
# ("_GSL_AddGob=GSL_AddGob", "@GSL_Lay2Mis$qpct1t1=GSL_Lay2Mis"). A .def file
# exports nothing it does not list. Never --kill-at: it refuses the '@' names.
function(_kestav_windows_exports target table rows plain_names names_file exported_names)
  set(lines "")
  foreach(plain IN LISTS plain_names)
    string(APPEND lines "  ${plain}\n")
  endforeach()
  foreach(row IN LISTS rows)
    if(row MATCHES "^[ \t]*KESTAV_EXPORT\\(([A-Za-z_][A-Za-z0-9_]*),[ \t]*\"([_@])\",[ \t]*\"([A-Za-z0-9_$]*)\"")
      string(APPEND lines "  ${CMAKE_MATCH_1}\n  ${CMAKE_MATCH_2}${CMAKE_MATCH_1}${CMAKE_MATCH_3}=${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  # A program exports the same names as the DLL (tools may load either).
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(module "NAME ${output_name}.exe")
  else()
    set(module "LIBRARY ${output_name}.dll")
  endif()
  set(def "${CMAKE_CURRENT_BINARY_DIR}/${target}.def")
  file(RELATIVE_PATH table_name "${PROJECT_SOURCE_DIR}" "${table}")  # the same in every checkout
  _kestav_write_if_changed("${def}" "; Generated from ${table_name}.\n${module}\nEXPORTS\n${lines}")
  _kestav_write_if_changed("${names_file}" "${exported_names}")
  target_sources(${target} PRIVATE "${def}")
  set_property(TARGET ${target} PROPERTY KESTAV_EXPORTED_NAMES_FILE "${names_file}")
  set_property(TARGET ${target} PROPERTY KESTAV_DEF_FILE "${def}")
endfunction()
