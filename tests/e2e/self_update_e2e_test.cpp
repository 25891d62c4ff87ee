// The self-update of the built installer against the local account service: a newer version offered by
// update.json (a copy of the built installer, packed by the test) takes the run over; a failing download
// ends an unattended run as failed; every run that must not check does not; an unreachable update service
// costs the run nothing but the check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "deploy/zip_fixtures.h"
#include "e2e/install_fixture.h"
#include "platform/platform.h"

namespace orvo::test {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Json = nlohmann::json;

constexpr const char* kHandover = " /noselfupdate /installid uqe9137 /nomutexcheck";

class SelfUpdateEndToEnd : public InstallFixture {
 protected:
  // update.json: the installer's own entry, asking for an update (the current version is below
  // "minversion") to the given version.
  void OfferUpdate(const std::string& version) {
    const std::string url = service_->BaseUrl() + "/files/OrvoInstaller.zip";
    const Json entry = {{"appid", "0"}, {"isForce", false}, {"minversion", version}, {"version", version},
                        {"url", url}};
    service_->AddFile("update.json", Json{{"code", 0}, {"result", {entry}}}.dump());
  }
  // The built installer, packed as the update package.
  void PublishPackage() {
    const stdfs::path zip = root_.Root() / "package.zip";
    WriteZip(zip, {{"OrvoInstaller/", ""}, {"OrvoInstaller/OrvoInstaller.exe", BuiltInstaller()}});
    service_->AddFile("files/OrvoInstaller.zip", ReadLinuxFile(zip));
  }
  static std::string BuiltInstaller() { return ReadLinuxFile(BinaryDir() / "OrvoInstaller.exe"); }

  // The exit code of a process the installer started, once it has written it (the test's own runs note
  // theirs under the test's process id).
  std::optional<int> HandedOverExitCode() {
    const stdfs::path folder = root_.Root() / ".orvo" / "exit-codes";
    const std::string own = std::to_string(::getpid()) + "-";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code error;
      for (const auto& entry : stdfs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().starts_with(own)) continue;
        int code = 0;
        if (std::ifstream(entry.path()) >> code) return code;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }

  std::size_t UpdateChecks() const { return service_->RequestsTo("/api/update/check").size(); }

