// The string table, the string cache and the lookup of a text by id.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "strings/string_cache.h"

namespace orvo::strings {
namespace {

TEST(StringsTest, CachedEnglishTextsHaveTheProductNameFilled) {
  CUIStrings strings;
  strings.Load(kLanguageEnglishUs);
  EXPECT_EQ(strings.Language(), kLanguageEnglishUs);
  EXPECT_EQ(strings.Get(133), "Install Now");
  EXPECT_EQ(strings.Get(130), "Help us make Orvo Installer better");
  // "[CODE]" is never filled.
  EXPECT_NE(strings.Get(252).find("[CODE]"), std::string::npos);
  // Direct lookups keep their placeholders.
  EXPECT_EQ(LookupTableString(kLanguageEnglishUs, 130), "Help us make [PRODUCTNAME] better");
}

TEST(StringsTest, AnIdOutsideTheCacheOrALanguageWithoutTableIsEmpty) {
  CUIStrings strings;
  strings.Load(kLanguageEnglishUs);
  ASSERT_TRUE(LookupTableString(kLanguageEnglishUs, 103).has_value());  // in the table, not in the cache
  EXPECT_EQ(strings.Get(103), "");
  EXPECT_EQ(strings.Get(99999), "");

  strings.Load(2057);  // English (United Kingdom): no table of its own or of its primary language, and never
                       // the English (United States) text in its place
  EXPECT_EQ(strings.Get(133), "");
  EXPECT_FALSE(LookupTableString(2057, 133).has_value());
}

TEST(StringsTest, TheCachedSetIsInLoadOrderWithoutRepeats) {
  const std::vector<int>& ids = CachedStringIds();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), 131);
  EXPECT_EQ(ids.back(), 380);
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_NE(std::find(ids.begin(), ids.end(), 240), ids.end());  // "226 to 252" expanded
}

TEST(StringsTest, TheProcessWideCacheFollowsTheLastLoad) {
  LoadStrings(kLanguageEnglishUs);
  EXPECT_EQ(CurrentStringsLanguage(), kLanguageEnglishUs);
  EXPECT_EQ(GetString(142), "Close");
}

// Texts outside the cache come from the table of the cache's language, placeholders left for the caller.
TEST(StringsTest, TheDirectLookupGivesTheStoredTextInTheCachesLanguage) {
  LoadStrings(kLanguageEnglishUs);
  EXPECT_EQ(DirectString(147), "Downloading [PRODUCTNAME]");
  EXPECT_EQ(DirectString(221), "There was a problem installing [PRODUCTNAME].");
  EXPECT_EQ(DirectString(1), "");
  LoadStrings(2057);
  EXPECT_EQ(DirectString(147), "") << "a language without a table has no texts, not English ones";
  LoadStrings(kLanguageEnglishUs);
}

// Text() is how the program asks: cached ids come with "[PRODUCTNAME]" filled, others as the table stores
// them; ProductNamed() names the product in the stored text, never "Orvo Installer".
TEST(StringsTest, TextAndProductNamedTakeEachIdFromTheRightPlace) {
  LoadStrings(kLanguageEnglishUs);
  EXPECT_EQ(Text(130), "Help us make Orvo Installer better");  // cached
  EXPECT_EQ(Text(147), "Downloading [PRODUCTNAME]");  // outside the cache: as stored
  EXPECT_EQ(Text(99999), "");
  EXPECT_EQ(Text(221), "There was a problem installing Orvo Installer.");
  EXPECT_EQ(ProductNamed(221, "Orvo Notes"), "There was a problem installing Orvo Notes.");
  EXPECT_EQ(ProductNamed(147, "Orvo Notes"), "Downloading Orvo Notes");
  LoadStrings(2057);
  EXPECT_EQ(Text(130), "");
  EXPECT_EQ(ProductNamed(221, "Orvo Notes"), "");
  LoadStartStrings(1031);  // a chosen language stays
  EXPECT_EQ(CurrentStringsLanguage(), 2057);
  LoadStrings(kLanguageEnglishUs);
}

}  // namespace
}  // namespace orvo::strings
