/*
 * Checks how a command line becomes RunOptions, how a tagged object read from the clipboard fills
 * the start information, and what ConsoleAnswer prints. Parse puts a program path ahead of the
 * test's arguments, as on a real command line, and hands back the options that ParseArguments
 * filled. FakeClipboard serves fixed text and records whether Empty was called, so the tests can
 * see when the clipboard is cleared.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvo::app {
namespace {

using flow::RunOptions;

// The excluded names that ParseArguments collects are copied out only when the caller asks for
// them, so most tests pass nothing.
RunOptions Parse(const std::vector<std::string>& arguments, std::vector<std::string>* excluded = nullptr) {
  std::vector<std::string> command_line{"C:\\Downloads\\OrvoInstaller.exe"};
  for (const auto& argument : arguments) command_line.push_back(argument);
  RunOptions options;
  std::vector<std::string> names;
  ParseArguments(command_line, options, names);
  if (excluded != nullptr) *excluded = names;
  return options;
}

// With only the program path, self-update, the mutex check and the extension are on, every mode
// flag is off, and no product is named.
TEST(RunOptions, NoArgumentsGiveTheDefaults) {
  const RunOptions options = Parse({});
  EXPECT_EQ(options.installId, "uqe9137");
  EXPECT_TRUE(options.selfUpdate);
  EXPECT_TRUE(options.mutexCheck);
  EXPECT_TRUE(options.useExtension);
  EXPECT_FALSE(options.silent || options.daemon || options.uninstall || options.acceptEula);
  EXPECT_TRUE(options.product.empty());
}

TEST(RunOptions, OptionsMatchWithoutRegardToCaseOrPrefix) {
  // "INSTALL" with no slash and in capitals still matches the install option and takes the next
  // argument as the product.
  const RunOptions a = Parse({"INSTALL", "Orvo Photo", "/SILENT"});
  EXPECT_EQ(a.product, "Orvo Photo");
  EXPECT_FALSE(a.uninstall);
  EXPECT_TRUE(a.silent);
  // Double dashes, a single dash and mixed case are all accepted as prefixes.
  const RunOptions b = Parse({"--installid", "orvo365_x", "-NoExt", "--nomutexcheck"});
  EXPECT_EQ(b.installId, "orvo365_x");
  EXPECT_FALSE(b.useExtension);
  EXPECT_FALSE(b.mutexCheck);
  const RunOptions c = Parse({"silently", "/unknown", "x"});  // no partial matches; unknown ones are ignored
  EXPECT_FALSE(c.silent);
}

// "/silent" is taken as the path and so is never applied, but the scan goes on after it, so
// "/noext" still takes effect.
TEST(RunOptions, AValueIsTakenWhateverItLooksLike) {
  const RunOptions options = Parse({"/installpath", "/silent", "/noext"});
  EXPECT_EQ(options.installPath, "/silent");
  EXPECT_FALSE(options.silent);
  EXPECT_FALSE(options.useExtension);
}

// An option that needs a value and comes last stops the scan, and options before it keep their
// effect. "/daemon" alone still sets its flags, with the host window left at kNoWindow, so its
// value is optional.
TEST(RunOptions, AMissingValueEndsTheScan) {
  const RunOptions path = Parse({"/noext", "/installpath"});
  EXPECT_TRUE(path.installPath.empty());
  EXPECT_FALSE(path.useExtension);

  const RunOptions uninstall = Parse({"/silent", "/uninstall"});
  EXPECT_FALSE(uninstall.uninstall);  // a value option without its value does nothing
  EXPECT_TRUE(uninstall.silent);

  const RunOptions daemon = Parse({"/daemon"});
  EXPECT_TRUE(daemon.silent);
  EXPECT_TRUE(daemon.daemon);
  EXPECT_EQ(daemon.hostWindow, platform::kNoWindow);
  EXPECT_FALSE(daemon.selfUpdate);
  EXPECT_TRUE(daemon.acceptEula);
}

// The handle is read as in strtoul: leading spaces are skipped and digits are read up to the first
// non-digit ("77abc" gives 77). No digits, a minus sign, an empty text or an overflow all give 0.
// The daemon flags are set in every case.
TEST(RunOptions, DaemonReadsTheHandleAsADecimalNumber) {
  struct Case {
    const char* text;
    platform::WindowHandle handle;
  };
  for (const Case& c : {Case{"132456", 132456}, Case{"  42", 42}, Case{"77abc", 77}, Case{"abc", 0},
                        Case{"-5", 0}, Case{"", 0}, Case{"99999999999999999999999", 0}}) {
    const RunOptions options = Parse({"/daemon", c.text});
    EXPECT_EQ(options.hostWindow, c.handle) << c.text;
    EXPECT_TRUE(options.daemon && options.silent && options.acceptEula) << c.text;
    EXPECT_FALSE(options.selfUpdate) << c.text;
  }
}

// The later "/install" replaces the product and clears uninstall, but the self-update that
// "/uninstall" turned off stays off.
TEST(RunOptions, UninstallThenInstallKeepsSelfUpdateOff) {
  const RunOptions options = Parse({"/uninstall", "Orvo A", "/install", "Orvo B"});
  EXPECT_FALSE(options.uninstall);
  EXPECT_EQ(options.product, "Orvo B");
  EXPECT_FALSE(options.selfUpdate);
}

TEST(RunOptions, SilentAcceptsTheLicenceAndSkipsSelfUpdate) {
  const RunOptions options = Parse({"/silent"});
  EXPECT_TRUE(options.acceptEula);
  EXPECT_FALSE(options.selfUpdate);
  EXPECT_FALSE(Parse({"/uninstall", "x"}).selfUpdate);
  // Accepting the licence by itself leaves self-update on.
  EXPECT_TRUE(Parse({"/accepteula"}).selfUpdate);
}

TEST(RunOptions, FlagsOfTheTable) {
  const RunOptions options =
      Parse({"/accepteula", "/autoupdate", "/apptracking", "/nodesktopshortcut", "/noselfupdate"});
  EXPECT_TRUE(options.acceptEula && options.autoUpdate && options.appTracking && options.noDesktopShortcut);
  EXPECT_FALSE(options.selfUpdate);
}

// Each value is split at commas. Empty pieces are dropped, the rest are lowercased, and "orvo" is
// put in front when missing: "Foo" gives "orvofoo", "ORVOBaz" gives "orvobaz", and "x" gives
// "orvox".
TEST(RunOptions, ExcludedAppsAreNormalised) {
  std::vector<std::string> excluded;
  Parse({"/excludeapp", "Foo,orvoBar", "/excludeapp", "", "/excludeapp", "ORVOBaz,,x"}, &excluded);
  EXPECT_EQ(excluded, (std::vector<std::string>{"orvofoo", "orvobar", "orvobaz", "orvox"}));
}

class FakeClipboard : public platform::Clipboard {
 public:
  // Empty always reports success, so the code under test never sees a failed clear.
  explicit FakeClipboard(std::optional<std::string> text) : text_(std::move(text)) {}
  std::optional<std::string> ReadText() override { return text_; }
  bool Empty() override {
    emptied_ = true;
    return true;
  }
  bool emptied_ = false;

 private:
  std::optional<std::string> text_;
};

TEST(StartInfo, TaggedObjectFillsTheStartInformationAndEmptiesTheClipboard) {
  FakeClipboard clipboard(R"({"howtoTag": "5F2EC3F8-5366-38E5-ECF4-74CD82746943", "appName": "Orvo Photo",
                              "usecaseId": "42", "startApp": "photo.exe"})");
  RunOptions options;
  ReadStartInfo(clipboard, options);
  EXPECT_EQ(options.howToAppName, "Orvo Photo");
  EXPECT_EQ(options.howToUseCaseId, "42");
  EXPECT_EQ(options.howToStartApp, "photo.exe");
  EXPECT_TRUE(clipboard.emptied_);
}

TEST(StartInfo, MembersOfOtherTypesAreIgnoredButTheTagStillEmpties) {
  FakeClipboard clipboard(R"({"howtoTag": "5F2EC3F8-5366-38E5-ECF4-74CD82746943", "appName": 7})");
  RunOptions options;
  ReadStartInfo(clipboard, options);
  EXPECT_TRUE(options.howToAppName.empty());
  EXPECT_TRUE(clipboard.emptied_);
}

// No text, non-JSON text, an array, a tag in other letter case and a non-string tag are each
// ignored. This shows that the tag must match exactly, case included, before anything is read or
// cleared.
TEST(StartInfo, AnythingElseLeavesTheClipboardAlone) {
  for (std::optional<std::string> text :
       {std::optional<std::string>{}, std::optional<std::string>{"not json"}, std::optional<std::string>{"[1]"},
        std::optional<std::string>{R"({"howtoTag": "5f2ec3f8-5366-38e5-ecf4-74cd82746943", "appName": "x"})"},
        std::optional<std::string>{R"({"howtoTag": 5, "appName": "x"})"}}) {
    FakeClipboard clipboard(text);
    RunOptions options;
    ReadStartInfo(clipboard, options);
    EXPECT_TRUE(options.howToAppName.empty());
    EXPECT_FALSE(clipboard.emptied_) << text.value_or("(none)");
  }
}

// Any argument other than version or help gives empty text, meaning there is no console answer and
// the normal start goes on.
TEST(ConsoleAnswer, VersionAndHelp) {
  EXPECT_EQ(ConsoleAnswer({"OrvoInstaller.exe", "--version"}), "2.0.1.46\n");
  EXPECT_NE(ConsoleAnswer({"OrvoInstaller.exe", "--help"}).find("/uninstall <product>"), std::string::npos);
  EXPECT_TRUE(ConsoleAnswer({"OrvoInstaller.exe", "/silent"}).empty());
}

}  // namespace
}  // namespace orvo::app
