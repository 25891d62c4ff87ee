// The package deploy worker on a fresh system root: where packages land, the version check, the update of
// an older version, its shortcuts and registration, and the packages and locations it must refuse.
#include "deploy/package_deploy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "deploy/package_fixture.h"
#include "deploy/seven_zip.h"
#include "platform/platform.h"
#include "platform/system_drive.h"
#include "support/log_capture.h"
#include "system/error_list.h"
#include "system/installed_products.h"

namespace orvo::deploy {
namespace {

namespace stdfs = std::filesystem;
using test::Posted;
using test::ZipEntry;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSubsetOf;

constexpr Posted kDone{0, 0};
constexpr Posted kFailed{0, -1};

class PackageDeployTest : public test::PackageFixture {
 protected:
  static std::string InSuite(const std::string& relative) { return std::string(kSuite) + "\\" + relative; }

  bool Exists(const std::string& windows_path) const { return stdfs::exists(Linux(windows_path)); }

  // Every file of the root outside the given folders (Linux paths relative to the root, "/" separated).
  std::vector<std::string> FilesOutside(const std::vector<std::string>& folders) const {
    std::vector<std::string> outside;
    for (const std::string& file : test::FilesBelow(root_.Root())) {
      const bool inside = std::any_of(folders.begin(), folders.end(),
                                      [&](const std::string& folder) { return file.rfind(folder, 0) == 0; });
      if (!inside) outside.push_back(file);
    }
    return outside;
  }

