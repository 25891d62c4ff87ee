// The process-wide string cache of the selected language, and the one way the program gets a text by id:
// Text() (and ProductNamed() for a text that names a product).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "strings/string_table.h"

namespace orvo::strings {

// The ids the cache holds, in load order.
const std::vector<int>& CachedStringIds();

// The cache: the cached ids' texts in one language, "[PRODUCTNAME]" filled with "Orvo Installer".
class CUIStrings {
 public:
  CUIStrings() = default;
  // The same texts in the same language (the copy a dialog keeps).
  CUIStrings(const CUIStrings& other);
  CUIStrings& operator=(const CUIStrings&) = delete;

  void Load(std::uint16_t language);
  // A copy of the text; an id that is not cached yields an empty text (and is remembered as empty).
  std::string Get(int id);
  std::uint16_t Language() const;

 private:
  mutable std::mutex mutex_;
  std::map<int, std::string> texts_;
  std::uint16_t language_ = 0;
};

// The process-wide cache (that of Version(), strings_version.h).
void LoadStrings(std::uint16_t language);
// Loads the language chosen for the user's UI language at start (StartLanguage, language_list.h) unless a
// language was loaded already: texts shown before the user could choose one.
void LoadStartStrings(std::uint16_t user_language);
std::string GetString(int id);
std::uint16_t CurrentStringsLanguage();

// The direct lookup for texts outside the cache: the text of the id in the cache's language as the table
// stores it (no placeholder is filled); empty when there is none.
std::string DirectString(int id);

// The text of an id in the cache's language: a cached id from the cache, any other from the table directly.
std::string Text(int id);
// A text that names the product being worked on: taken from the table as stored, so that its
// "[PRODUCTNAME]" becomes the product and not the "Orvo Installer" the cache puts there.
std::string ProductNamed(int id, const std::string& product);

}  // namespace orvo::strings
