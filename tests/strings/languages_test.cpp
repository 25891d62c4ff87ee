// The 23 stored tables, the fallback to a primary language, the language list of the welcome page with the
// choice at start, and the edition's owner of the cache.
#include <gtest/gtest.h>

#include <set>

#include "strings/language_list.h"
#include "strings/string_cache.h"
#include "strings/string_table.h"
#include "strings/strings_version.h"

namespace orvo::strings {
namespace {

// Czech and Swedish are stored under their primary-language ids, Dutch too; a full id finds them there. A
// language whose full id is stored (German 1031) is not found through another sublanguage (2055).
TEST(LanguagesTest, ALookupFallsBackToThePrimaryLanguageOnly) {
  const struct {
    std::uint16_t asked;
    std::optional<std::uint16_t> stored;
  } cases[] = {
      {1029, 5},     {1053, 29},    {1043, 19},          {2067, 19},           {5, 5},
      {1031, 1031},  {2070, 2070},  {2055, std::nullopt}, {2057, std::nullopt}, {9, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StoredLanguage(c.asked), c.stored) << c.asked;
  EXPECT_EQ(LookupTableString(1029, 142), LookupTableString(5, 142));
  EXPECT_EQ(LookupTableString(1029, 142), "Zavřít");
  EXPECT_EQ(LookupTableString(1053, 142), "Stäng");
  EXPECT_EQ(LookupTableString(1031, 133), "Jetzt installieren");
  EXPECT_FALSE(LookupTableString(1031, 99999).has_value());
}

// Every language of the list has every cached text, with the product name filled, and names the 23
// languages in its own words, each once.
TEST(LanguagesTest, EveryListedLanguageHasItsCachedTextsAndItsLanguageNames) {
  for (const LanguageEntry& entry : LanguageList()) {
    SCOPED_TRACE(entry.language);
    CUIStrings strings;
    strings.Load(entry.language);
    for (const int id : CachedStringIds()) {
      const std::string text = strings.Get(id);
      EXPECT_FALSE(text.empty()) << id;
      EXPECT_EQ(text.find("[PRODUCTNAME]"), std::string::npos) << id;
    }
    std::set<std::string> names;
    for (const LanguageEntry& named : LanguageList()) {
      const auto name = LookupTableString(entry.language, named.name_id);
      ASSERT_TRUE(name.has_value()) << named.name_id;
      names.insert(*name);
    }
    EXPECT_EQ(names.size(), LanguageList().size());
  }
  CUIStrings german;
  german.Load(1031);
  EXPECT_EQ(german.Get(130), "Helfen Sie uns, Orvo Installer zu verbessern");
}

TEST(LanguagesTest, TheStartPositionFollowsTheUsersLanguage) {
  const struct {
    std::uint16_t user;
    int position;
    std::uint16_t language;
  } cases[] = {
      {1033, 5, 1033},  {1031, 8, 1031},  {1041, 12, 1041}, {1049, 18, 1049}, {1028, 0, 1028},
      {1029, 2, 1029},  {1053, 20, 1053}, {1043, 4, 19},    {2067, 4, 19},    // Dutch by its primary language
      {2055, 5, 1033},  // German (Switzerland): the list holds 1031 exactly, so English
      {3081, 5, 1033},  {1050, 5, 1033},  {0, 5, 1033},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartLanguagePosition(c.user), c.position) << c.user;
    EXPECT_EQ(StartLanguage(c.user), c.language) << c.user;
  }
  EXPECT_EQ(LanguageAtPosition(-1), 1033);
  EXPECT_EQ(LanguageAtPosition(23), 1033);
  EXPECT_EQ(LanguageAtPosition(22), 1055);
  EXPECT_TRUE(DropsBoldLinks(1041));
  EXPECT_FALSE(DropsBoldLinks(1042));
}

TEST(LanguagesTest, TheEditionPicksTheCarouselTextsAndACopyOfTheCacheStaysAsItWas) {
  UIStringsVersion& version = Version();
  version.Load(kLanguageEnglishUs);
  const struct {
    int type;
    int title;
  } cases[] = {{1, 228}, {2, 230}, {3, 232}, {0, 226}, {7, 226}};
  for (const auto& c : cases) {
    EXPECT_EQ(version.CarouselTitle(c.type), GetString(c.title)) << c.type;
    EXPECT_EQ(version.CarouselSubtitle(c.type), GetString(c.title + 1)) << c.type;
  }
  EXPECT_EQ(version.CarouselTitle(0), "Orvo Suite Free Edition");
  EXPECT_EQ(version.CarouselSlides(), 4);

  const std::unique_ptr<CUIStrings> copy = version.CopyCache();
  LoadStrings(1036);
  EXPECT_EQ(GetString(142), "Fermer");
  EXPECT_EQ(copy->Get(142), "Close");
  EXPECT_EQ(copy->Language(), kLanguageEnglishUs);
  version.Reload();
  EXPECT_EQ(CurrentStringsLanguage(), 1036);
  LoadStrings(kLanguageEnglishUs);
}

}  // namespace
}  // namespace orvo::strings