  // Forgets every product between the cases of a table.
  void Reset() {
    // A key no case has written yet is gone already.
    for (std::string_view key : {sys::kUninstallRootKey, sys::kOrvopackKey}) {
      const platform::WinError deleted = platform::Reg().DeleteTree(platform::Hive::kLocalMachine, key);
      EXPECT_TRUE(deleted == platform::error::kSuccess || deleted == platform::error::kFileNotFound) << deleted;
    }
    for (const char* folder : {"Program Files (x86)/Orvo", "Program Files (x86)/Common Files/Orvo", "Elsewhere"}) {
      stdfs::remove_all(root_.Root() / folder);
    }
  }
};

// A product of one folder with a package script, a main file and every kind of shortcut.
TEST_F(PackageDeployTest, FreshInstallLandsInItsLocationRunsItsScriptRegistersAndLinks) {
  plan::PlanStep step = ZipStep(WritePackage("photo.zip", {{"Photo/", ""},
                                                           {"Photo/OrvoPhoto.exe", MainFile(2, 1)},
                                                           {"Photo/orvopack.bin", RegistryScript("dp0", "%~dp0")},
                                                           {"Photo/res/photo.ico", "icon"}}),
                                "Orvo Photo", "Orvo Photo");
  plan::InstallData& data = step.install_data;
  data.checkVersionFile = "OrvoPhoto.exe";
  data.Shortcuts = {{"Orvo Photo", "OrvoPhoto.exe"}, {"Missing", "NotThere.exe"}};
  data.CreateShortcut = true;
  data.StartMenu = true;
  data.StartMenuFolder = "Orvo\\Tools";
  data.AppUserModelId = "Orvo.Photo";
  data.HasUrlShortcuts = true;
  data.UrlShortcuts = {"Orvo Web,https://orvo.example/photo,res\\photo.ico", "no address"};

  EXPECT_EQ(Deploy(step), kDone);

  const std::string folder = InSuite("Orvo Photo");
  EXPECT_TRUE(Exists(folder + "\\OrvoPhoto.exe"));
  EXPECT_TRUE(Exists(folder + "\\orvopack.bin"));  // kept for the uninstall
  EXPECT_FALSE(Exists(InSuite("Photo")));           // the single top folder took the product's name
  EXPECT_EQ(TestValue("dp0"), folder + "\\");
  EXPECT_EQ(EntryValue("Orvo Photo", "InstallLocation"), folder);
  EXPECT_EQ(EntryValue("Orvo Photo", "DisplayVersion"), "2.1.0.0");
  EXPECT_EQ(EntryValue("Orvo Photo", "DisplayIcon"), folder + "\\OrvoPhoto.exe");
  EXPECT_THAT(sys::ListInstalledProducts(), ElementsAre("Orvo Photo"));

  const std::string desktop = test::ReadLinuxFile(Linux("C:\\Users\\Public\\Desktop\\Orvo Photo.lnk"));
  EXPECT_THAT(desktop, HasSubstr(Linux(folder + "\\OrvoPhoto.exe").string()));
  EXPECT_THAT(desktop, HasSubstr("Path=" + Linux(folder).string()));
  const std::string start_menu = test::ReadLinuxFile(
      Linux(R"(C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Orvo\Tools\Orvo Photo.lnk)"));
  EXPECT_THAT(start_menu, HasSubstr("Orvo.Photo"));
  EXPECT_FALSE(Exists("C:\\Users\\Public\\Desktop\\Missing.lnk"));
  const std::string url = test::ReadLinuxFile(Linux("C:\\Users\\Public\\Desktop\\Orvo Web.url"));
  EXPECT_THAT(url, HasSubstr("URL=https://orvo.example/photo"));
  EXPECT_THAT(url, HasSubstr("IconFile=" + folder + "\\res\\photo.ico"));

  const std::vector<std::string> expected = {
      "UnzipThreadProc Enter",
      "is multi actions 0",
      "is multi folders in zip: 0",
      "custom install folder " + std::string(kSuite),
      "new install location: " + folder,
      "unzip to folder " + std::string(kSuite),
      "delete old folder: " + folder,
      "create folder : " + std::string(kSuite) + "  success",
      "start unzip file " + data.FilePath,
      "unzip to install folder " + std::string(kSuite),
      "AddUninstallThreadProc Enter",
      "UnzipThreadProc Leave"};
  std::vector<std::string> seen;
  for (const std::string& line : DebugLines()) {
    if (std::find(expected.begin(), expected.end(), line) != expected.end()) seen.push_back(line);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(LogHas("cannot find orvopack.bin"));
}

// A real batch script through the command interpreter: its arguments, its error output in the error file,
// and the second run after PATH was extended.
TEST_F(PackageDeployTest, ABatchScriptThatFailsGivesStatusTwoAndItsErrorsReachTheLog) {
  const std::string script =
      "#!/bin/sh\n"
      "printf '%s|' \"$@\" >> \"$(dirname \"$0\")/runs.txt\"; echo >> \"$(dirname \"$0\")/runs.txt\"\n"
      "echo 'not found: reg' >&2\n"
      "exit 3\n";
  plan::PlanStep step = ZipStep(WritePackage("photo.zip", {{"Photo/orvopack.bat", script}}), "Orvo Photo", "Orvo Photo");
  step.install_data.CommandLineParameter = "/lang=de";
  deploy::DeployOptions options;
  options.useExtension = false;
  EXPECT_EQ(Deploy(step, options), (Posted{2, 0}));

  const std::string folder = InSuite("Orvo Photo");
  EXPECT_EQ(test::ReadLinuxFile(Linux(folder + "\\runs.txt")), "install|noext|/lang=de|\ninstall|noext|/lang=de|\n");
  const std::string error_file = platform::Drive().KnownFolderPath(platform::KnownFolder::kTemp) +
                                 "\\temporvopack-Orvo Photo.log";
  const std::string arguments = " install noext /lang=de 2> \"" + error_file + "\"";
  const std::string ran = folder + "\\orvopack.bat " + arguments + ", ret: 3, error: not found: reg\n";
  EXPECT_TRUE(LogHas("run orvopack error " + ran));
  EXPECT_TRUE(LogHas("after system32 path add, run orvopack error " + ran));
  EXPECT_FALSE(Exists(error_file));
  EXPECT_TRUE(LogHas("cannot find orvopack.bin"));
  EXPECT_FALSE(LogHas("cannot find orvopack.bat or orvopack.pak"));
}

// The pre-run program: unpacked into its scratch folder, run with the suite's folder and the parameter,
// removed again; its result changes nothing.
TEST_F(PackageDeployTest, ThePreRunProgramRunsFromItsScratchFolderAndItsResultChangesNothing) {
  const std::string program =
      "#!/bin/sh\nprintf '%s|' \"$@\" > \"$ORVO_SYSTEM_ROOT/pre-run.txt\"\nexit 5\n";
  plan::PlanStep step = ZipStep(WritePackage("photo.zip", {{"Photo/a.txt", "a"}, {"Photo/tools/pre.exe", program}}),
                                "Orvo Photo", "Orvo Photo");
  step.install_data.preexecfile = "pre.exe";
  step.install_data.CommandLineParameter = "/S";
  EXPECT_EQ(Deploy(step), kDone);
  EXPECT_EQ(test::ReadLinuxFile(root_.Root() / "pre-run.txt"), std::string(kSuite) + "|/S|");
  EXPECT_TRUE(LogHas("run preexecfile pre.exe \"" + std::string(kSuite) + "\" /S, ret: 5"));
  const std::string scratch = platform::Drive().KnownFolderPath(platform::KnownFolder::kTemp) +
                              "\\OrvoInstaller\\uqe9137\\temp";
  EXPECT_FALSE(Exists(scratch));
  EXPECT_TRUE(Exists(InSuite("Orvo Photo\\a.txt")));

  step.install_data.preexecfile = "missing.exe";
  EXPECT_EQ(Deploy(step), kDone);
  EXPECT_TRUE(LogHas("run preexecfile missing.exe \"" + std::string(kSuite) + "\" /S, ret: -1"));
}

TEST_F(PackageDeployTest, LocationAndUnpackFolderFollowTheItemAndThePackage) {
  const std::vector<ZipEntry> single = {{"Top/a.txt", "a"}};
  const std::vector<ZipEntry> several = {{"a.txt", "a"}, {"bin/b.txt", "b"}};
  struct Case {
    const char* what;
    std::string install_folder;
    bool shared_id;
    std::string registered;  // an existing folder registered as the product's location
    const std::vector<ZipEntry>* entries;
    std::vector<std::string> files;
  };
  const std::string common = R"(C:\Program Files (x86)\Common Files\Orvo)";
  const std::vector<Case> cases = {
      {"one folder, one product: the location itself", "", false, "", &single, {InSuite("Orvo Photo\\a.txt")}},
      {"one folder, a product of several packages", "", true, "", &single, {InSuite("Photo Id\\Top\\a.txt")}},
      {"several entries side by side", "", false, "", &several,
       {InSuite("Orvo Photo\\a.txt"), InSuite("Orvo Photo\\bin\\b.txt")}},
      {"the item's own folder", "Apps\\Photo", false, "", &single, {InSuite("Apps\\Photo\\a.txt")}},
      {"%common%, whatever follows", "%common%\\Ignored", false, "", &single, {common + "\\Orvo Photo\\a.txt"}},
      {"%common% for several packages: the uninstall id", "%common%", true, "", &single,
       {common + "\\Photo Id\\Top\\a.txt"}},
      {"%orvocommon%", "%orvocommon%", false, "", &single, {std::string(kOrvo) + "\\Orvo Photo\\a.txt"}},
      {"a registered, writable location wins", "Apps", false, "C:\\Elsewhere\\Photo", &several,
       {"C:\\Elsewhere\\Photo\\a.txt", "C:\\Elsewhere\\Photo\\bin\\b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    plan::PlanStep step = ZipStep(WritePackage("p.zip", *c.entries), "Photo Id", "Orvo Photo");
    step.install_data.InstallFolder = c.install_folder;
    step.install_data.SharedUninstallId = c.shared_id;
    if (!c.registered.empty()) {
      stdfs::create_directories(Linux(c.registered));
      const std::string key = sys::UninstallKeyPath("Photo Id");
      EXPECT_EQ(platform::Reg().CreateKey(platform::Hive::kLocalMachine, key), platform::error::kSuccess);
      EXPECT_EQ(platform::Reg().SetString(platform::Hive::kLocalMachine, key, "InstallLocation", c.registered),
                platform::error::kSuccess);
    }
    EXPECT_EQ(Deploy(step), kDone);
    std::vector<std::string> found;
    for (const std::string& file : c.files) {
      if (Exists(file)) found.push_back(file);
    }
    EXPECT_EQ(found, c.files);
    EXPECT_EQ(test::FilesBelow(root_.Root() / "Program Files (x86)").size() +
                  test::FilesBelow(root_.Root() / "Elsewhere").size(),
              c.files.size())
        << "nothing else was unpacked";
  }
}

TEST_F(PackageDeployTest, VersionCheckSkipsWhatIsNotNewerAndUpdatesWhatIs) {
  const auto package = [&](std::uint16_t minor, const std::string& script_value) {
    plan::PlanStep step = ZipStep(WritePackage("photo.zip", {{"Photo/OrvoPhoto.exe", MainFile(2, minor)},
                                                             {"Photo/extra.txt", "extra"},
                                                             {"Photo/orvopack.bin", RegistryScript(script_value, "1")}}),
                                  "Orvo Photo", "Orvo Photo");
    step.install_data.CheckVersion = true;
    step.install_data.checkVersionFile = "OrvoPhoto.exe";
    return step;
  };
  const std::string folder = InSuite("Orvo Photo");
  const stdfs::path marker = Linux(folder) / "user.cfg";  // gone whenever the folder was replaced
  ASSERT_EQ(Deploy(package(1, "v1")), kDone);

  struct Case {
    const char* what;
    std::uint16_t minor;
    bool remove_extra;
    bool deployed;
    std::string value;  // what the package's script writes
  };
  const std::vector<Case> cases = {{"same version, every file there", 1, false, false, "same"},
                                   {"older package", 0, false, false, "older"},
                                   {"same version, a file missing", 1, true, true, "again"},
                                   {"newer package", 2, false, true, "v2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(marker) << "settings";
    if (c.remove_extra) stdfs::remove(Linux(folder) / "extra.txt");
    const std::string& value = c.value;
    log::ScopedCapture log;
    EXPECT_EQ(Deploy(package(c.minor, value)), kDone);
    EXPECT_EQ(stdfs::exists(marker), !c.deployed);
    EXPECT_EQ(TestValue(value).has_value(), c.deployed);
    EXPECT_EQ(log.Contains(log::Level::kDebug, "not all file exist: " + folder + "\\extra.txt"), c.remove_extra);
    const std::string installed = "2." + std::to_string(c.deployed ? c.minor : 1) + ".0.0";
    EXPECT_EQ(EntryValue("Orvo Photo", "DisplayVersion"), installed);
    if (!c.deployed) {
      EXPECT_TRUE(log.Contains(log::Level::kDebug, "Current version 2.1.0.0, new version 2." +
                                                       std::to_string(c.minor) + ".0.0"));
    }
  }
  // Each update ran the old script in uninstall mode: only the newest value is left.
  EXPECT_FALSE(TestValue("v1"));
  EXPECT_FALSE(TestValue("again"));
  EXPECT_EQ(TestValue("v2"), "1");
}

TEST_F(PackageDeployTest, AnOldFolderThatMustStaySendsThePackageToAFreshFolder) {
  // Another product lives in the suite's folder, which a broken registration names as this product's home.
  const auto other_product = [&] {
    root_.WriteFile(InSuite("Orvo Video\\OrvoVideo.exe"), "video");
    root_.WriteFile(InSuite("Orvo Video\\orvopack.bin"), RegistryScript("video", "1"));
    EXPECT_EQ(platform::Reg().CreateKey(platform::Hive::kLocalMachine, kTestKey), platform::error::kSuccess);
    EXPECT_EQ(platform::Reg().SetString(platform::Hive::kLocalMachine, kTestKey, "video", "1"),
              platform::error::kSuccess);
  };
  const auto register_at = [&](const std::string& location) {
    const std::string key = sys::UninstallKeyPath("Orvo Photo");
    EXPECT_EQ(platform::Reg().CreateKey(platform::Hive::kLocalMachine, key), platform::error::kSuccess);
    EXPECT_EQ(platform::Reg().SetString(platform::Hive::kLocalMachine, key, "InstallLocation", location),
              platform::error::kSuccess);
  };
  other_product();
  register_at(kSuite);

  EXPECT_EQ(Deploy(ZipStep(WritePackage("photo.zip", {{"Photo/a.txt", "a"}}), "Orvo Photo", "Orvo Photo")), kDone);
  EXPECT_TRUE(LogHas("cannot delete old folder: " + std::string(kSuite)));
  EXPECT_TRUE(LogHas("can not delete old files"));
  EXPECT_THAT(test::FilesBelow(Linux(kSuite)),
              ElementsAre("Orvo Video/OrvoVideo.exe", "Orvo Video/orvopack.bin",
                          ::testing::MatchesRegex("Suite_[a-z0-9]{8}/a\\.txt")));
  EXPECT_EQ(TestValue("video"), "1") << "the other product's script did not run";
  EXPECT_TRUE(LogHas("new install folder: " + std::string(kSuite)));  // the package goes inside the old folder

  // Several entries: the kept folder stays, the package goes to a new sub-folder named after its first entry.
  Reset();
  other_product();
  register_at(kOrvo);
  EXPECT_EQ(Deploy(ZipStep(WritePackage("photo.zip", {{"Suite/a.txt", "a"}, {"b.txt", "b"}}), "Orvo Photo",
                           "Orvo Photo")),
            kDone);
  EXPECT_THAT(test::FilesBelow(Linux(kOrvo)),
              ElementsAre("Suite/Orvo Video/OrvoVideo.exe", "Suite/Orvo Video/orvopack.bin",
                          ::testing::MatchesRegex("Suite_[a-z0-9]{8}/Suite/a\\.txt"),
                          ::testing::MatchesRegex("Suite_[a-z0-9]{8}/b\\.txt")));
  EXPECT_EQ(TestValue("video"), "1");
}

TEST_F(PackageDeployTest, AHostilePackageFailsItsStepAndWritesNothingOutsideTheProductFolder) {
  const std::string package = WritePackage("evil.zip", {{"Photo/good.txt", "good"},
                                                        {"Photo/../../../evil.txt", "evil"},
                                                        {"../../outside.txt", "evil"},
                                                        test::UnixLink("Photo/passwd", "../../../../../etc/passwd")});
  const Posted result = Deploy(ZipStep(package, "Orvo Photo", "Orvo Photo"));
  EXPECT_EQ(result, (Posted{0, kSevenZipItemsFailed}));
  EXPECT_THAT(FilesOutside({"Packages/", "Windows/", "Program Files (x86)/Orvo/Suite/Orvo Photo/"}),
              ::testing::IsEmpty());
  EXPECT_TRUE(LogHas("minizip unzip Failed, ErrorCode=-1"));
  EXPECT_TRUE(LogHas("7zip unzip Failed, ErrorCode=" + std::to_string(kSevenZipItemsFailed)));
  EXPECT_EQ(sys::SharedErrors(), std::vector<std::string>{kUnzipFailedTag});
  EXPECT_FALSE(EntryValue("Orvo Photo", "InstallLocation")) << "a failed package is not registered";
}

TEST_F(PackageDeployTest, MissingPackagesAndFoldersThatCannotBeMadeFailTheStep) {
  const std::string package = WritePackage("photo.zip", {{"Photo/a.txt", "a"}});
  EXPECT_EQ(Deploy(ZipStep("C:\\Packages\\missing.zip", "Orvo Photo", "Orvo Photo")), kFailed);
  EXPECT_TRUE(LogHas("zip file not found C:\\Packages\\missing.zip"));

  // A file where the suite's folder should be.
  root_.WriteFile(kSuite, "in the way");
  EXPECT_EQ(Deploy(ZipStep(package, "Orvo Photo", "Orvo Photo")), kFailed);
  EXPECT_TRUE(LogHas("create folder failed: " + std::string(kSuite)));
  stdfs::remove(Linux(kSuite));

  // An install folder or a product name that climbs out of the suite's folder.
  for (const char* folder : {"..\\..\\..\\Windows", "C:\\Windows", "Apps\\..\\..\\.."}) {
    plan::PlanStep step = ZipStep(package, "Orvo Photo", "Orvo Photo");
    step.install_data.InstallFolder = folder;
    EXPECT_EQ(Deploy(step), kFailed) << folder;
  }
  EXPECT_EQ(Deploy(ZipStep(package, "Orvo Photo", "..")), kFailed);
  EXPECT_THAT(FilesOutside({"Packages/", "Windows/System32/config/"}), ::testing::IsEmpty());
  EXPECT_THAT(sys::SharedErrors(), ElementsAre(kCreateFolderFailedTag));
}

TEST_F(PackageDeployTest, AHostileRegisteredLocationIsPassedOver) {
  const std::string key = sys::UninstallKeyPath("Orvo Photo");
  EXPECT_EQ(platform::Reg().CreateKey(platform::Hive::kLocalMachine, key), platform::error::kSuccess);
  EXPECT_EQ(
      platform::Reg().SetString(platform::Hive::kLocalMachine, key, "InstallLocation", InSuite("Photo\\..\\..\\..")),
      platform::error::kSuccess);
  stdfs::create_directories(Linux(InSuite("Photo")));
  EXPECT_EQ(Deploy(ZipStep(WritePackage("photo.zip", {{"Photo/a.txt", "a"}}), "Orvo Photo", "Orvo Photo")), kDone);
  EXPECT_TRUE(Exists(InSuite("Orvo Photo\\a.txt")));
  EXPECT_TRUE(log_.Contains(log::Level::kError, "registered install location passed over, it is no plain folder "
                                                "path: " + InSuite("Photo\\..\\..\\..")));
}

TEST_F(PackageDeployTest, TheInstallerItselfGoesToItsProgramFolderUnregistered) {
  plan::PlanStep step = ZipStep(WritePackage("installer.zip", {{"OrvoInstaller/OrvoInstaller.exe", "new"}}),
                                "OrvoInstaller", "Orvo Installer");
  EXPECT_EQ(Deploy(step), kDone);
  EXPECT_EQ(test::ReadLinuxFile(Linux(std::string(kOrvo) + "\\OrvoInstaller\\OrvoInstaller.exe")), "new");
  EXPECT_FALSE(EntryValue("OrvoInstaller", "InstallLocation"));
  EXPECT_FALSE(LogHas("AddUninstallThreadProc Enter"));
}

}  // namespace
}  // namespace orvo::deploy
