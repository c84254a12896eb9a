# Reads the export list (rows "VV_EXPORT_ROW(kind, name, ...)") and writes a
# linker version script that exports exactly those names.
file(STRINGS ${INPUT} rows REGEX "^[ \t]*VV_EXPORT_ROW\\(")
set(body "{\n  global:\n")
foreach(row ${rows})
  string(REGEX REPLACE "^[ \t]*VV_EXPORT_ROW\\([ \t]*[A-Z0-9_]+[ \t]*,[ \t]*([A-Za-z0-9_]+).*$" "\\1" name "${row}")
  string(APPEND body "    ${name};\n")
endforeach()
string(APPEND body "  local:\n    *;\n};\n")
file(WRITE ${OUTPUT}.tmp "${body}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.tmp ${OUTPUT})
