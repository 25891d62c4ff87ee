// A package's scripts: the new batch scripts with their error file and the PATH retry, and the old version's
// scripts in uninstall mode.
#include "deploy/package_scripts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "deploy/package_fixture.h"
#include "platform/platform.h"
#include "support/recording_launcher.h"

namespace orvo::deploy {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class PackageScriptsTest : public test::PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    launches_ = test::RecordingLauncher::Install();
  }

  std::string Temp() const { return platform::Drive().KnownFolderPath(platform::KnownFolder::kTemp); }

  std::shared_ptr<test::RecordingLauncher::Shared> launches_;
};

TEST_F(PackageScriptsTest, AFailingBatchScriptSetsStatusTwoAndErrorsRetryWithTheSystemFolderOnPath) {
  const std::string first = std::string(kSuite) + "\\Orvo Photo\\orvopack.bat";
  const std::string second = std::string(kSuite) + "\\Orvo Photo\\bin\\orvopack.bat";
  const std::string error_file = Temp() + "\\temporvopack-Orvo Photo.log";
  int runs = 0;
  // The first script fails with an error text, then succeeds; the second warns but ends with 0.
  launches_->answer = [&](const platform::SpawnRequest& request) -> long long {
    ++runs;
    const bool is_first = request.command_line.find(first) != std::string::npos;
    if (is_first && runs == 1) root_.WriteFile(error_file, "'reg' is not recognized");
    if (!is_first) root_.WriteFile(error_file, "warning");
    return is_first && runs == 1 ? 1 : 0;
  };
  plan::InstallData data = ZipStep("C:\\p.zip", "Orvo Photo", "Orvo Photo").install_data;
  data.CommandLineParameter = "/lang=de";
  const std::string arguments = " install noext /lang=de 2> \"" + error_file + "\"";
  EXPECT_EQ(BatchInstallArguments(data, false, error_file), arguments);

  EXPECT_EQ(RunNewBatchScripts({first, second}, data, false), 2u);
  // Each script that reports errors runs again: the first ";C:\Windows\System32" of the default PATH is the
  // one of "...\System32\Wbem", so the system folder counts as missing at the end both times.
  ASSERT_EQ(launches_->requests.size(), 4u);
  EXPECT_THAT(launches_->requests[0].command_line, HasSubstr("/c \"\"" + first + "\" " + arguments + "\""));
  EXPECT_EQ(launches_->requests[1].command_line, launches_->requests[0].command_line);
  EXPECT_THAT(platform::Current().environment.Get("PATH").value_or(""), ::testing::EndsWith(";C:\\Windows\\System32"));
  EXPECT_FALSE(stdfs::exists(Linux(error_file)));
  EXPECT_TRUE(LogHas("run orvopack error " + first + " " + arguments + ", ret: 1, error: 'reg' is not recognized"));
  EXPECT_TRUE(LogHas("after system32 path add, run orvopack " + first + " " + arguments + ", ret: 0"));
  EXPECT_TRUE(LogHas("run orvopack error " + second + " " + arguments + ", ret: 0, error: warning"));
  EXPECT_TRUE(LogHas("after system32 path add, run orvopack error " + second + " " + arguments + ", ret: 0, error: warning"));

  // PATH that already ends with the system folder, or is empty: no second run.
  for (const char* path : {"C:\\Windows;C:\\Windows\\System32", ""}) {
    platform::Current().environment.Set("PATH", path);
    launches_->requests.clear();
    EXPECT_EQ(RunNewBatchScripts({second}, data, false), 0u);
    EXPECT_EQ(launches_->requests.size(), 1u) << path;
    EXPECT_EQ(platform::Current().environment.Get("PATH"), path);
  }

  // A script that succeeds quietly: status 0, one run. With ext and no parameter.
  launches_->requests.clear();
  launches_->answer = [](const platform::SpawnRequest&) { return 0; };
  data.CommandLineParameter.clear();
  EXPECT_EQ(RunNewBatchScripts({first}, data, true), 0u);
  EXPECT_EQ(launches_->requests.size(), 1u);
  EXPECT_TRUE(LogHas("run orvopack " + first + "  install ext 2> \"" + error_file + "\", ret: 0"));
}

TEST_F(PackageScriptsTest, TheErrorFileStaysInTheTemporaryFolder) {
  EXPECT_EQ(BatchErrorFile("Orvo Photo"), Temp() + "\\temporvopack-Orvo Photo.log");
  EXPECT_EQ(BatchErrorFile("..\\..\\Windows\\x"), Temp() + "\\temporvopack-.._.._Windows_x.log");
  EXPECT_EQ(BatchErrorFile("C:/x"), Temp() + "\\temporvopack-C__x.log");
}

TEST_F(PackageScriptsTest, OldScriptsRunInUninstallModeAndAnOldInfoAgentGoesFirst) {
  const std::string folder = std::string(kSuite) + "\\Orvo Info";
  root_.WriteFile(folder + "\\orvopack.bat", "old");
  root_.WriteFile(folder + "\\agent\\orvopack.bin", RegistryScript("info", "1"));
  EXPECT_EQ(platform::Reg().CreateKey(platform::Hive::kLocalMachine, kTestKey), platform::error::kSuccess);
  EXPECT_EQ(platform::Reg().SetString(platform::Hive::kLocalMachine, kTestKey, "info", "1"), platform::error::kSuccess);
  PackageScripts scripts;
  FindPackageScripts(folder, scripts);
  ASSERT_THAT(scripts.batch, ElementsAre(folder + "\\orvopack.bat"));
  ASSERT_THAT(scripts.package, ElementsAre(folder + "\\agent\\orvopack.bin"));

  struct Case {
    std::string id, old_version;
    bool agent_deleted;
  };
  for (const Case& c : std::vector<Case>{{"Orvo Info", "24.4.9.0", true},
                                         {"Orvo Info", "24.5.0.0", false},
                                         {"Orvo Info", "", false},
                                         {"Orvo Photo", "1.0.0.0", false}}) {
    root_.WriteFile(folder + "\\infoagent.exe", "agent");
    launches_->requests.clear();
    RunOldScripts(scripts, c.id, c.old_version);
    EXPECT_EQ(stdfs::exists(Linux(folder + "\\infoagent.exe")), !c.agent_deleted) << c.id << " " << c.old_version;
    ASSERT_EQ(launches_->requests.size(), 1u);
    EXPECT_THAT(launches_->requests[0].command_line, HasSubstr("orvopack.bat\"  uninstall\""));
  }
  EXPECT_TRUE(LogHas("run old orvopack uninstall path: " + folder + "\\orvopack.bat"));
  EXPECT_TRUE(LogHas("run old orvopack uninstall path: " + folder + "\\agent\\orvopack.bin"));
  EXPECT_FALSE(TestValue("info")) << "the package script ran in uninstall mode";
}

}  // namespace
}  // namespace orvo::deploy
