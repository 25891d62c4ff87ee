// The suite's own products as zip packages, end to end: the built installer against the local account
// service installs a suite of three zip products (one folder; two packages sharing an uninstall id; a
// "%common%" product) with their package scripts, batch scripts and shortcuts, updates one of them, skips
// what is current, and removes everything again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "deploy/zip_fixtures.h"
#include "e2e/install_fixture.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "script/cipher.h"
#include "support/file_text.h"
#include "support/pe_builder.h"

namespace orvo::test {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

constexpr const char* kSuite = R"(C:\Program Files (x86)\Orvo\Suite)";
constexpr const char* kCommon = R"(C:\Program Files (x86)\Common Files\Orvo\Orvo Common)";
constexpr const char* kUninstallKey = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\)";

std::string ZipBytes(const std::vector<ZipEntry>& entries) {
  TempFolder folder;
  WriteZip(folder.Path() / "package.zip", entries);
  return ReadLinuxFile(folder.Path() / "package.zip");
}

std::string MainFile(std::uint16_t major) {
  PeImageOptions options;
  options.version->file_version = {major, 0, 0, 0};
  return BuildPeImage(options).bytes;
}

// "orvopack.bin": writes value = "1" under HKLM "SOFTWARE\Orvo\<key>" (removed in uninstall mode) and, before
// an uninstall, removes the files given (the product's shortcuts).
std::string PackageScript(const std::string& key, const std::string& value,
                          const std::vector<std::string>& remove_before_uninstall = {}) {
  nlohmann::json script = {{"registry", {{{"path", "HKLM\\SOFTWARE\\Orvo\\" + key}, {"name", value}, {"data", "1"}}}}};
  if (!remove_before_uninstall.empty()) {
    script["beforeuninstall"] = {{{"name", "fileremove"}, {"data", remove_before_uninstall}}};
  }
  return script::AesCipher::ForPackageScripts().Encrypt(script.dump());
}

// "orvopack.bat": notes its arguments in the run record <name>, may say something on standard error, and
// ends with the code.
std::string BatchScript(const std::string& name, int exit_code, const std::string& error_text = "") {
  std::string script = "#!/bin/sh\nmkdir -p \"$ORVO_SYSTEM_ROOT/e2e-runs\"\n"
                       "{ for a in \"$@\"; do printf '%s\\t' \"$a\"; done; printf '\\n'; } >> \"$ORVO_SYSTEM_ROOT/e2e-runs/" +
                       name + "\"\n";
  if (!error_text.empty()) script += "echo '" + error_text + "' >&2\n";
  return script + "exit " + std::to_string(exit_code) + "\n";
}

// Every key and value of the registry store, in the 64-bit view (so redirected keys show where they live).
std::set<std::string> RegistryDump() {
  std::set<std::string> dump;
  platform::Registry& registry = platform::Reg();
  const auto walk = [&](auto&& self, platform::Hive hive, const std::string& path) -> void {
    const std::string shown = (hive == platform::Hive::kLocalMachine ? "HKLM\\" : "HKCU\\") + path;
    dump.insert(shown);
    std::vector<platform::RegValue> values;
    EXPECT_EQ(registry.ListValues(hive, path, values, platform::RegView::kView64), platform::error::kSuccess);
    for (const auto& value : values) {
      dump.insert(shown + " | " + value.name + " = " +
                  (value.type == platform::RegType::kString ? value.text : std::to_string(value.number)));
    }
    std::vector<std::string> keys;
    EXPECT_EQ(registry.ListSubKeys(hive, path, keys, platform::RegView::kView64), platform::error::kSuccess);
    for (const std::string& key : keys) self(self, hive, path.empty() ? key : path + "\\" + key);
  };
  walk(walk, platform::Hive::kLocalMachine, "");
  walk(walk, platform::Hive::kCurrentUser, "");
  return dump;
}

class ZipSuiteEndToEnd : public InstallFixture {
 protected:
  static Component Zip(std::string section, std::vector<std::pair<std::string, std::string>> keys,
                       const std::vector<ZipEntry>& entries) {
    return Component{std::move(section), std::move(keys), ZipBytes(entries)};
  }

