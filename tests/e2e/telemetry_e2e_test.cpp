// Interactive ("/accepteula") runs of the built installer: the one install statistic each sends to the
// account service, the environment snapshot in the log and the user's choices in the registry. (Silent and
// host-mode runs, which send none, are checked in install_e2e_test.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "e2e/install_fixture.h"
#include "platform/platform.h"
#include "platform/registry.h"

namespace orvo::test {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using platform::Hive;

class TelemetryEndToEnd : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    // The product page an interactive run opens goes to a stand-in for the desktop's opener, which notes it.
    const stdfs::path bin = root_.Root() / "fake-bin";
    stdfs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << SetupProgram("xdg-open", 0);
    stdfs::permissions(bin / "xdg-open", stdfs::perms::owner_all);
    extraEnvironment_ = "PATH='" + bin.string() + "':\"$PATH\" ";
  }

  RunResult AcceptedRun(std::vector<Component> components) {
    Publish(components);
    ServeConfiguration(components);
    return Run("/accepteula");
  }

  std::optional<std::uint32_t> SharedValue(const char* name) {
    return root_.Platform().registry->ReadDword(Hive::kLocalMachine, "Software\\Orvo\\Orvo 10\\Shared", name);
  }
};

TEST_F(TelemetryEndToEnd, AnAcceptedInstallSendsOneStatisticAndStoresTheChoices) {
  const RunResult result = AcceptedRun({VcRuntime(), PhotoSetup()});
  EXPECT_EQ(result.exit_code, 0) << result.errors;

  const std::vector<nlohmann::json> statistics = RequestsFor(result, "/api/stat");
  ASSERT_THAT(statistics, SizeIs(1));
  EXPECT_EQ(statistics[0].value("stat_event", ""),
            R"({"event":{"orvo.installer.uqe9137stub.orvo.start":1,"orvo.installer.uqe9137stub.orvo.success":1}})");
  EXPECT_EQ(Count(result.log, "Debug Data for send, InstallId: uqe9137\n"), 1u);
  EXPECT_EQ(Count(result.log, "Debug HTTP -Succeed to send stat request, response: {\"code\":0}\n"), 1u);

  // The snapshot, from the default system profile and the real process list.
  const std::string& log = result.log;
  EXPECT_NE(log.find("Debug OS Version:10.0 BuildNumber:19045 64bitOS:1\n"), std::string::npos);
  EXPECT_NE(log.find("Debug OS GPU Info:adapter num:0\n\n"), std::string::npos);
  EXPECT_NE(log.find("Debug ====================================================Process List====="), std::string::npos);
  EXPECT_NE(log.find("Thread-Name:OrvoInstaller.exe  Thread-ID:"), std::string::npos);
  EXPECT_LT(log.find("Debug OS Version:"), log.find("Info report GA user option:1"));

  // The choices, where the hub and the suite read them.
  EXPECT_EQ(root_.Platform().registry->ReadString(Hive::kLocalMachine, "SOFTWARE\\Orvo\\Orvo Launcher", "installPath"),
            "C:\\Program Files (x86)\\Orvo");  // the folder of Install Now, before the suite's own is added
  EXPECT_EQ(SharedValue("SendUsageStatistics"), 1u);
  EXPECT_EQ(SharedValue("UseExtension"), 1u);

  // The run ends where a person would close the window: the completed page's button is not pressed.
  EXPECT_THAT(Runs("OrvoPhoto.exe"), IsEmpty());
}

TEST_F(TelemetryEndToEnd, AFailedRunEndsAlthoughItsStatisticFindsNoService) {
  // The hub names an account service that is not there: the statistic fails and the run still ends.
  root_.WriteFile("C:\\Users\\" + root_.Platform().drive.UserName() +
                      "\\AppData\\Roaming\\Orvo\\Orvo Start\\OrvoStartSettings.json",
                  R"({"accountServer": "https://127.0.0.2"})");
  const RunResult result = AcceptedRun({PhotoSetup(1603)});
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.exit_code, -1) << result.errors;
  EXPECT_THAT(RequestsFor(result, "/api/stat"), IsEmpty());
  EXPECT_EQ(Count(result.log, "Debug Data for send, InstallId: uqe9137\n"), 1u);
  EXPECT_EQ(Count(result.log, "Error HTTP - Failed to send stat request, response: \n"), 1u);
  EXPECT_THAT(Runs("OrvoPhoto.exe"), IsEmpty());
}

}  // namespace
}  // namespace orvo::test
