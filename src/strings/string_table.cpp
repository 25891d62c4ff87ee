#include "strings/string_table.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "strings/stored_tables.h"

namespace orvo::strings {

namespace {

constexpr std::uint16_t kPrimaryLanguageMask = 0x3FF;

using Table = std::map<int, std::string>;

// A stored table's texts by id; an entry that is not an id with a text is passed over.
Table Parse(std::string_view json) {
  Table table;
  const nlohmann::json document = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (!document.is_object() || !document.contains("strings") || !document["strings"].is_object()) return table;
  for (const auto& [key, text] : document["strings"].items()) {
    if (!text.is_string() || key.empty() || key.find_first_not_of("0123456789") != std::string::npos) continue;
    table[std::stoi(key)] = text.get<std::string>();
  }
  return table;
}

// Each stored table is read once, when a lookup first needs it.
const Table* TableOf(std::uint16_t language) {
  static std::mutex mutex;
  static std::map<std::uint16_t, Table> parsed;
  if (language == kLanguageEnglishUs) return &EnglishStringTable();
  std::lock_guard lock(mutex);
  if (const auto found = parsed.find(language); found != parsed.end()) return &found->second;
  for (const auto& stored : StoredTables()) {
    if (stored.language == language) return &parsed.emplace(language, Parse(stored.json)).first->second;
  }
  return nullptr;
}

bool IsStored(std::uint16_t language) {
  if (language == kLanguageEnglishUs) return true;
  for (const auto& stored : StoredTables()) {
    if (stored.language == language) return true;
  }
  return false;
}

}  // namespace

std::optional<std::uint16_t> StoredLanguage(std::uint16_t language) {
  if (IsStored(language)) return language;
  const std::uint16_t primary = language & kPrimaryLanguageMask;
  if (IsStored(primary)) return primary;
  return std::nullopt;
}

std::optional<std::string> LookupTableString(std::uint16_t language, int id) {
  const std::optional<std::uint16_t> stored = StoredLanguage(language);
  if (!stored) return std::nullopt;
  const Table* table = TableOf(*stored);
  const auto found = table->find(id);
  if (found == table->end()) return std::nullopt;
  return found->second;
}

}  // namespace orvo::strings
