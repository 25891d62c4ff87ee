// Desktop, start-menu and internet shortcuts, written on a temporary system root and read back as text.
#include "system/shortcuts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/log_capture.h"
#include "support/test_root.h"
#include "system/folders.h"

namespace orvo::sys {
namespace {

namespace stdfs = std::filesystem;

// Windows paths of the public desktop and of the common start-menu programs folder, which the test
// root maps to Linux folders.
constexpr char kDesktop[] = "C:\\Users\\Public\\Desktop";
constexpr char kPrograms[] = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
// Logged at debug level when a start-menu link stores an id.
constexpr char kSuccessLine[] = "Set AppUserModelID of StartMenu successfully!";

// A shortcut file by its Windows path.
std::string ReadText(const std::string& path) { return platform::fs::ReadFile(path).value_or("(missing)"); }

// Entries come in directory iteration order, unsorted, so the tests compare only one-name or empty
// results.
std::vector<std::string> Names(const stdfs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// The entry's keys and raw values. Fails the test on a line that is neither the one group header nor a key,
// and on a key given twice: either would mean a value broke out of its line.
std::map<std::string, std::string> EntryKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line;
  int headers = 0;
  // A line without "=" is reported and then skipped, so the remaining lines are still checked.
  while (std::getline(lines, line)) {
    if (line == "[Desktop Entry]") {
      ++headers;
      continue;
    }
    const std::size_t equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << line;
    if (equals == std::string::npos) continue;
    // emplace reports false for a key already present, which is how a repeated key fails the test.
    EXPECT_TRUE(keys.emplace(line.substr(0, equals), line.substr(equals + 1)).second) << line;
  }
  EXPECT_EQ(headers, 1);
  return keys;
}

// Names are matched exactly and case-sensitively, so a trailing blank, lower case or leading text
// give 0. "Orvo Bench 5" shares the id of "Orvo Bench", while "Orvo Video 2" gets nothing, so the
// Video entry is an exact name.
TEST(ShortcutDescriptionTest, ExactNamesAndTwoPrefixEntries) {
  struct Case {
    const char* link_name;
    int id;
  };
  const Case cases[] = {
      {"Orvo Start", 329},         {"Orvo Video", 330},           {"Orvo Showcase", 344},
      {"Orvo Bench", 378},         {"Orvo Bench 5", 378},         {"Orvo USB Copy Plus", 379},
      {"Orvo Video 2", 0},         {"orvo start", 0},             {"Orvo Start ", 0},
      {"My Orvo Bench", 0},        {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortcutDescriptionId(c.link_name), c.id) << c.link_name;
}

TEST(DesktopShortcutTest, WritesADesktopEntryAtTheLinksWindowsPath) {
  test::TestRoot root;
  const std::string folder = "C:\\Program Files (x86)\\Orvo\\Video";
  const std::string path =
      CreateDesktopShortcut(folder, "Orvo Video", folder + "\\OrvoVideo.exe", "Edit your videos.");
  // The link lives on the public desktop under the given name plus ".lnk".
  ASSERT_EQ(path, std::string(kDesktop) + "\\Orvo Video.lnk");
  const std::string linux_folder = root.Linux(folder).string();
  // Exec holds the target's Linux path in quotes, Path holds the Linux form of the folder, and
  // Comment holds the description.
  EXPECT_EQ(ReadText(path), "[Desktop Entry]\nType=Application\nName=Orvo Video\n"
                                        "Exec=\"" + linux_folder + "/OrvoVideo.exe\"\n"
                                        "Path=" + linux_folder + "\nComment=Edit your videos.\n");

  // No description, no Comment key.
  const std::string bare = CreateDesktopShortcut(folder, "Helper", folder + "\\Helper.exe", "");
  ASSERT_FALSE(bare.empty());
  EXPECT_EQ(EntryKeys(ReadText(bare)).count("Comment"), 0u);
}

TEST(DesktopShortcutTest, ReplacesAnExistingLinkAndLeavesNothingBeside) {
  test::TestRoot root;
  const std::string link = std::string(kDesktop) + "\\Orvo Photo.lnk";
  root.WriteFile(link, "old link");
  // The old link is made read-only; it is still replaced.
  stdfs::permissions(root.Linux(link), stdfs::perms::owner_read);
  ASSERT_EQ(CreateDesktopShortcut("C:\\Orvo", "Orvo Photo", "C:\\Orvo\\Photo.exe", ""), link);
  EXPECT_EQ(EntryKeys(ReadText(link))["Name"], "Orvo Photo");
  // Only the final link is left, with no temporary file beside it.
  EXPECT_EQ(Names(root.Linux(kDesktop)), std::vector<std::string>{"Orvo Photo.lnk"});
}

TEST(ShellLinkTest, NoPathWithoutAFolderOrWhenTheLinkCannotBeWritten) {
  test::TestRoot root;
  // An empty folder, or one that does not exist, gives an empty path, and the missing folder is
  // not created.
  EXPECT_EQ(CreateShellLink("", "Orvo Video", "C:\\Orvo\\Video.exe", "C:\\Orvo", "", "", ""), "");
  EXPECT_EQ(CreateShellLink("C:\\Missing", "Orvo Video", "C:\\Orvo\\Video.exe", "C:\\Orvo", "", "", ""), "");
  EXPECT_FALSE(stdfs::exists(root.Linux("C:\\Missing")));
}

// The id goes into both X-Orvo-AppUserModelID and StartupWMClass, and the success line is logged
// exactly when an id is given. An activator is stored only together with an id and only when it is
// a braced GUID text, which is stored in upper case.
TEST(StartMenuShortcutTest, CarriesTheIdAndActivatorItWasGiven) {
  struct Case {
    const char* sub_folder;
    const char* id;
    const char* activator;
    const char* stored_activator;  // empty: none in the link
    bool logged;
  };
  const Case cases[] = {
      {"", "", "", "", false},
      {"Orvo\\Video Tools", "Orvo.Video", "{0b7e8c5a-1f2d-4e3c-9a8b-7c6d5e4f3a2b}",
       "{0B7E8C5A-1F2D-4E3C-9A8B-7C6D5E4F3A2B}", true},
      {"Orvo", "Orvo.Video", "", "", true},                // the id alone is kept too
      {"", "", "{0B7E8C5A-1F2D-4E3C-9A8B-7C6D5E4F3A2B}", "", false},  // no id: the activator is not used
      {"", "Orvo.Video", "0B7E8C5A-1F2D-4E3C-9A8B-7C6D5E4F3A2B", "", true},  // not a GUID text
  };
  for (const Case& c : cases) {
    // A fresh root for each case, so links from earlier cases are not seen.
    test::TestRoot root;
    log::ScopedCapture capture;
    const std::string sub = c.sub_folder;
    SCOPED_TRACE(sub + " / " + c.id + " / " + c.activator);
    ASSERT_TRUE(CreateStartMenuShortcut("C:\\Orvo", "Orvo Video", "C:\\Orvo\\Video.exe", sub, "", c.id, c.activator));
    const std::string folder = sub.empty() ? kPrograms : std::string(kPrograms) + "\\" + sub;
    auto keys = EntryKeys(ReadText(folder + "\\Orvo Video.lnk"));
    EXPECT_EQ(keys["Name"], "Orvo Video");
    // operator[] below inserts an empty value for a missing key, so presence is checked here with
    // count first.
    EXPECT_EQ(keys.count("X-Orvo-AppUserModelID"), *c.id == '\0' ? 0u : 1u);
    EXPECT_EQ(keys["X-Orvo-AppUserModelID"], c.id);
    EXPECT_EQ(keys["StartupWMClass"], c.id);
    EXPECT_EQ(keys["X-Orvo-ToastActivatorCLSID"], c.stored_activator);
    EXPECT_EQ(capture.Contains(log::Level::kDebug, kSuccessLine), c.logged);
    // The link was made in the temporary folder and is gone from there.
    EXPECT_FALSE(stdfs::exists(root.Linux(StartMenuWorkFolder() + "\\Orvo Video.lnk")));
  }
}

TEST(StartMenuShortcutTest, FailsWhenTheSubFolderCannotBeMade) {
  test::TestRoot root;
  // A file where the first part of the sub-folder belongs makes the folder impossible to create.
  root.WriteFile(std::string(kPrograms) + "\\Orvo", "a file in the way");
  EXPECT_FALSE(CreateStartMenuShortcut("C:\\Orvo", "Orvo Video", "C:\\Orvo\\Video.exe", "Orvo\\Tools", "", "", ""));
  // The failure leaves nothing behind in the work folder.
  EXPECT_TRUE(Names(root.Linux(StartMenuWorkFolder())).empty());
}

// Line breaks and other control characters in the name, target, description and id are escaped, so
// the entry keeps exactly seven keys: Type, Name, Exec, Path, Comment, StartupWMClass and the id
// key.
TEST(ShellLinkTest, HostileTextsCannotAddKeys) {
  test::TestRoot root;
  const std::string path = CreateShellLink(kDesktop, "Orvo\nTerminal=true", "Z:\\opt\\a \"b\" $HOME `x` 50%\nc.exe",
                                           "C:\\Orvo", " Line\nExec=/bin/evil\r\n[Desktop Entry]\tX=1\\n",
                                           "Orvo.Video\nHidden=true", "");
  ASSERT_FALSE(path.empty());
  auto keys = EntryKeys(ReadText(path));
  EXPECT_EQ(keys.size(), 7u);
  EXPECT_EQ(keys["Name"], "Orvo\\nTerminal=true");
  // Quoted for the command line, then escaped as a string value.
  EXPECT_EQ(keys["Exec"], "\"/opt/a \\\\\"b\\\\\" \\\\$HOME \\\\`x\\\\` 50%%\\nc.exe\"");
  // A leading space is kept as "\s", which a reader does not trim.
  EXPECT_EQ(keys["Comment"], "\\sLine\\nExec=/bin/evil\\r\\n[Desktop Entry]\\tX=1\\\\n");
  EXPECT_EQ(keys["StartupWMClass"], "Orvo.Video\\nHidden=true");
  EXPECT_EQ(keys["X-Orvo-AppUserModelID"], "Orvo.Video\\nHidden=true");
}

TEST(InternetShortcutTest, GuessesAMissingSchemeAndReplacesTheFile) {
  test::TestRoot root;
  const std::string icon = "C:\\Program Files (x86)\\Orvo\\Video\\video.ico";
  struct Case {
    const char* url;
    const char* stored;
  };
  const Case cases[] = {
      {"www.orvo.example/video", "http://www.orvo.example/video"},
      {"https://www.orvo.example/", "https://www.orvo.example/"},
      {"mailto:help@orvo.example", "mailto:help@orvo.example"},
      {"localhost:8080/start", "http://localhost:8080/start"},
      {"orvo.example/a\r\nIconFile=evil", "http://orvo.example/a%0D%0AIconFile=evil"},
  };
  const std::string file = std::string(kDesktop) + "\\Orvo Help.url";
  // The same file is written again by every case, and each time it is fully replaced.
  for (const Case& c : cases) {
    ASSERT_TRUE(CreateInternetShortcut("Orvo Help", c.url, icon)) << c.url;
    EXPECT_EQ(ReadText(file), "[InternetShortcut]\r\nURL=" + std::string(c.stored) + "\r\nIconFile=" + icon +
                                  "\r\nIconIndex=0\r\n");
  }
  // An icon no Windows path can name is left out; the shortcut is still made.
  ASSERT_TRUE(CreateInternetShortcut("Orvo Help", "orvo.example", "C:\\x\nIconIndex=9"));
  EXPECT_EQ(ReadText(file), "[InternetShortcut]\r\nURL=http://orvo.example\r\n");
  EXPECT_EQ(Names(root.Linux(kDesktop)), std::vector<std::string>{"Orvo Help.url"});
}

TEST(InternetShortcutTest, FailuresAreLoggedAndReported) {
  test::TestRoot root;
  log::ScopedCapture capture;
  // An empty URL fails with the SetURL line and leaves no file.
  EXPECT_FALSE(CreateInternetShortcut("Orvo Help", "", ""));
  EXPECT_TRUE(capture.Contains(log::Level::kDebug, "Failed to SetURL for internet short cut"));
  EXPECT_FALSE(stdfs::exists(root.Linux(std::string(kDesktop) + "\\Orvo Help.url")));

  // A folder where the file belongs: the save fails and says so.
  stdfs::create_directories(root.Linux(std::string(kDesktop) + "\\Blocked.url\\inside"));
  EXPECT_FALSE(CreateInternetShortcut("Blocked", "orvo.example", ""));
  EXPECT_TRUE(capture.Contains(log::Level::kDebug, "Failed to save internet short cut"));
}

}  // namespace
}  // namespace orvo::sys
