// The deploy worker's rules as tables: the new location, the unpack folder and top name, the fresh folder
// beside an old one that stays, and which shortcuts an item makes.
#include "deploy/package_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "deploy/package_shortcuts.h"
#include "support/test_root.h"

namespace orvo::deploy {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr const char* kSuite = R"(C:\Program Files (x86)\Orvo\Suite)";
constexpr const char* kCommon = R"(C:\Program Files (x86)\Common Files\Orvo)";

TEST(PackageLayoutTest, NewLocationComesFromTheCommonBaseTheItemsFolderOrTheProductsName) {
  struct Case {
    std::string common_base, install_folder, name, location;
  };
  const std::vector<Case> cases = {
      {"", "", "Orvo Photo", std::string(kSuite) + "\\Orvo Photo"},
      {"", "Apps\\Photo", "Orvo Photo", std::string(kSuite) + "\\Apps\\Photo"},
      {kCommon, "%common%\\Ignored", "Orvo Photo", std::string(kCommon) + "\\Orvo Photo"},
      // What would leave the folder it is joined to names no location.
      {"", "..\\..\\Windows", "Orvo Photo", ""},
      {"", "Apps\\..\\..", "Orvo Photo", ""},
      {"", "C:\\Windows", "Orvo Photo", ""},
      {"", "\\Windows", "Orvo Photo", ""},
      {"", "", "..", ""},
      {"", "", "", ""},
      {kCommon, "Apps", "..\\x", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NewInstallLocation(kSuite, c.common_base, c.install_folder, c.name), c.location)
        << c.install_folder << " / " << c.name;
  }
}

TEST(PackageLayoutTest, UnpackFolderAndTopNameFollowTheTopLevel) {
  struct Case {
    const char* what;
    std::string location;
    std::vector<std::string> top_list;
    bool multi_actions;
    std::string folder;
    std::vector<std::string> unpack_top_list;
    std::string top_name;
  };
  const std::string photo = std::string(kSuite) + "\\Orvo Photo";
  const std::vector<Case> cases = {
      {"one folder, one product: renamed into the location", photo + "\\", {"Top\\"}, false, kSuite, {"Orvo Photo"},
       "Orvo Photo"},
      {"one folder, several packages: below the location", photo, {"Top\\"}, true, photo, {"Top\\"}, "Top"},
      {"several entries: in the location", photo, {"a.txt", "bin\\"}, false, photo, {"a.txt", "bin\\"}, "a.txt"},
      {"listed only by seven-zip: a folder without backslash counts as an entry", photo, {"Top"}, false, photo,
       {"Top"}, "Top"},
      {"nothing listed, one product", photo, {}, false, kSuite, {"Orvo Photo"}, "Orvo Photo"},
      {"nothing listed, several packages", photo, {}, true, photo, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UnzipTarget target = ChooseUnzipTarget(c.location, c.top_list, IsMultiFolder(c.top_list), c.multi_actions);
    EXPECT_EQ(target.folder, c.folder);
    EXPECT_EQ(target.top_list, c.unpack_top_list);
    EXPECT_EQ(target.top_name, c.top_name);
  }
}

TEST(PackageLayoutTest, AFreshFolderBesideOneThatStays) {
  const std::string photo = std::string(kSuite) + "\\Orvo Photo";
  UnzipTarget single = ChooseUnzipTarget(photo, {"Top\\"}, false, false);
  MoveAside(single, false, "abcd1234");
  EXPECT_EQ(single.folder, photo);  // inside the old folder, under the new name
  EXPECT_THAT(single.top_list, ElementsAre("Orvo Photo_abcd1234"));
  EXPECT_EQ(single.top_name, "Orvo Photo_abcd1234");

  UnzipTarget several = ChooseUnzipTarget(photo, {"readme.txt", "bin\\"}, true, false);
  MoveAside(several, true, "abcd1234");
  EXPECT_EQ(several.folder, photo + "\\readme.txt_abcd1234");  // named after the first entry
  EXPECT_THAT(several.top_list, ElementsAre("readme.txt", "bin\\"));
}

TEST(PackageLayoutTest, NamesAndPathsThatMayBeDeletedUnder) {
  for (const char* name : {"Photo", "a.txt", "Photo_abcd1234", "..x"}) EXPECT_TRUE(IsSingleName(name)) << name;
  for (const char* name : {"", ".", "..", ". .", "a\\b", "a/b", "C:"}) EXPECT_FALSE(IsSingleName(name)) << name;
  for (const char* path : {"C:\\Orvo\\Photo", "z:/opt/photo", "C:\\Photo..\\x"}) {
    EXPECT_TRUE(IsPlainAbsolutePath(path)) << path;
  }
  for (const char* path : {"", "Photo", "\\Photo", "C:Photo", "C:\\Orvo\\..\\Windows", "C:\\Orvo\\.", "\\\\srv\\s"}) {
    EXPECT_FALSE(IsPlainAbsolutePath(path)) << path;
  }
  EXPECT_TRUE(IsAtOrAbove("c:\\program files (x86)\\orvo\\", kSuite));
  EXPECT_TRUE(IsAtOrAbove(kSuite, kSuite));
  EXPECT_FALSE(IsAtOrAbove(std::string(kSuite) + "\\Photo", kSuite));
  EXPECT_FALSE(IsAtOrAbove("C:\\Program Files (x86)\\Orvo\\Sui", kSuite));
}

// Which desktop and start-menu links an item makes, by the item's and the run's options.
TEST(PackageShortcutsTest, DesktopLinksFollowTheOptionPositionsAndTheRun) {
  test::TestRoot root;
  const std::string folder = std::string(kSuite) + "\\Orvo Photo";
  root.WriteFile(folder + "\\Top\\a.exe", "a");
  root.WriteFile(folder + "\\Top\\b.exe", "b");
  root.WriteFile(folder + "\\Other\\c.exe", "c");
  plan::InstallData data;
  data.Shortcuts = {{"A", "a.exe"}, {"B", "b.exe"}, {"C", "c.exe"}, {"D", "missing.exe"}};
  struct Case {
    const char* what;
    bool item_asks;
    std::vector<std::string> options;
    bool run_asks, run_forbids, start_menu;
    std::vector<std::string> desktop, start;
  };
  const std::vector<Case> cases = {
      {"\"yes\": one link per entry whose target is there", true, {}, false, false, false, {"A", "B", "C"}, {}},
      {"options yes,no: the first and the third", true, {"yes", "no"}, false, false, false, {"A", "C"}, {}},
      {"an option other than yes counts as no", true, {"no", "Yes", "yes"}, false, false, false, {"C"}, {}},
      {"the run asks for desktop shortcuts", false, {}, true, false, false, {"A", "B", "C"}, {}},
      {"the run forbids them", true, {}, true, true, true, {}, {"A", "B", "C"}},
      {"start menu only", false, {"no"}, false, false, true, {}, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data.CreateShortcut = c.item_asks;
    data.ShortcutOptions = c.options;
    data.StartMenu = c.start_menu;
    DeployOptions options;
    options.createDesktopShortcuts = c.run_asks;
    options.noDesktopShortcut = c.run_forbids;
    std::vector<std::string> desktop, start;
    for (const ShortcutToMake& link : ShortcutsToMake(data, folder, {"Top\\", "Other\\"}, options)) {
      (link.place == ShortcutPlace::kDesktop ? desktop : start).push_back(link.name);
      EXPECT_EQ(link.target, platform::JoinPath(link.working_folder, data.Shortcuts.at(link.name)));
    }
    EXPECT_THAT(desktop, ElementsAreArray(c.desktop));
    EXPECT_THAT(start, ElementsAreArray(c.start));
  }
}

TEST(PackageShortcutsTest, InternetShortcutsTakeTheirIconFromTheUnpackedFolders) {
  test::TestRoot root;
  const std::string folder = std::string(kSuite) + "\\Orvo Photo";
  root.WriteFile(folder + "\\Top\\res\\web.ico", "icon");
  plan::InstallData data;
  data.HasUrlShortcuts = true;
  data.UrlShortcuts = {"Web,https://orvo.example,res\\web.ico", "Help,help.orvo.example", "Other,x,gone.ico",
                       "no address"};
  const auto shortcuts = InternetShortcutsToMake(data, folder, {"Top\\"});
  ASSERT_EQ(shortcuts.size(), 3u);
  EXPECT_EQ(shortcuts[0].icon, folder + "\\Top\\res\\web.ico");
  EXPECT_EQ(shortcuts[1].url, "help.orvo.example");
  EXPECT_EQ(shortcuts[1].icon, "");
  EXPECT_EQ(shortcuts[2].icon, "gone.ico");
  data.HasUrlShortcuts = false;
  EXPECT_TRUE(InternetShortcutsToMake(data, folder, {"Top\\"}).empty());
}

}  // namespace
}  // namespace orvo::deploy