  // The "%common%" product (first in the file, removed last), Orvo Photo of one folder at the given major
  // version, and Orvo Studio of two packages.
  static std::vector<Component> Suite(std::uint16_t photo_version = 1) {
    const std::string photo_links = std::string("%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Orvo");
    return {
        Zip("action_common",
            {{"id", "common"}, {"filename", "OrvoCommon.zip"}, {"uninstallid", "Orvo Common"},
             {"displayname", "Orvo Common"}, {"mainfile", "orvo_common.dll"}, {"installfolder", "%common%"}},
            {{"Common/orvo_common.dll", "common"}, {"Common/orvopack.bin", PackageScript("Common", "shared")}}),
        Zip("action_photo",
            {{"id", "photo"}, {"filename", "OrvoPhoto.zip"}, {"uninstallid", "Orvo Photo"},
             {"displayname", "Orvo Photo"}, {"mainfile", "OrvoPhoto.exe"}, {"checkversion", "yes"},
             {"parameter", "/lang=en"}, {"shortcut", "yes"}, {"shortcutnameandpath", "Orvo Photo,OrvoPhoto.exe"},
             {"startmenu", "yes"}, {"startmenufolder", "Orvo"},
             {"urlshortcutnameandpath", "Orvo Photo Online,https://orvo.example/photo,photo.ico"}},
            {{"Photo/OrvoPhoto.exe", MainFile(photo_version)},
             {"Photo/photo.ico", "icon"},
             {"Photo/v" + std::to_string(photo_version) + ".txt", "only in this version"},
             {"Photo/orvopack.bat", BatchScript("photo-orvopack.bat", 0, "photo: warning")},
             {"Photo/orvopack.bin",
              PackageScript("Photo", "v" + std::to_string(photo_version),
                            {"%public%\\Desktop\\Orvo Photo.lnk", "%public%\\Desktop\\Orvo Photo Online.url",
                             photo_links})}}),
        Zip("action_studio",
            {{"id", "studio"}, {"filename", "OrvoStudio.zip"}, {"uninstallid", "Orvo Studio"},
             {"displayname", "Orvo Studio"}, {"mainfile", "OrvoStudio.exe"}, {"checkversion", "yes"}},
            {{"Studio/OrvoStudio.exe", MainFile(1)}, {"Studio/orvopack.bin", PackageScript("Studio", "core")}}),
        Zip("action_studio_fx",
            {{"id", "studiofx"}, {"filename", "OrvoStudioFx.zip"}, {"uninstallid", "Orvo Studio"},
             {"displayname", "Orvo Studio Effects"}, {"mainfile", "fx.dat"}, {"subaction", "yes"}},
            {{"Effects/fx.dat", "fx"},
             {"Effects/orvopack.bat", BatchScript("fx-orvopack.bat", 1)},
             {"Effects/orvopack.bin", PackageScript("Studio", "effects")}}),
    };
  }

  RunResult SilentInstall(std::vector<Component> components) {
    Publish(components);
    ServeConfiguration(components);
    return Run("/silent");
  }

  bool Exists(const std::string& windows_path) const { return stdfs::exists(root_.Linux(windows_path)); }
  static std::string InSuite(const std::string& relative) { return std::string(kSuite) + "\\" + relative; }
  std::optional<std::string> Value(const std::string& key, const std::string& name) const {
    return platform::Reg().ReadString(platform::Hive::kLocalMachine, key, name);
  }
  std::optional<std::string> Entry(const std::string& id, const std::string& name) const {
    return Value(kUninstallKey + id, name);
  }
  std::vector<std::string> Files(const std::string& windows_folder) const {
    return FilesBelow(root_.Linux(windows_folder));
  }
};