  // The configuration whoever runs the install gets: the photo setup alone.
  std::vector<Component> ServePhotoInstall() {
    std::vector<Component> components = {PhotoSetup()};
    Publish(components);
    ServeConfiguration(components);
    return components;
  }
};

TEST_F(SelfUpdateEndToEnd, ANewerInstallerIsUnpackedCopiedAndTakesTheRunOver) {
  OfferUpdate("2.0.1.47");
  PublishPackage();
  ServePhotoInstall();  // what the new installer then installs
  const RunResult result = Run("/accepteula");
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_THAT(result.log, HasSubstr("Debug Download self Succ.\r\n"));

  const std::string copy = "C:\\Program Files (x86)\\Orvo\\OrvoInstaller\\OrvoInstaller.exe";
  EXPECT_EQ(ReadLinuxFile(root_.Linux(copy)), BuiltInstaller());
  EXPECT_EQ(ReadLinuxFile(WorkFolder() / "temp" / "OrvoInstaller" / "OrvoInstaller.exe"), BuiltInstaller());

  // The new process logs its command line first: this run's line with the handover's options.
  ASSERT_TRUE(HandedOverExitCode().has_value()) << "the new installer did not end\n" << AllLogs();
  const std::string logs = AllLogs();
  EXPECT_THAT(logs, HasSubstr("OrvoInstaller.exe /accepteula" + std::string(kHandover) + "\n"));
  // Only this run checked; the new installer ran the install.
  EXPECT_EQ(UpdateChecks(), 1u);
  EXPECT_EQ(service_->RequestsTo("/api/install/").size(), 1u);
  EXPECT_EQ(Runs("OrvoPhotoSetup.exe").size(), 1u);
}

// The built installer carries its own version (2.0.1.46): an unpacked copy of it left by an earlier run is
// what the service offers, so it is started without a download.
TEST_F(SelfUpdateEndToEnd, AnEarlierUnpackedCopyAtTheOfferedVersionIsStartedWithoutADownload) {
  const stdfs::path cached = WorkFolder() / "temp" / "OrvoInstaller" / "OrvoInstaller.exe";
  stdfs::create_directories(cached.parent_path());
  stdfs::copy_file(BinaryDir() / "OrvoInstaller.exe", cached);
  const Json entry = {{"appid", "0"}, {"isForce", true}, {"version", "2.0.1.46"},
                      {"url", service_->BaseUrl() + "/files/OrvoInstaller.zip"}};
  service_->AddFile("update.json", Json{{"code", 0}, {"result", {entry}}}.dump());
  ServePhotoInstall();
  const RunResult result = Run("/accepteula");
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_THAT(result.log, HasSubstr("Update Check Done, the latest version file has been downloaded, run it"));
  EXPECT_THAT(service_->RequestsTo("/files/OrvoInstaller.zip"), IsEmpty());
  ASSERT_TRUE(HandedOverExitCode().has_value()) << "the new installer did not end\n" << AllLogs();
  EXPECT_THAT(AllLogs(), HasSubstr("OrvoInstaller.exe /accepteula" + std::string(kHandover) + "\n"));
  EXPECT_EQ(Runs("OrvoPhotoSetup.exe").size(), 1u);
}

TEST_F(SelfUpdateEndToEnd, AFailingDownloadRetriesOnceThenEndsTheUnattendedRunAsFailed) {
  service_->AddFile("settings.json", R"({"download_retry_numbers":1,"download_retry_interval":1})");
  OfferUpdate("2.0.1.47");
  PublishPackage();
  service_->AddFault({{"path", "/files/OrvoInstaller.zip"}, {"drop_after", 100}});
  const RunResult result = Run("/accepteula");
  EXPECT_EQ(result.exit_code, -1) << result.errors;
  EXPECT_EQ(Count(result.log, "Debug Download self Failed.\r\n"), 2u);
  EXPECT_EQ(Count(result.log, "Debug Handling Download self update Failed - User try again.\r\n"), 1u);
  EXPECT_EQ(Count(result.log, "Debug Handling Download self Failed - User skip.\r\n"), 1u);
  EXPECT_EQ(service_->RequestsTo("/files/OrvoInstaller.zip").size(), 2u);
  EXPECT_THAT(service_->RequestsTo("/api/install/"), IsEmpty());
}

TEST_F(SelfUpdateEndToEnd, RunsThatMustNotCheckDoNot) {
  OfferUpdate("9.0");
  PublishPackage();
  const std::vector<Component> components = ServePhotoInstall();
  // A copy with a local configuration beside it, in the folder "OrvoInstaller" next to the executable.
  const stdfs::path local = root_.Root() / "local" / "OrvoInstaller.exe";
  stdfs::create_directories(local.parent_path() / "OrvoInstaller");
  stdfs::copy_file(BinaryDir() / "OrvoInstaller.exe", local);
  std::ofstream(local.parent_path() / "OrvoInstaller" / "suite.ini") << ConfigurationText(components);
  struct Case {
    const char* name;
    std::string arguments;
    stdfs::path installer;
  };
  const Case cases[] = {
      {"silent", "/silent", {}},
      {"without self-update", "/accepteula /noselfupdate", {}},
      {"a managed deployment's id", "/accepteula /installid uqe9137vl", {}},
      {"a local configuration", "/accepteula", local},
      {"uninstall", "/uninstall all", TemporaryInstallerCopy()},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.arguments, c.installer);
    EXPECT_TRUE(result.ended) << c.name << "\n" << result.log << result.errors;
    EXPECT_EQ(UpdateChecks(), 0u) << c.name;
    EXPECT_THAT(result.log, Not(HasSubstr("Start Update Check"))) << c.name;
  }
  RunHost(ItemList(components));
  EXPECT_EQ(UpdateChecks(), 0u) << "host mode";
}

TEST_F(SelfUpdateEndToEnd, AnUnreachableUpdateServiceCostsTheCheckAndTheInstallGoesOn) {
  root_.WriteFile("C:\\Users\\" + root_.Platform().drive.UserName() +
                      "\\AppData\\Roaming\\Orvo\\Orvo Start\\OrvoStartSettings.json",
                  R"({"versionServer": "https://127.0.0.1:1/api/update/check"})");
  ServePhotoInstall();
  const RunResult result = Run("/accepteula");
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_THAT(result.log, HasSubstr("Info Start Update Check - url: https://127.0.0.1:1/api/update/check\n"));
  EXPECT_THAT(result.log, HasSubstr("Debug Checking self update Failed.\r\n"));
  EXPECT_EQ(Runs("OrvoPhotoSetup.exe").size(), 1u);
  EXPECT_EQ(UpdateChecks(), 0u);
}

}  // namespace
}  // namespace orvo::test
