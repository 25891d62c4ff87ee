// The string tables of the languages other than English, as the JSON files of resources/strings that the
// build compiles in (embed_tables.cmake).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvo::strings {

struct StoredTable {
  std::uint16_t language;
  std::string_view json;  // {"language": ..., "name": ..., "strings": {"<id>": "<text>", ...}}
};

const std::vector<StoredTable>& StoredTables();

}  // namespace orvo::strings
