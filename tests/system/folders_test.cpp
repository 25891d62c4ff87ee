// The folder macros of install folders and the installer's fixed folders.
#include "system/folders.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "support/test_root.h"

namespace orvo::sys {
namespace {

// The table shows that a macro is recognised only in its exact lower-case spelling and only at the
// very start of the value. A recognised macro yields just the base folder and drops anything after
// it, so "%common%\Ignored\Rest" and "%orvocommon%Tools" give the same folder as the bare macro.
// An upper-case macro, a macro later in the value, an unclosed one, a plain folder or an empty
// value all give an empty string and log nothing.
TEST(FolderMacroTest, ReplacesTheWholeValueAndLogsTheReplacement) {
  test::TestRoot root;
  struct Case {
    std::string install_folder;
    std::string base;
    std::string line;  // empty: nothing logged
  };
  const Case cases[] = {
      {"%common%", "C:\\Program Files (x86)\\Common Files\\Orvo",
       "install to common installed path: C:\\Program Files (x86)\\Common Files\\Orvo"},
      {"%common%\\Ignored\\Rest", "C:\\Program Files (x86)\\Common Files\\Orvo",
       "install to common installed path: C:\\Program Files (x86)\\Common Files\\Orvo"},
      {"%orvocommon%", "C:\\Program Files (x86)\\Orvo", "install to orvo common installed path: C:\\Program Files (x86)\\Orvo"},
      {"%orvocommon%Tools", "C:\\Program Files (x86)\\Orvo",
       "install to orvo common installed path: C:\\Program Files (x86)\\Orvo"},
      {"%COMMON%", "", ""},
      {"%OrvoCommon%", "", ""},
      {"Tools\\%common%", "", ""},
      {"%common", "", ""},
      {"Tools", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so the count of exactly one entry checked below counts only
    // this expansion's lines.
    log::ScopedCapture capture;
    EXPECT_EQ(ExpandFolderMacro(c.install_folder), c.base) << c.install_folder;
    if (c.line.empty()) {
      EXPECT_TRUE(capture.Entries().empty()) << c.install_folder;
    } else {
      EXPECT_TRUE(capture.Contains(log::Level::kDebug, c.line)) << c.install_folder;
      // A recognised macro logs its replacement exactly once, at debug level.
      EXPECT_EQ(capture.Entries().size(), 1u) << c.install_folder;
    }
  }
}

TEST(FolderMacroTest, On32BitWindowsTheFoldersHaveNoX86Suffix) {
  // The root reports a 32-bit system, so all three folders lose the " (x86)" part of the program
  // files folder that the default root gives them.
  test::TestRoot root(R"({"windows64": false})");
  EXPECT_FALSE(IsWindows64());
  EXPECT_EQ(ExpandFolderMacro("%common%"), "C:\\Program Files\\Common Files\\Orvo");
  EXPECT_EQ(ExpandFolderMacro("%orvocommon%"), "C:\\Program Files\\Orvo");
  EXPECT_EQ(InstallerProgramFolder(), "C:\\Program Files\\Orvo\\OrvoInstaller");
}

TEST(FixedFoldersTest, AreBuiltFromTheKnownFolders) {
  test::TestRoot root;
  // The temporary folder is built from the fake drive's user name rather than written out, so it
  // follows whatever user the root sets up.
  const std::string temp = "C:\\Users\\" + root.Platform().drive.UserName() + "\\AppData\\Local\\Temp";
  EXPECT_TRUE(IsWindows64());
  EXPECT_EQ(InstallerProgramFolder(), "C:\\Program Files (x86)\\Orvo\\OrvoInstaller");
  // The run scratch folder puts the given name before "temp" and the version scratch folder puts
  // it after; two names are tried to show the name is inserted as given.
  EXPECT_EQ(RunScratchFolder("uqe9137"), temp + "\\OrvoInstaller\\uqe9137\\temp");
  EXPECT_EQ(VersionScratchFolder("uqe9137"), temp + "\\OrvoInstaller\\temp\\uqe9137");
  EXPECT_EQ(RunScratchFolder("vl42"), temp + "\\OrvoInstaller\\vl42\\temp");
  EXPECT_EQ(VersionScratchFolder("vl42"), temp + "\\OrvoInstaller\\temp\\vl42");
  // The start-menu work folder is the bare temporary folder, with nothing appended.
  EXPECT_EQ(StartMenuWorkFolder(), temp);
}

}  // namespace
}  // namespace orvo::sys
