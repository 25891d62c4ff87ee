// Whole configurations on a system root with real runtime detection (registry values and system files),
// checked by the plan dump the controller writes to the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plan/plan_builder.h"
#include "plan/suite_config.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "support/log_capture.h"
#include "support/pe_builder.h"
#include "support/test_root.h"
#include "system/installed_products.h"

namespace orvo::plan {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The work folder: each downloaded package's FilePath is this folder plus its file name, as the
// dumps show.
constexpr const char* kWork = "C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork";
// The fixture writes the suite configuration here, and BuildPlanFromFile reads it.
constexpr const char* kConfig = "C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork\\uqe9137.ini";
// The local config folder: a package file already here, such as OrvoGuide.zip, is installed from
// this path with no download step.
constexpr const char* kAhead = "C:\\Users\\tester\\Downloads\\OrvoInstaller";
// MSI steps get /log with this quoted path ahead of their own parameter.
constexpr const char* kMsiLog = "C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork\\24_02_19_03-45PM_ISM.Log";
constexpr const char* kVcKey86 = "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x86";
constexpr const char* kVcKey64 = "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64";
// The setup section's installfolder is appended to this root, giving C:\Program Files
// (x86)\Orvo\Orvo 365 in suite_.
constexpr const char* kInstallRoot = "C:\\Program Files (x86)\\Orvo";
constexpr const char* kNetKey = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full";

// Each test starts from a root that holds the suite configuration and the local guide package.
// BuildInputs are copied from the emulated machine's profile.
class WholeConfigTest : public ::testing::Test {
 protected:
  // An empty profile gives the default machine; the Windows 7 fixture passes its own. The body
  // reads platform::Current() after root_ is built, so the inputs describe the profile just given.
  explicit WholeConfigTest(const std::string& profile = "") : root_(profile) {
    inputs_.workFolder = kWork;
    inputs_.localConfigFolder = kAhead;
    inputs_.msiLogPath = kMsiLog;
    const platform::SystemProfile& machine = platform::Current().profile;
    inputs_.windows64 = machine.windows64;
    inputs_.windowsMajor = machine.version.major;
    inputs_.windowsMinor = machine.version.minor;
    suite_.installFolder = kInstallRoot;
    root_.WriteFile(kConfig, test::kSuiteConfig);
    // This file moves the guide's install onto the local copy with no download step, as step 18 of
    // the Windows 10 dump shows.
    root_.WriteFile(std::string(kAhead) + "\\OrvoGuide.zip", "PK");
  }

  // Writes a runtime's Version text. EXPECT rather than ASSERT lets the setup go on after a failed
  // write.
  void SetVersion(const char* key, const char* version) {
    EXPECT_EQ(platform::Reg().CreateKey(platform::Hive::kLocalMachine, key), platform::error::kSuccess);
    EXPECT_EQ(platform::Reg().SetString(platform::Hive::kLocalMachine, key, "Version", version),
              platform::error::kSuccess);
  }
  // Writes the .NET Release number as a 4-byte value, the type the release check accepts.
  void SetRelease(std::uint32_t release) {
    EXPECT_EQ(platform::Reg().CreateKey(platform::Hive::kLocalMachine, kNetKey), platform::error::kSuccess);
    EXPECT_EQ(platform::Reg().SetDword(platform::Hive::kLocalMachine, kNetKey, "Release", release),
              platform::error::kSuccess);
  }
  // Places a PE with file and product version 14.minor.0.0 in the named Windows folder. For
  // example, minor 20 gives 14.20.0.0.
  void PutSystemFile(const std::string& folder, const char* name, std::uint16_t minor) {
    const std::string image = orvo::test::BuildVersionedPe({14, minor, 0, 0}, {14, minor, 0, 0}, {});
    root_.WriteFile("C:\\Windows\\" + folder + "\\" + name, image);
  }

  // A builder on this machine's runtimes and registered products, as the controller makes it.
  PlanBuilder MachineBuilder(const InstallSelection& selection, SuiteSettings& suite) {
    // suite is passed by reference, so the builder's install folder and start app id end up in the
    // caller's settings.
    return PlanBuilder(inputs_, selection, suite, MachineRuntimeChecks(), RegisteredProducts());
  }

