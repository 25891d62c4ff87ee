// The self-update on the controller: the real check against the local account service (update.json), the
// package's download and unpacking, the installed copy and the handover (recorded, nothing is started),
// and what a failure leaves the user.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "deploy/zip_fixtures.h"
#include "flow/controller_fixture.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/system_drive.h"
#include "strings/string_cache.h"
#include "support/log_capture.h"
#include "support/pe_builder.h"

namespace orvo::flow::test {
namespace {

using Json = nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kOffered = "2.0.1.50";
constexpr const char* kNewInstaller = "#!/bin/sh\necho new installer\n";
constexpr const char* kHandover = " /noselfupdate /installid uqe9137 /nomutexcheck";

HarnessOptions WithUpdateCheck() {
  HarnessOptions options;
  options.updateCheck = true;
  return options;
}

std::string ZipBytes(const orvo::test::TestRoot& root, const std::vector<orvo::test::ZipEntry>& entries) {
  const std::filesystem::path file = root.Root() / "fixture.zip";
  orvo::test::WriteZip(file, entries);
  return orvo::test::ReadLinuxFile(file);
}

std::string UnpackedInstaller() {
  return platform::JoinPath(platform::Drive().KnownFolderPath(platform::KnownFolder::kTemp),
                            "OrvoInstaller\\uqe9137\\temp\\OrvoInstaller\\OrvoInstaller.exe");
}

std::string InstalledCopy() {
  return platform::JoinPath(platform::Drive().KnownFolderPath(platform::KnownFolder::kProgramFiles),
                            "Orvo\\OrvoInstaller\\OrvoInstaller.exe");
}

class SelfUpdateTest : public ::testing::Test {
 protected:
  explicit SelfUpdateTest(bool accept_eula = true) : h(WithUpdateCheck()) { h.options.acceptEula = accept_eula; }

  // The service offers the package for the installer's own entry (forced, version kOffered).
  void Offer(const std::string& package, Json extra = Json::object()) {
    Json entry = {{"appid", "0"}, {"isForce", true}, {"version", kOffered},
                  {"url", h.Publish("OrvoInstaller.zip", package)}};
    entry.update(extra);
    h.service->AddFile("update.json", Json{{"code", 0}, {"result", {entry}}}.dump());
  }
  std::string GoodPackage() {
    return ZipBytes(h.root, {{"OrvoInstaller/", ""}, {"OrvoInstaller/OrvoInstaller.exe", kNewInstaller}});
  }
  // The run to its end: its exit code, as the process would return it.
  int ExitCode() {
    const std::optional<int> quit = h.RunToEnd();
    EXPECT_TRUE(quit.has_value()) << "the run did not end";
    return h.Controller().ExitCode(quit.value_or(-100));
  }
  std::vector<platform::SpawnRequest> Starts() {
    std::lock_guard guard(h.launches->mutex);
    return h.launches->requests;
  }
  std::size_t UpdateChecks() const { return h.service->RequestsTo("/api/update/check").size(); }

  ControllerHarness h;
};

TEST_F(SelfUpdateTest, AnOfferedUpdateIsUnpackedCopiedAndTakesTheRunOver) {
  Offer(GoodPackage());
  h.Start();
  EXPECT_EQ(ExitCode(), 0);

  const std::vector<platform::SpawnRequest> starts = Starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].application, UnpackedInstaller());
  EXPECT_EQ(starts[0].command_line, platform::OwnCommandLine() + kHandover);
  EXPECT_EQ(platform::fs::ReadFile(InstalledCopy()), kNewInstaller);
  EXPECT_FALSE(platform::fs::Exists(InstalledCopy() + ".part"));
  // The automatic Install Now waited for the check and never started an install.
  EXPECT_TRUE(h.Controller().Plan().empty());
  EXPECT_NE(h.Controller().CurrentStep().type, plan::StepType::FetchConfiguration);
  EXPECT_THAT(h.service->RequestsTo("/api/install/"), IsEmpty());
  EXPECT_EQ(h.FileRequests("OrvoInstaller.zip").size(), 1u);
  // The progress page in its two update modes, under the update header; the bar at 50 and 100 from the
  // check, 0 for the download, 100 when unpacked.
  EXPECT_TRUE(h.view.model.SelfUpdateMode());
  EXPECT_THAT(h.view.statusLines, ElementsAre("Checking online...", "Downloading Orvo Installer"));
  EXPECT_EQ(h.view.model.MessageLink(), strings::Text(374));
  EXPECT_EQ(h.view.model.Text(control::kTitle), strings::Text(345));
  ASSERT_GE(h.view.progress.size(), 3u);
  EXPECT_THAT(std::vector<int>(h.view.progress.begin(), h.view.progress.begin() + 3), ElementsAre(50, 100, 0));
  EXPECT_EQ(h.view.progress.back(), 100);
}

