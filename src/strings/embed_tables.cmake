# Writes a C++ source that holds the string tables of resources/strings as the bytes of their JSON files, so
# the program carries them without reading anything at run time. Run by the build:
#   cmake -DOUTPUT=<file.cpp> -DTABLES=<id>=<path>;<id>=<path>... -P embed_tables.cmake
set(content "// Written by src/strings/embed_tables.cmake from resources/strings: do not edit.\n")
string(APPEND content "#include \"strings/stored_tables.h\"\n\nnamespace orvo::strings {\n\n")
string(APPEND content "const std::vector<StoredTable>& StoredTables() {\n")
string(APPEND content "  static const std::vector<StoredTable> tables = {\n")
foreach(table ${TABLES})
  string(REPLACE "=" ";" table "${table}")
  list(GET table 0 id)
  list(GET table 1 path)
  file(READ "${path}" json)
  if(json MATCHES "\\)orvo\"")
    message(FATAL_ERROR "${path} holds the raw string's closing delimiter")
  endif()
  string(APPEND content "      {${id}, R\"orvo(${json})orvo\"},\n")
endforeach()
string(APPEND content "  };\n  return tables;\n}\n\n}  // namespace orvo::strings\n")
file(WRITE "${OUTPUT}" "${content}")
