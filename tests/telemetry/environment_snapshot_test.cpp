// The environment snapshot: its log lines from fixed machine facts and from this machine, and the user's
// choices stored in the registry with what they change in the run.
#include "telemetry/environment_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/controller_ids.h"
#include "flow/main_view.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/log_capture.h"
#include "support/test_root.h"
#include "telemetry/install_settings.h"
#include "telemetry/snapshot_lines.h"

namespace orvo::telemetry {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using platform::Hive;

constexpr const char* kListStart =
    "====================================================Process List====================================================";
constexpr const char* kListEnd =
    "====================================================Process List End================================================\n";

MachineFacts FixedFacts() {
  MachineFacts facts;
  facts.profile.version = {6, 1, 7601, 1, 1};
  facts.profile.windows64 = false;
  facts.profile.user_name = "anna";
  facts.profile.dns_domain = "corp.example";
  facts.profile.graphics_adapters = {{"Test Adapter", 0x10DE, 7937, 2147483648u, 4294967296u},
                                     {"Second", 0x8086, 1, 0, 0}};
  facts.totalMemory = 8ull << 30;
  facts.cpuBrand = "Test CPU @ 3.00GHz";
  facts.executable = ExecutableFacts{"Z:\\dl\\OrvoInstaller.exe", "2.0.1.46", ""};
  facts.windowsUpdateRunning = true;
  facts.processes = std::vector<platform::ProcessEntry>{{1, "init", 1, 0, ""}, {4242, "OrvoInstaller.exe", 3, 1, ""}};
  return facts;
}

TEST(SnapshotLinesTest, LinesOfAFixedMachine) {
  EXPECT_THAT(SnapshotLines(FixedFacts()),
              ElementsAre("OS Version:6.1 BuildNumber:7601 64bitOS:0", "Memory Size:8192 M", "Current User: anna",
                          "Current Domin: corp.example",
                          "Installer version:2.0.1.46, filePath:Z:\\dl\\OrvoInstaller.exe", "ini file version:",
                          "bool isRunning = IsWindowsUpdateRunning();", "IsWindowsUpdateRunning:1",
                          "OS CPU Info:Test CPU @ 3.00GHz",
                          "OS GPU Info:adapter num:2\nDescription:Test Adapter\nDevice ID:7937\nMemory:4096 M\n\n\n",
                          kListStart, "Thread-Name:init  Thread-ID:1  Thread-Count:1 Parent-ID:0",
                          "Thread-Name:OrvoInstaller.exe  Thread-ID:4242  Thread-Count:3 Parent-ID:1", kListEnd));
}

TEST(SnapshotLinesTest, WhatCannotBeAskedIsLeftOut) {
  MachineFacts facts = FixedFacts();
  facts.profile.dns_domain.reset();
  facts.profile.graphics_adapters.clear();
  facts.cpuBrand.clear();
  facts.executable.reset();
  facts.processes.reset();
  EXPECT_THAT(SnapshotLines(facts),
              ElementsAre("OS Version:6.1 BuildNumber:7601 64bitOS:0", "Memory Size:8192 M", "Current User: anna",
                          "bool isRunning = IsWindowsUpdateRunning();", "IsWindowsUpdateRunning:1",
                          "OS GPU Info:adapter num:0\n", "CreateToolhelp32Snapshot Failed\n"));
  facts.processes = std::vector<platform::ProcessEntry>{};  // an empty list is no list
  EXPECT_EQ(SnapshotLines(facts).back(), "CreateToolhelp32Snapshot Failed\n");
}

TEST(SnapshotLinesTest, ThisMachineFromItsProfileAndTheRealQueries) {
  test::TestRoot root(R"({"windows": {"major": 6, "minor": 3, "build": 9600}, "userName": "ben",
                          "windowsUpdateBusy": true, "graphicsAdapters": [{"description": "G", "deviceId": 5}]})");
  log::ScopedCapture log;
  WriteEnvironmentSnapshot();
  std::vector<std::string> lines;
  for (const log::ScopedCapture::Entry& entry : log.Entries()) {
    EXPECT_EQ(entry.level, log::Level::kDebug);
    lines.push_back(entry.message);
  }
  const MachineFacts facts = ReadMachineFacts();
  ASSERT_TRUE(facts.executable.has_value());
  ASSERT_TRUE(facts.processes.has_value());
  EXPECT_TRUE(IsWindowsUpdateRunning());
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[0], "OS Version:6.3 BuildNumber:9600 64bitOS:1");
  EXPECT_EQ(lines[1], "Memory Size:" + std::to_string(platform::ReadMemoryInfo().total_physical >> 20) + " M");
  EXPECT_EQ(lines[2], "Current User: ben");
  EXPECT_EQ(lines[3], "Installer version:, filePath:" + platform::OwnExecutablePath());  // no version resource
  EXPECT_EQ(lines[5], "bool isRunning = IsWindowsUpdateRunning();");
  EXPECT_EQ(lines[6], "IsWindowsUpdateRunning:1");
  EXPECT_EQ(lines[7], "OS CPU Info:" + platform::ReadCpuInfo().brand);
  EXPECT_EQ(lines[8], "OS GPU Info:adapter num:1\nDescription:G\nDevice ID:5\nMemory:0 M\n\n\n");
  EXPECT_EQ(lines[9], kListStart);
  EXPECT_EQ(lines.back(), kListEnd);
  const std::string own = "  Thread-ID:" + std::to_string(platform::CurrentProcessId()) + "  Thread-Count:";
  EXPECT_THAT(lines, Contains(::testing::HasSubstr(own)));
}