// A copy unpacked by an earlier run is used when its file version is the offered one, else fetched anew.
TEST_F(SelfUpdateTest, AnEarlierUnpackedCopyIsStartedOnlyAtTheOfferedVersion) {
  const std::string cached = orvo::test::BuildVersionedPe({2, 0, 1, 50}, {2, 0, 1, 50}, {});
  h.root.WriteFile(UnpackedInstaller(), cached);
  Offer(GoodPackage());
  log::ScopedCapture capture;
  h.Start();
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_THAT(h.FileRequests("OrvoInstaller.zip"), IsEmpty());
  ASSERT_EQ(Starts().size(), 1u);
  EXPECT_EQ(Starts()[0].application, UnpackedInstaller());
  EXPECT_EQ(platform::fs::ReadFile(InstalledCopy()), cached);
  EXPECT_TRUE(capture.Contains("Update Check Done, the latest version file has been downloaded, run it"));
}

TEST_F(SelfUpdateTest, AnEarlierCopyThatDoesNotStartIsDownloadedAfresh) {
  h.root.WriteFile(UnpackedInstaller(), orvo::test::BuildVersionedPe({2, 0, 1, 50}, {2, 0, 1, 50}, {}));
  int starts = 0;
  h.launches->answer = [&starts](const platform::SpawnRequest&) { return ++starts == 1 ? -193 : 0; };
  Offer(GoodPackage());
  h.Start();
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(h.FileRequests("OrvoInstaller.zip").size(), 1u);
  EXPECT_EQ(Starts().size(), 2u);
  EXPECT_EQ(platform::fs::ReadFile(UnpackedInstaller()), kNewInstaller);
}

TEST_F(SelfUpdateTest, AnEarlierCopyOfAnotherVersionIsReplacedByTheDownload) {
  h.root.WriteFile(UnpackedInstaller(), orvo::test::BuildVersionedPe({2, 0, 1, 49}, {2, 0, 1, 49}, {}));
  Offer(GoodPackage());
  h.Start();
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(h.FileRequests("OrvoInstaller.zip").size(), 1u);
  EXPECT_EQ(platform::fs::ReadFile(UnpackedInstaller()), kNewInstaller);
}

TEST_F(SelfUpdateTest, AFailedDownloadOffersRetryWhichDownloadsAgain) {
  Offer(GoodPackage());
  h.service->AddFault({{"path", "/files/OrvoInstaller.zip"}, {"times", 1}, {"drop_after", 10}});
  h.dialogs.errorScript = {ErrorAnswer{kAnswerRetry}};
  log::ScopedCapture capture;
  h.Start();
  EXPECT_EQ(ExitCode(), 0);
  ASSERT_EQ(h.dialogs.errors.size(), 1u);
  EXPECT_EQ(h.dialogs.errors[0].request.message, strings::Text(375));
  EXPECT_EQ(h.dialogs.errors[0].request.caption, "Orvo Installer");
  EXPECT_TRUE(h.dialogs.errors[0].request.retry_offered);
  EXPECT_TRUE(capture.Contains("Download self Failed.\r\n"));
  EXPECT_TRUE(capture.Contains("Handling Download self update Failed - User try again.\r\n"));
  EXPECT_EQ(h.FileRequests("OrvoInstaller.zip").size(), 2u);
  EXPECT_EQ(Starts().size(), 1u);
}

// Whatever keeps the new installer from taking over ends in the download's Retry dialog, never on a page
// that waits for ever; Cancel ends the run as failed.
TEST_F(SelfUpdateTest, NothingToHandOverToAsksAndCancelEndsTheRun) {
  struct Case {
    const char* name;
    std::vector<orvo::test::ZipEntry> entries;  // empty: the package as served answers 404
    Json extra;
    bool retry_offered;
  };
  const std::vector<Case> cases = {
      {"the package is missing", {}, Json::object(), false},
      {"no installer in the package",
       {{"OrvoInstaller/readme.txt", "x"}, {"OrvoInstaller/NotOrvoInstaller.exe", kNewInstaller}}, Json::object(),
       true},
      {"the package fails its MD5", {{"OrvoInstaller/OrvoInstaller.exe", kNewInstaller}},
       Json{{"md5", "00000000000000000000000000000000"}}, true},
  };
  for (const Case& c : cases) {
    ControllerHarness run(WithUpdateCheck());
    run.options.acceptEula = true;
    const std::string url = run.Publish("OrvoInstaller.zip", c.entries.empty() ? "" : ZipBytes(run.root, c.entries));
    if (c.entries.empty()) run.service->AddFault({{"path", "/files/OrvoInstaller.zip"}, {"status", 404}});
    Json entry = {{"appid", "0"}, {"isForce", true}, {"version", kOffered}, {"url", url}};
    entry.update(c.extra);
    run.service->AddFile("update.json", Json{{"code", 0}, {"result", {entry}}}.dump());
    log::ScopedCapture capture;
    run.Start();
    const std::optional<int> quit = run.RunToEnd();
    ASSERT_TRUE(quit.has_value()) << c.name;
    EXPECT_EQ(run.Controller().ExitCode(*quit), kExitFailed) << c.name;
    ASSERT_EQ(run.dialogs.errors.size(), 1u) << c.name;
    EXPECT_EQ(run.dialogs.errors[0].request.message, strings::Text(375)) << c.name;
    EXPECT_EQ(run.dialogs.errors[0].request.retry_offered, c.retry_offered) << c.name;
    EXPECT_TRUE(capture.Contains("Handling Download self Failed - User skip.\r\n")) << c.name;
    std::lock_guard guard(run.launches->mutex);
    EXPECT_THAT(run.launches->requests, IsEmpty()) << c.name;
    EXPECT_FALSE(platform::fs::Exists(InstalledCopy())) << c.name;
  }
}