  // What the controller does: the full plan for the settings dialog, the user's choice, then the plan.
  Plan BuildWithUserChoice(const std::vector<std::string>& unticked) {
    InstallSelection& selection = selection_;
    // The first build ignores the deselection and writes into scratch, so only the second build
    // changes suite_.
    selection.NoFiltering = true;
    SuiteSettings scratch;
    scratch.installFolder = kInstallRoot;
    const Plan full = MachineBuilder(selection, scratch).BuildPlanFromFile(kConfig);
    selection.NoFiltering = false;
    // SetPlanCopy fills ContentNames from the full plan. The unticked names then become uninstall
    // ids, and the second build drops their steps.
    SetPlanCopy(selection, full);
    SetDeselectedNames(selection, unticked);
    return MachineBuilder(selection, suite_).BuildPlanFromFile(kConfig);
  }

  // The plan dump as it reaches the log, cut into lines.
  static std::vector<std::string> DumpedLines(const Plan& plan) {
    // The capture covers DumpPlan alone. Every entry must be at debug level, and a block entry
    // holds several lines joined by newlines, so each entry is split.
    log::ScopedCapture capture;
    DumpPlan(plan);
    std::vector<std::string> lines;
    for (const log::ScopedCapture::Entry& entry : capture.Entries()) {
      EXPECT_EQ(entry.level, log::Level::kDebug);
      for (const std::string& line : platform::Split(entry.message, '\n')) lines.push_back(line);
    }
    return lines;
  }