// The registry values of the user's choices, and what the snapshot service does with them.
class InstallSettingsTest : public ::testing::Test {
 protected:
  flow::UserChoices Interactive(bool statistics, bool associations) const {
    return {"C:\\Program Files (x86)\\Orvo", statistics, associations, false, true};
  }
  static flow::UserChoices Silent() { return {"C:\\Program Files (x86)\\Orvo", true, true, false, false}; }

  std::optional<std::uint32_t> Shared(const char* name) const {
    return platform::Reg().ReadDword(Hive::kLocalMachine, kSuiteSharedKey, name);
  }
  std::optional<std::string> InstallPath() const {
    return platform::Reg().ReadString(Hive::kLocalMachine, kLauncherKey, "installPath");
  }
  void Store(const char* name, std::uint32_t value) const {
    EXPECT_EQ(platform::Reg().CreateKey(Hive::kLocalMachine, kSuiteSharedKey), platform::error::kSuccess);
    EXPECT_EQ(platform::Reg().SetDword(Hive::kLocalMachine, kSuiteSharedKey, name, value), platform::error::kSuccess);
  }
  // RememberChoices as Install Now calls it; the tracker's "installNow" event shows the text it got.
  std::string Remember(const flow::UserChoices& choices) {
    EnvironmentSnapshotService(options_, view_, tracker_).RememberChoices(choices);
    tracker_.Event("installNow");
    const std::string hit = tracker_.Queue().back();
    return hit.substr(hit.find("&ea=installNow") + 14);
  }

  test::TestRoot root_;
  flow::RunOptions options_;
  flow::PageModel view_;
  CGATracker tracker_;
  log::ScopedCapture log_;
};

TEST_F(InstallSettingsTest, AFirstRunStoresEveryChoice) {
  view_.SetCheck(flow::control::kStatisticsBox, true);
  EXPECT_EQ(Remember(Interactive(true, false)), "&cd6=1&cd5=0");
  EXPECT_EQ(InstallPath(), "C:\\Program Files (x86)\\Orvo");
  EXPECT_EQ(Shared("SendUsageStatistics"), 1u);
  EXPECT_EQ(Shared("UseExtension"), 0u);
  EXPECT_TRUE(view_.Checked(flow::control::kStatisticsBox));
  // In the 32-bit view of the process, where the suite's 32-bit programs read them.
  EXPECT_EQ(platform::Reg().ReadDword(Hive::kLocalMachine, "SOFTWARE\\WOW6432Node\\Orvo\\Orvo 10\\Shared",
                                      "UseExtension", platform::RegView::kView64),
            0u);
  EXPECT_TRUE(log_.Contains(log::Level::kInfo, "report GA user option:1"));
  EXPECT_TRUE(log_.Contains(log::Level::kInfo, "Set SendUsageStatistics result:0"));
  EXPECT_TRUE(log_.Contains(log::Level::kInfo, "Query UseExtension result:2"));
  EXPECT_TRUE(log_.Contains(log::Level::kInfo, "SetValue UseExtension result:0"));
}

TEST_F(InstallSettingsTest, AStoredRefusalWinsOverTheCheckBox) {
  Store("SendUsageStatistics", 0);
  view_.SetCheck(flow::control::kStatisticsBox, true);
  options_.autoUpdate = true;
  EXPECT_EQ(Remember(Interactive(true, true)), "&cd6=0&cd5=1");
  EXPECT_FALSE(view_.Checked(flow::control::kStatisticsBox));
  EXPECT_EQ(Shared("SendUsageStatistics"), 0u);  // not rewritten
  EXPECT_EQ(Shared("UseExtension"), 1u);
}

TEST_F(InstallSettingsTest, SilentRunsStoreOnlyTheirStatisticsRefusal) {
  EXPECT_EQ(Remember(Silent()), "&cd6=0&cd5=0");
  EXPECT_FALSE(InstallPath().has_value());
  EXPECT_FALSE(Shared("UseExtension").has_value());
  EXPECT_EQ(Shared("SendUsageStatistics"), 0u);

  Store("SendUsageStatistics", 1);  // an earlier interactive run's choice holds
  EXPECT_EQ(Remember(Silent()), "&cd6=1&cd5=0");
}

TEST_F(InstallSettingsTest, HostModeTakesTheStoredFileAssociationChoice) {
  options_.silent = options_.daemon = true;
  Remember(Silent());  // nothing stored yet: the option stays
  EXPECT_TRUE(options_.useExtension);
  Store("UseExtension", 0);
  Remember(Silent());
  EXPECT_FALSE(options_.useExtension);
  EXPECT_EQ(Shared("UseExtension"), 0u);

  options_.daemon = false;  // a silent run outside host mode reads it but keeps its option
  options_.useExtension = true;
  Remember(Silent());
  EXPECT_TRUE(options_.useExtension);
}

TEST_F(InstallSettingsTest, AStoredValueOfAnotherTypeIsAReadError) {
  EXPECT_EQ(platform::Reg().CreateKey(Hive::kLocalMachine, kSuiteSharedKey), platform::error::kSuccess);
  EXPECT_EQ(platform::Reg().SetString(Hive::kLocalMachine, kSuiteSharedKey, "SendUsageStatistics", "1"),
            platform::error::kSuccess);
  EXPECT_EQ(Remember(Interactive(false, true)), "&cd6=0&cd5=0");
  EXPECT_TRUE(log_.Contains(log::Level::kError, "Query registry SendUsageStatistics error:13"));
  EXPECT_EQ(platform::Reg().ReadString(Hive::kLocalMachine, kSuiteSharedKey, "SendUsageStatistics"), "1");
}

}  // namespace
}  // namespace orvo::telemetry
