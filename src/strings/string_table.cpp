#include "strings/string_table.h"

namespace orvo::strings {

std::optional<std::string> LookupTableString(std::uint16_t language, int id) {
  if (language != kLanguageEnglishUs) return std::nullopt;
  const auto& table = EnglishStringTable();
  const auto found = table.find(id);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

}  // namespace orvo::strings