  orvo::test::TestRoot root_;
  BuildInputs inputs_;
  InstallSelection selection_;
  SuiteSettings suite_;
};

// On 64-bit Windows 10 the plan has runtime steps for x86, x64 and .NET, then download and install
// pairs for the packages, the guide's install on its own, and Finish.
TEST_F(WholeConfigTest, SuiteOnWindows10x64) {
  SetVersion(kVcKey86, "v14.20.27508.01");  // too old
  PutSystemFile("SysWOW64", "msvcp140.dll", 20);
  SetVersion(kVcKey64, "v14.38.33130");  // new enough, but its file is missing: repair
  // 461808 is below the section's minversion 528040, so steps 4 and 5 install .NET under id
  // dotnet.
  SetRelease(461808);                   // .NET 4.7.2
  // Excluding orvophoto keeps the photo app out of both ContentNames and the plan.
  selection_.ExcludedApps = {"orvophoto"};
  // Unticking Orvo Audio removes the audio steps. The legacy bridge, marked arch=x86, is also
  // absent on this 64-bit machine.
  const Plan plan = BuildWithUserChoice({"Orvo Audio"});

  // The common files, the codecs, the codec pack and the bridge are not offered. The offered names
  // follow config order.
  EXPECT_THAT(selection_.ContentNames, ElementsAre("Orvo Start", "Orvo Video", "Orvo Audio", "Orvo Widgets",
                                                   "Orvo Guide"));
  // The repairing x64 install at step 3 gets /q /repair /norestart, not the section's /install
  // /quiet /norestart. The too-old x86 install at step 1 gets no repair parameter.
  EXPECT_EQ(plan[3].install_data.RepairParameter, "/q /repair /norestart");
  EXPECT_TRUE(plan[1].install_data.RepairParameter.empty());
  // Steps 11 and 13, the video app and its codecs, share uninstall id OrvoVideo. Orvo Start at
  // step 9 shares its id with no other step.
  EXPECT_TRUE(plan[11].install_data.SharedUninstallId);
  EXPECT_TRUE(plan[13].install_data.SharedUninstallId);
  EXPECT_FALSE(plan[9].install_data.SharedUninstallId);
  // Each shortcutnameandpath key yields a pair of shortcut name and target, split at the comma.
  EXPECT_THAT(plan[11].install_data.Shortcuts,
              ElementsAre(std::pair<const std::string, std::string>("Orvo Video", "OrvoVideo.exe"),
                          std::pair<const std::string, std::string>("Orvo Video\\Orvo Video Converter",
                                                                    "Converter.exe")));
  EXPECT_EQ(suite_.installFolder, "C:\\Program Files (x86)\\Orvo\\Orvo 365");
  // launchid 61 from the setup section becomes the start app id.
  EXPECT_EQ(suite_.startAppId, 61);

  // Sections without a size print ByteSize 0. The codecs' forward slash prints as a backslash, and
  // the common folder's %orvocommon% stays as written. The MSI step shows InstallType 2 with its
  // upgrade code and the /log prefix.
  const std::vector<std::string> expected = {
      "current step:0 id: type:8 ",
      "current step:1 id: type:12 ",
      "current step:2 id: type:8 ",
      "current step:3 id: type:12 ",
      "current step:4 id:dotnet type:8 ",
      "current step:5 id:dotnet type:12 ",
      "current step:6 id:1 type:9 ",
      "----------------download_data-----------------",
      " UpdateType:setup  ReleaseNotes: URL:https://cdn.orvo.example/packages/OrvoCommon.zip DisplayName:Orvo Common "
      "ByteSize:2048000 Name:OrvoCommon.zip",
      "current step:7 id:1 type:13 ",
      "----------------install_data-----------------",
      " UpdateType:setup  InstallType:3  Name:OrvoCommon.zip "
      "FilePath:C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork\\OrvoCommon.zip DisplayName:Orvo Common "
      "Upgrade_code: ",
      " CommandLineParameter: InstallFolder:%orvocommon% checkVersionFile:OrvoCommon.dll ",
      " uninstallId:Orvo Common version:3.0.0.12 preexecfile:",
      "current step:8 id:61 type:9 ",
      "----------------download_data-----------------",
      " UpdateType:setup  ReleaseNotes: URL:https://cdn.orvo.example/packages/OrvoStart.zip DisplayName:Orvo Start "
      "ByteSize:0 Name:OrvoStart.zip",
      "current step:9 id:61 type:13 ",
      "----------------install_data-----------------",
      " UpdateType:setup  InstallType:3  Name:OrvoStart.zip "
      "FilePath:C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork\\OrvoStart.zip DisplayName:Orvo Start "
      "Upgrade_code: ",
      " CommandLineParameter: InstallFolder:Orvo Start checkVersionFile:OrvoStart.exe ",
      " uninstallId:OrvoStart version:1.4.2.0 preexecfile:",
      "current step:10 id:157 type:9 ",
      "----------------download_data-----------------",
      " UpdateType:setup  ReleaseNotes: URL:https://cdn.orvo.example/packages/OrvoVideo.zip DisplayName:Orvo Video "
      "ByteSize:0 Name:OrvoVideo.zip",
      "current step:11 id:157 type:13 ",
      "----------------install_data-----------------",
      " UpdateType:setup  InstallType:3  Name:OrvoVideo.zip "
      "FilePath:C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork\\OrvoVideo.zip DisplayName:Orvo Video "
      "Upgrade_code: ",
      " CommandLineParameter: InstallFolder:Orvo Video checkVersionFile:OrvoVideo.exe ",
      " uninstallId:OrvoVideo version:20.1.0.3 preexecfile:",
      "current step:12 id: type:9 ",
      "----------------download_data-----------------",
      " UpdateType:setup  ReleaseNotes: URL:https://cdn.orvo.example/packages/OrvoVideoCodecs.zip "
      "DisplayName:Orvo Video Codecs ByteSize:0 Name:OrvoVideoCodecs.zip",
      "current step:13 id: type:13 ",
      "----------------install_data-----------------",
      " UpdateType:setup  InstallType:3  Name:OrvoVideoCodecs.zip "
      "FilePath:C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork\\OrvoVideoCodecs.zip DisplayName:Orvo Video Codecs "
      "Upgrade_code: ",
      " CommandLineParameter: InstallFolder:Orvo Video\\Codecs checkVersionFile:OrvoVideo.exe ",
      " uninstallId:OrvoVideo version: preexecfile:",
      "current step:14 id: type:9 ",
      "----------------download_data-----------------",
      " UpdateType:setup  ReleaseNotes: URL:https://cdn.orvo.example/packages/OrvoCodecPack.msi "
      "DisplayName:Orvo Codec Pack ByteSize:0 Name:OrvoCodecPack.msi",
      "current step:15 id: type:13 ",
      "----------------install_data-----------------",
      " UpdateType:setup  InstallType:2  Name:OrvoCodecPack.msi "
      "FilePath:C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork\\OrvoCodecPack.msi DisplayName:Orvo Codec Pack "
      "Upgrade_code:{6A2B0C1D-0E2F-4A3B-8C4D-5E6F7A8B9C0D} ",
      " CommandLineParameter: /log \"C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork\\24_02_19_03-45PM_ISM.Log\" "
      "/qn REBOOT=ReallySuppress InstallFolder: checkVersionFile:codecs.dll ",
      " uninstallId: version: preexecfile:",
      "current step:16 id: type:9 ",
      "----------------download_data-----------------",
      " UpdateType:setup  ReleaseNotes: URL:https://cdn.orvo.example/packages/OrvoWidgets.zip "
      "DisplayName:Orvo Widgets ByteSize:0 Name:OrvoWidgets.zip",
      "current step:17 id: type:13 ",
      "----------------install_data-----------------",
      " UpdateType:setup  InstallType:3  Name:OrvoWidgets.zip "
      "FilePath:C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork\\OrvoWidgets.zip DisplayName:Orvo Widgets "
      "Upgrade_code: ",
      " CommandLineParameter: InstallFolder: checkVersionFile:OrvoWidgets.exe ",
      " uninstallId:OrvoWidgets version: preexecfile:",
      "current step:18 id: type:13 ",
      "----------------install_data-----------------",
      " UpdateType:setup  InstallType:3  Name:OrvoGuide.zip "
      "FilePath:C:\\Users\\tester\\Downloads\\OrvoInstaller\\OrvoGuide.zip DisplayName:Orvo Guide Upgrade_code: ",
      " CommandLineParameter: InstallFolder:Orvo Guide checkVersionFile:OrvoGuide.exe ",
      " uninstallId:OrvoGuide version: preexecfile:",
      "current step:19 id: type:14 ",
  };
  // ElementsAreArray compares the whole sequence, so an extra, missing or reordered line fails the
  // test.
  EXPECT_THAT(DumpedLines(plan), ElementsAreArray(expected));
}

class WholeConfigWindows7Test : public WholeConfigTest {
 protected:
  // A 32-bit Windows 7 SP1 profile: major 6, minor 1, build 7601.
  WholeConfigWindows7Test()
      : WholeConfigTest(R"({"windows": {"major": 6, "minor": 1, "build": 7601, "servicePack": 1},
                            "windows64": false})") {}
};

