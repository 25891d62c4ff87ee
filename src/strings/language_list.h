// The language list of the welcome page (combo box 1006): the 23 languages in the order shown, each with the
// id of its name, and how the language is chosen at start from the user's UI language.
#pragma once

#include <array>
#include <cstdint>

namespace orvo::strings {

struct LanguageEntry {
  std::uint16_t language;
  int name_id;  // looked up in the current UI language
};

inline constexpr std::size_t kLanguageCount = 23;
const std::array<LanguageEntry, kLanguageCount>& LanguageList();

// The language of a list position; 1033 for a position outside the list.
std::uint16_t LanguageAtPosition(int position);
// The position chosen at start for the user's UI language: an entry of 1024 or more matches the language
// exactly, one below 1024 (a primary-language id) matches its low 10 bits; the first match wins. Without a
// match the first English entry (1033, or the primary language 9), else position 0.
int StartLanguagePosition(std::uint16_t user_language);
// The language of the start position for the user's UI language.
std::uint16_t StartLanguage(std::uint16_t user_language);
// The scripts whose links read badly in bold (Chinese, Japanese, Thai).
bool DropsBoldLinks(std::uint16_t language);

}  // namespace orvo::strings