TEST_F(ZipSuiteEndToEnd, InstallUpdateSkipAndUninstallAllLeaveTheSystemAsItWas) {
  const std::set<std::string> registry_before = RegistryDump();
  const std::vector<std::string> program_files_before = Files("C:\\Program Files (x86)");

  // ---- the first install
  RunResult result = SilentInstall(Suite());
  ASSERT_EQ(result.exit_code, 0) << result.log;
  EXPECT_EQ(Files(kCommon), (std::vector<std::string>{"orvo_common.dll", "orvopack.bin"}));
  EXPECT_THAT(Files(InSuite("Orvo Photo")), ElementsAre("OrvoPhoto.exe", "orvopack.bat", "orvopack.bin",
                                                        "photo.ico", "v1.txt"));
  EXPECT_THAT(Files(InSuite("Orvo Studio")), ElementsAre("Effects/fx.dat", "Effects/orvopack.bat",
                                                         "Effects/orvopack.bin", "Studio/OrvoStudio.exe",
                                                         "Studio/orvopack.bin"));
  EXPECT_EQ(Value("SOFTWARE\\Orvo\\Photo", "v1"), "1");
  EXPECT_EQ(Value("SOFTWARE\\Orvo\\Studio", "core"), "1");
  EXPECT_EQ(Value("SOFTWARE\\Orvo\\Studio", "effects"), "1");
  EXPECT_EQ(Value("SOFTWARE\\Orvo\\Common", "shared"), "1");
  // Uninstall entries and the product index: the sub-package adds no entry of its own.
  EXPECT_EQ(Entry("Orvo Photo", "DisplayVersion"), "1.0.0.0");
  EXPECT_EQ(Entry("Orvo Photo", "InstallLocation"), InSuite("Orvo Photo"));
  EXPECT_EQ(Entry("Orvo Studio", "DisplayName"), "Orvo Studio");
  EXPECT_EQ(Entry("Orvo Studio", "MultiFolder"), "1");
  EXPECT_EQ(Entry("Orvo Studio", "InstallLocation"), InSuite("Orvo Studio"));
  EXPECT_EQ(Entry("Orvo Common", "InstallLocation"), kCommon);
  EXPECT_EQ(Entry("Orvo Common", "UninstallString"),
            "\"C:\\Program Files (x86)\\Orvo\\OrvoInstaller\\OrvoInstaller.exe\" uninstall \"Orvo Common\"");
  EXPECT_TRUE(Exists("C:\\Program Files (x86)\\Orvo\\OrvoInstaller\\OrvoInstaller.exe"));
  const std::string index = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\orvopack\\0";
  EXPECT_EQ(Value(index, kCommon), "Orvo Common");
  EXPECT_EQ(Value(index, InSuite("Orvo Photo")), "Orvo Photo");
  EXPECT_EQ(Value(index, InSuite("Orvo Studio")), "Orvo Studio");
  // Shortcuts where the links of all users live.
  const std::string link = ReadLinuxFile(root_.Linux("C:\\Users\\Public\\Desktop\\Orvo Photo.lnk"));
  EXPECT_THAT(link, HasSubstr(root_.Linux(InSuite("Orvo Photo\\OrvoPhoto.exe")).string()));
  EXPECT_TRUE(Exists(R"(C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Orvo\Orvo Photo.lnk)"));
  EXPECT_THAT(ReadLinuxFile(root_.Linux("C:\\Users\\Public\\Desktop\\Orvo Photo Online.url")),
              HasSubstr("IconFile=" + InSuite("Orvo Photo\\photo.ico")));
  // Batch scripts: their arguments, the warning in the log, the failing one noted as such.
  EXPECT_THAT(Runs("photo-orvopack.bat"), SizeIs(2));  // again after PATH was extended
  EXPECT_THAT(Runs("photo-orvopack.bat")[0], ElementsAre("install", "ext", "/lang=en"));
  EXPECT_THAT(result.log, HasSubstr("run orvopack error " + InSuite("Orvo Photo\\orvopack.bat")));
  EXPECT_THAT(result.log, HasSubstr("ret: 0, error: photo: warning"));
  EXPECT_THAT(Runs("fx-orvopack.bat"), SizeIs(1));
  EXPECT_EQ(Count(result.log, "Debug install Orvo Studio Effects complete but running bat error\r\n"), 1u);
  EXPECT_EQ(Count(result.log, "Debug UnzipThreadProc Leave"), 4u);

  // ---- a newer Orvo Photo; the rest as it is
  result = SilentInstall(Suite(2));
  ASSERT_EQ(result.exit_code, 0) << result.log;
  EXPECT_THAT(Runs("photo-orvopack.bat"), SizeIs(5));  // the old script in uninstall mode, then the new one
  EXPECT_THAT(Runs("photo-orvopack.bat")[2], ElementsAre("uninstall"));
  EXPECT_FALSE(Value("SOFTWARE\\Orvo\\Photo", "v1")) << "the old script ran in uninstall mode";
  EXPECT_EQ(Value("SOFTWARE\\Orvo\\Photo", "v2"), "1");
  EXPECT_FALSE(Exists(InSuite("Orvo Photo\\v1.txt"))) << "the old folder was replaced";
  EXPECT_TRUE(Exists(InSuite("Orvo Photo\\v2.txt")));
  EXPECT_EQ(Entry("Orvo Photo", "DisplayVersion"), "2.0.0.0");
  EXPECT_TRUE(Exists("C:\\Users\\Public\\Desktop\\Orvo Photo.lnk"));
  // Orvo Studio is current and complete: skipped with (0, 0).
  EXPECT_EQ(Count(result.log, "Debug Current version 1.0.0.0, new version 1.0.0.0"), 1u) << result.log;
  EXPECT_EQ(Count(result.log, "Debug install Orvo Studio success\r\n"), 1u);
  EXPECT_THAT(Runs("fx-orvopack.bat"), SizeIs(3));  // no version check: the effects package again

  // ---- everything removed again, "Orvo Common" last
  result = Run("/uninstall all /silent", TemporaryInstallerCopy());
  EXPECT_EQ(result.exit_code, 0) << result.log;
  const std::size_t photo = result.log.find("UnInstall begin - Orvo Photo"),
                    studio = result.log.find("UnInstall begin - Orvo Studio"),
                    common = result.log.find("UnInstall begin - Orvo Common");
  ASSERT_NE(common, std::string::npos) << result.log;
  EXPECT_LT(photo, common);
  EXPECT_LT(studio, common);
  EXPECT_THAT(Runs("photo-orvopack.bat").back(), ElementsAre("uninstall"));
  EXPECT_EQ(Files("C:\\Program Files (x86)"), program_files_before);
  EXPECT_FALSE(Exists("C:\\Program Files (x86)\\Orvo"));
  EXPECT_THAT(Files("C:\\Users\\Public\\Desktop"), IsEmpty());
  EXPECT_FALSE(Exists(R"(C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Orvo)"));
  // The registry holds what it held before, and the empty keys that the runs keep: the product index,
  // the list of programs and the key the package scripts wrote below. The user's choices of Install Now
  // belong to the suite's settings, not to a product, and stay.
  const std::set<std::string> registry_after = RegistryDump();
  for (const std::string& entry : registry_after) {
    if (registry_before.count(entry) == 0 && entry.find("\\Orvo 10\\Shared | ") == std::string::npos) {
      EXPECT_EQ(entry.find(" | "), std::string::npos) << "a value is left: " << entry;
    }
  }
  for (const std::string& entry : registry_before) EXPECT_EQ(registry_after.count(entry), 1u) << entry;
}