// Both VC checks are met here: the registry holds 14.38.33130 and System32 holds msvcp140 at
// 14.38.0.0. Release 528049 is above 528040, so no runtime steps remain.
TEST_F(WholeConfigWindows7Test, SuiteOnWindows7x86WithItsRuntimesPresent) {
  SetVersion(kVcKey86, "v14.38.33130");
  PutSystemFile("System32", "msvcp140.dll", 38);
  SetRelease(528049);
  const Plan plan = BuildWithUserChoice({});
  // No runtimes; the x64 runtime is not even looked at; the widgets do not run on Windows 7; the x86
  // bridge does; the audio and photo apps are not deselected here.
  const std::vector<std::string> expected = {
      "current step:0 id:1 type:9 ",   "current step:1 id:1 type:13 ",   "current step:2 id:61 type:9 ",
      "current step:3 id:61 type:13 ", "current step:4 id:157 type:9 ",  "current step:5 id:157 type:13 ",
      "current step:6 id: type:9 ",    "current step:7 id: type:13 ",    "current step:8 id:158 type:9 ",
      "current step:9 id:158 type:13 ", "current step:10 id:159 type:9 ", "current step:11 id:159 type:13 ",
      "current step:12 id: type:9 ",   "current step:13 id: type:13 ",   "current step:14 id: type:9 ",
      "current step:15 id: type:13 ",  "current step:16 id: type:13 ",   "current step:17 id: type:14 "};
  std::vector<std::string> step_lines;
  for (const std::string& line : DumpedLines(plan)) {
    // rfind at position 0 only tests for the prefix, so the header lines are kept and the data
    // blocks dropped.
    if (line.rfind("current step:", 0) == 0) step_lines.push_back(line);
  }
  EXPECT_THAT(step_lines, ElementsAreArray(expected));
  // The bridge and the guide have no id, so their names tell them apart. The guide again has only
  // an install step.
  EXPECT_EQ(plan[15].install_data.Name, "OrvoLegacyBridge.zip");
  EXPECT_EQ(plan[16].install_data.Name, "OrvoGuide.zip");
}

