#include "strings/language_list.h"

namespace orvo::strings {

namespace {

constexpr std::uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr std::uint16_t kFirstFullLanguageId = 1024;
constexpr std::uint16_t kEnglishUs = 1033;
constexpr std::uint16_t kEnglishPrimary = 9;

constexpr std::array<LanguageEntry, kLanguageCount> kList = {{
    {1028, 258}, {2052, 259}, {1029, 260}, {1030, 261}, {19, 262},   {1033, 263}, {1035, 264}, {1036, 265},
    {1031, 266}, {1032, 267}, {1038, 268}, {1040, 269}, {1041, 270}, {1042, 271}, {1044, 272}, {1045, 273},
    {2070, 274}, {1046, 275}, {1049, 276}, {3082, 277}, {1053, 278}, {1054, 279}, {1055, 280},
}};

}  // namespace

const std::array<LanguageEntry, kLanguageCount>& LanguageList() { return kList; }

std::uint16_t LanguageAtPosition(int position) {
  if (position < 0 || position >= static_cast<int>(kList.size())) return kEnglishUs;
  return kList[static_cast<std::size_t>(position)].language;
}

int StartLanguagePosition(std::uint16_t user_language) {
  for (std::size_t i = 0; i < kList.size(); ++i) {
    const std::uint16_t id = kList[i].language;
    const bool matches = id >= kFirstFullLanguageId ? id == user_language
                                                    : id == (user_language & kPrimaryLanguageMask);
    if (matches) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < kList.size(); ++i) {
    if (kList[i].language == kEnglishUs || kList[i].language == kEnglishPrimary) return static_cast<int>(i);
  }
  return 0;
}

std::uint16_t StartLanguage(std::uint16_t user_language) {
  return LanguageAtPosition(StartLanguagePosition(user_language));
}

bool DropsBoldLinks(std::uint16_t language) {
  return language == 1028 || language == 1041 || language == 1054 || language == 2052;
}

}  // namespace orvo::strings