// A host-mode install of the same suite, then removals by id and by an item list that names the folder.
TEST_F(ZipSuiteEndToEnd, HostModeInstallsTheSuiteAndItemListsRemoveProducts) {
  std::vector<Component> components = Suite();
  Publish(components);
  const RunResult result = RunHost(ItemList(components));
  EXPECT_EQ(result.exit_code, 0) << result.errors << result.log;
  std::vector<std::pair<int, std::string>> reports;  // without the progress reports
  for (const auto& report : result.reports) {
    if (report.first != 5) reports.push_back(report);
  }
  std::vector<std::pair<int, std::string>> expected = {{1, ""}};
  for (const char* id : {"common", "photo", "studio", "studiofx"}) {
    for (int status : {4, 6, 8, 10}) expected.emplace_back(status, std::string(R"({"id":")") + id + R"("})");
  }
  expected.emplace_back(2, "");
  EXPECT_EQ(reports, expected) << result.log;
  // An item list names no suite folder: the products go below the default one.
  const std::string orvo = R"(C:\Program Files (x86)\Orvo)";
  EXPECT_TRUE(Exists(orvo + "\\Orvo Photo\\OrvoPhoto.exe"));
  EXPECT_TRUE(Exists(orvo + "\\Orvo Studio\\Effects\\fx.dat"));
  EXPECT_TRUE(Exists(std::string(kCommon) + "\\orvo_common.dll"));

  const std::filesystem::path copy = TemporaryInstallerCopy();
  RunResult removal = Run("/uninstall 'Orvo Photo' /silent", copy);
  EXPECT_EQ(removal.exit_code, 0) << removal.log;
  const std::string by_folder = nlohmann::json{{"installfolder", orvo + "\\Orvo Studio"}}.dump();
  removal = Run("/uninstall '" + by_folder + "' /silent", copy);
  EXPECT_EQ(removal.exit_code, 0) << removal.log;
  EXPECT_EQ(Count(removal.log, "UnInstall begin - Orvo Studio"), 1u) << removal.log;

  EXPECT_FALSE(Exists(orvo + "\\Orvo Photo"));
  EXPECT_FALSE(Exists(orvo + "\\Orvo Studio"));
  EXPECT_FALSE(Entry("Orvo Photo", "InstallLocation"));
  EXPECT_FALSE(Entry("Orvo Studio", "InstallLocation"));
  EXPECT_FALSE(Value("SOFTWARE\\Orvo\\Studio", "effects")) << "the effects package's script ran in uninstall mode";
  // Orvo Common is still installed, and so is the copy its uninstall entry starts.
  EXPECT_EQ(Entry("Orvo Common", "InstallLocation"), kCommon);
  EXPECT_TRUE(Exists("C:\\Program Files (x86)\\Orvo\\OrvoInstaller\\OrvoInstaller.exe"));
}

// A package whose script fields, parameters and install folder carry shell syntax: only the programs the
// package names run, and the text reaches them as text.
TEST_F(ZipSuiteEndToEnd, ShellSyntaxInAPackageAndItsFolderRunsNothingButTheNamedPrograms) {
  const stdfs::path marks = root_.Root() / "marks";
  stdfs::create_directories(marks);
  const auto mark = [&](const std::string& name) { return (marks / name).string(); };
  const std::string hostile = "$(touch " + mark("dollar") + ")`touch " + mark("tick") + "`;touch " +
                              mark("semicolon") + "&touch " + mark("amp");
  // A configuration's parameter is one word of cmd's line (an "&" there would join a second command, which
  // the interpreter refuses): shell syntax without blanks.
  const std::string parameter = "`touch${IFS}" + mark("tick2") + "`$(touch${IFS}" + mark("dollar2") + ");touch${IFS}" +
                                mark("semicolon2");
  // The package's own tool notes its arguments, one per line.
  const std::string tool = "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$ORVO_SYSTEM_ROOT/tool-args.txt\"\n";
  const nlohmann::json script = {
      {"afterinstall", {{{"name", "cmd"}, {"data", {"\"%~dp0tool.exe\" /x \"" + hostile + "\""}}}}}};
  std::vector<Component> components = {
      Zip("action_notes",
          {{"id", "notes"}, {"filename", "OrvoNotes.zip"}, {"uninstallid", "Orvo Notes"},
           {"displayname", "Orvo Notes"}, {"mainfile", "tool.exe"}, {"parameter", parameter}},
          {{"Notes/tool.exe", tool},
           {"Notes/orvopack.bat", BatchScript("notes-orvopack.bat", 0)},
           {"Notes/orvopack.bin", script::AesCipher::ForPackageScripts().Encrypt(script.dump())}})};
  Publish(components);
  ServeConfiguration(components);
  // The user's folder choice carries the same text (a single-quoted word for the test's own shell).
  const std::string folder = "C:\\Orvo " + hostile;
  const RunResult result = Run("/silent /installpath '" + folder + "'");
  ASSERT_EQ(result.exit_code, 0) << result.log;

  const std::string product = folder + "\\Suite\\Orvo Notes";
  EXPECT_TRUE(Exists(product + "\\tool.exe")) << result.log;
  EXPECT_EQ(ReadLines(root_.Root() / "tool-args.txt"), (std::vector<std::string>{"/x", hostile}));
  ASSERT_THAT(Runs("notes-orvopack.bat"), SizeIs(1));
  EXPECT_THAT(Runs("notes-orvopack.bat")[0], ElementsAre("install", "ext", parameter));
  EXPECT_THAT(FilesBelow(marks), IsEmpty());
  EXPECT_FALSE(stdfs::exists(stdfs::current_path() / "tick"));
}

}  // namespace
}  // namespace orvo::test
