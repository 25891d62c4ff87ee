// The string tables by id. Only the English table (1033) is built in so far; a language without a table
// has no texts, never English ones in their place.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orvo::strings {

inline constexpr std::uint16_t kLanguageEnglishUs = 1033;

// The built-in English table (english_table.cpp, which scripts/extract_english_strings.py reads).
const std::map<int, std::string>& EnglishStringTable();

// Direct lookup in the table of a language: the text as stored (no placeholder is filled); null when the
// language has no text for the id.
std::optional<std::string> LookupTableString(std::uint16_t language, int id);

}  // namespace orvo::strings