// The installed copy is replaced whole or not at all; a copy that cannot be made does not stop the
// handover, which starts the unpacked file.
TEST_F(SelfUpdateTest, AnInstalledCopyThatCannotBeReplacedStaysAsItWas) {
  h.root.WriteFile(InstalledCopy(), "old installer");
  h.root.WriteFile(InstalledCopy() + ".part\\in-the-way", "x");  // the new copy cannot be written here
  Offer(GoodPackage());
  h.Start();
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(platform::fs::ReadFile(InstalledCopy()), "old installer");
  EXPECT_EQ(Starts().size(), 1u);
}

class SelfUpdateWithUserTest : public SelfUpdateTest {
 protected:
  SelfUpdateWithUserTest() : SelfUpdateTest(/*accept_eula=*/false) {}
};

TEST_F(SelfUpdateWithUserTest, AFailedCheckAsksAndRetryChecksAgainWithoutSwitchingPages) {
  // An answer cut short: no HTTP error status, so Retry is offered.
  h.service->AddFault({{"path", "/api/update/check"}, {"times", 1}, {"drop_after", 5}});
  h.dialogs.errorScript = {ErrorAnswer{kAnswerRetry}};
  log::ScopedCapture capture;
  h.Start();
  ASSERT_TRUE(h.PumpUntil([&] { return h.Controller().Phase() == phase::kWelcome && UpdateChecks() == 2; }));
  ASSERT_EQ(h.dialogs.errors.size(), 1u);
  EXPECT_EQ(h.dialogs.errors[0].request.message, strings::Text(377));
  EXPECT_TRUE(h.dialogs.errors[0].request.retry_offered);
  EXPECT_TRUE(capture.Contains("Checking self update Failed.\r\n"));
  EXPECT_TRUE(capture.Contains("Handling Checking self update Failed - User try again.\r\n"));
  EXPECT_EQ(h.Controller().PageId(), page::kWelcome);
  EXPECT_FALSE(h.view.model.Checked(control::kLicenceBox));
  EXPECT_FALSE(h.view.model.SelfUpdateMode());
}

TEST_F(SelfUpdateWithUserTest, AServerErrorOffersCancelOnlyAndCancelEndsTheRun) {
  h.service->AddFault({{"path", "/api/update/check"}, {"status", 503}});
  log::ScopedCapture capture;
  h.Start();
  EXPECT_EQ(ExitCode(), kExitFailed);
  ASSERT_EQ(h.dialogs.errors.size(), 1u);
  EXPECT_EQ(h.dialogs.errors[0].request.message, strings::Text(377));
  EXPECT_FALSE(h.dialogs.errors[0].request.retry_offered);
  EXPECT_TRUE(capture.Contains("Handling Checking self update Failed - User skip.\r\n"));
}

// A run that installs without waiting for its user goes on when the update service cannot be reached.
TEST_F(SelfUpdateTest, AnAutomaticRunGoesOnWithoutTheUpdateService) {
  h.service->AddFault({{"path", "/api/update/check"}, {"status", 503}});
  h.Start();
  ASSERT_TRUE(h.PumpUntil([&] { return !h.service->RequestsTo("/api/install/").empty(); }));
  for (const ShownError& shown : h.dialogs.errors) EXPECT_NE(shown.request.message, strings::Text(377));
  EXPECT_THAT(Starts(), IsEmpty());
}

// A managed deployment's id never checks; an id that also offers installation settings still fetches their
// configuration when the window opens.
TEST(SelfUpdateManagedTest, AManagedDeploymentSkipsTheCheckButFetchesTheSettingsConfiguration) {
  HarnessOptions options = WithUpdateCheck();
  options.installId = "orvo365vl";
  ControllerHarness h(options);
  h.Start();
  ASSERT_TRUE(h.PumpUntil([&] { return !h.service->RequestsTo("/api/install/").empty(); }));
  EXPECT_THAT(h.service->RequestsTo("/api/update/check"), IsEmpty());
  EXPECT_EQ(h.Controller().PageId(), page::kWelcome);
}

TEST_F(SelfUpdateTest, NoUpdateNeededLeadsToTheInstall) {
  h.service->AddFile("update.json", Json{{"code", 0}, {"result", {{{"appid", "0"}, {"version", "1.0"}}}}}.dump());
  h.Start();
  ASSERT_TRUE(h.PumpUntil([&] { return !h.service->RequestsTo("/api/install/").empty(); }));
  EXPECT_EQ(UpdateChecks(), 1u);
  EXPECT_THAT(Starts(), IsEmpty());
  EXPECT_FALSE(h.view.model.SelfUpdateMode());
}

}  // namespace
}  // namespace orvo::flow::test