// In host mode the products come as a JSON list in inputs_.product, and BuildPlan gets an empty
// config path.
TEST_F(WholeConfigTest, HostModeInstallListDump) {
  inputs_.hostMode = true;
  inputs_.product =
      R"([{"uninstallid":"vcredist","filename":"vc_redist.x86.exe","url":"https://cdn.orvo.example/vc.exe",)"
      R"("parameter":"/q","displayname":"VC","minversion":"14.36.32532.0","checkreg":")" +
      std::string("SOFTWARE\\\\Microsoft\\\\VisualStudio\\\\14.0\\\\VC\\\\Runtimes\\\\x86") +
      R"("},{"id":7,"uninstallid":"0","filename":"OrvoInstaller.zip","url":"https://cdn.orvo.example/i.zip",)"
      R"("displayname":"Orvo Installer","mainfile":"OrvoInstaller.exe","size":812345,"version":"2.0.1.47"},)"
      R"({"id":61,"uninstallid":"OrvoStart","filename":"OrvoStart.zip","url":"https://cdn.orvo.example/s.zip",)"
      R"("displayname":"Orvo Start","mainfile":"OrvoStart.exe","checkversion":true}])";
  // The installed 14.38.33130 meets minversion. The runtime still keeps its two steps, but step 1
  // is marked AlreadyInstalled.
  SetVersion(kVcKey86, "v14.38.33130");
  const Plan plan = MachineBuilder(selection_, suite_).BuildPlan("");
  ASSERT_GE(plan.size(), 2u);
  EXPECT_TRUE(plan[1].AlreadyInstalled);
  // checkversion true in the JSON sets CheckVersion on Orvo Start's install step, step 6.
  EXPECT_TRUE(plan[6].install_data.CheckVersion);
  // A header-only step of type 18 follows the package with uninstall id 0. size 812345 prints as
  // ByteSize, and install folders that are not given print empty.
  EXPECT_THAT(
      DumpedLines(plan),
      ElementsAre("current step:0 id: type:8 ", "current step:1 id:vcredist type:12 ", "current step:2 id:7 type:9 ",
                  "----------------download_data-----------------",
                  " UpdateType:setup  ReleaseNotes: URL:https://cdn.orvo.example/i.zip DisplayName:Orvo Installer "
                  "ByteSize:812345 Name:OrvoInstaller.zip",
                  "current step:3 id:7 type:13 ", "----------------install_data-----------------",
                  " UpdateType:setup  InstallType:3  Name:OrvoInstaller.zip "
                  "FilePath:C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork\\OrvoInstaller.zip "
                  "DisplayName:Orvo Installer Upgrade_code: ",
                  " CommandLineParameter: InstallFolder: checkVersionFile:OrvoInstaller.exe ",
                  " uninstallId:0 version:2.0.1.47 preexecfile:", "current step:4 id: type:18 ",
                  "current step:5 id:61 type:9 ", "----------------download_data-----------------",
                  " UpdateType:setup  ReleaseNotes: URL:https://cdn.orvo.example/s.zip DisplayName:Orvo Start "
                  "ByteSize:0 Name:OrvoStart.zip",
                  "current step:6 id:61 type:13 ", "----------------install_data-----------------",
                  " UpdateType:setup  InstallType:3  Name:OrvoStart.zip "
                  "FilePath:C:\\Users\\tester\\AppData\\Local\\Temp\\OrvoWork\\OrvoStart.zip DisplayName:Orvo Start "
                  "Upgrade_code: ",
                  " CommandLineParameter: InstallFolder: checkVersionFile:OrvoStart.exe ",
                  " uninstallId:OrvoStart version: preexecfile:", "current step:7 id: type:14 "));
}

// Uninstalling reads the product index, where each value is named by an install folder and holds
// that product's uninstall id.
TEST_F(WholeConfigTest, UninstallAllFromTheRegisteredProducts) {
  const std::string index(sys::kProductIndexKey);
  EXPECT_EQ(platform::Reg().CreateKey(platform::Hive::kLocalMachine, index), platform::error::kSuccess);
  EXPECT_EQ(platform::Reg().SetString(platform::Hive::kLocalMachine, index, "C:\\Program Files (x86)\\Orvo\\Common",
                                      "Orvo Common"),
            platform::error::kSuccess);
  EXPECT_EQ(platform::Reg().SetString(platform::Hive::kLocalMachine, index,
                                      "C:\\Program Files (x86)\\Orvo\\Orvo 365\\Video", "OrvoVideo"),
            platform::error::kSuccess);
  // The product all yields one type 17 step per registered product, then Finish. The test fixes
  // OrvoVideo before Orvo Common.
  inputs_.uninstall = true;
  inputs_.product = "all";
  const Plan plan = MachineBuilder(selection_, suite_).BuildPlan(kConfig);
  EXPECT_THAT(DumpedLines(plan), ElementsAre("current step:0 id: type:17 ", "current step:1 id: type:17 ",
                                             "current step:2 id: type:14 "));
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].install_data.uninstallId, "OrvoVideo");
  EXPECT_EQ(plan[1].install_data.uninstallId, "Orvo Common");
  // A host asks by folder: the product registered at a parent of it.
  inputs_.product = R"({"installfolder":"C:/Program Files (x86)/Orvo/Orvo 365/Video/bin"})";
  const Plan by_folder = MachineBuilder(selection_, suite_).BuildPlan(kConfig);
  ASSERT_EQ(by_folder.size(), 2u);
  EXPECT_EQ(by_folder[0].install_data.uninstallId, "OrvoVideo");
}

}  // namespace
}  // namespace orvo::plan
