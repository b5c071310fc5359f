# Writes OUTPUT, a C++ source that defines each script of SCRIPTS (a list of
# "name=file" pairs) as `std::string_view name()` in platform::web::scripts.
# The text goes in as a raw string literal (cmake -P).
set(text "// Made by the build from the scripts it names; do not edit.\n#include <string_view>\n\nnamespace platform::web::scripts {\n")
foreach(pair IN LISTS SCRIPTS)
  string(FIND "${pair}" "=" split)
  string(SUBSTRING "${pair}" 0 ${split} name)
  math(EXPR from "${split} + 1")
  string(SUBSTRING "${pair}" ${from} -1 file)
  file(READ "${file}" content)
  string(FIND "${content}" ")KSCRIPT\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string delimiter")
  endif()
  string(APPEND text "std::string_view ${name}() {\n    static const char text[] = R\"KSCRIPT(${content})KSCRIPT\";\n    return {text, sizeof text - 1};\n}\n")
endforeach()
string(APPEND text "}  // namespace platform::web::scripts\n")
file(WRITE "${OUTPUT}" "${text}")
