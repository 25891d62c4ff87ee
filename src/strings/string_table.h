// The string tables by id, one per stored language: English built in, the other 22 compiled in from
// resources/strings. A lookup falls back from the exact language id to the primary language with the neutral
// sublanguage (1029 finds Czech, stored as 5; 1053 finds Swedish, 29), never to English: a language without a
// table has no texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orvo::strings {

inline constexpr std::uint16_t kLanguageEnglishUs = 1033;

// The built-in English table (english_table.cpp, which scripts/extract_english_strings.py reads).
const std::map<int, std::string>& EnglishStringTable();

// The language whose table a lookup for `language` reads: itself, or its primary language; nothing when
// neither is stored.
std::optional<std::uint16_t> StoredLanguage(std::uint16_t language);

// Direct lookup in the table of a language: the text as stored (no placeholder is filled); null when the
// language has no text for the id.
std::optional<std::string> LookupTableString(std::uint16_t language, int id);

}  // namespace orvo::strings
