// The built installer with its window on a private X display, worked as a person would with clicks and
// keys: a failed download answered in the error dialog and reported through the report form to the local
// helpdesk, and a custom installation chosen in the installation settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "deploy/zip_fixtures.h"
#include "e2e/install_fixture.h"
#include "e2e/x_session.h"
#include "flow/controller_ids.h"
#include "ui/main_window_layout.h"
#include "ui/popup_dialog.h"

namespace orvo::test {
namespace {

namespace stdfs = std::filesystem;
namespace control = flow::control;
namespace page = flow::page;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kMainWindow = "Orvo Installer .+";  // the title carries the version
constexpr const char* kDialog = "Orvo Installer";
constexpr const char* kReportForm = "Error Report";
constexpr const char* kCredential = "ZTJlOnRpY2tldA== ==";
constexpr const char* kSuite = R"(C:\Program Files (x86)\Orvo\Suite)";
constexpr auto kLimit = 60s;
// A window that has just been mapped may not be drawn and ready for input yet.
constexpr auto kSettle = 1500ms;

std::string Slurp(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DialogsEndToEnd : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    x_ = XSession::Start(root_);
    ASSERT_NE(x_, nullptr);
    // The run's debugger output (standard error) carries the log's lines also after the log went into the
    // report; the helpdesk is the local service.
    extraEnvironment_ = "DISPLAY=" + x_->Display() + " QT_QPA_PLATFORM=xcb ORVO_DEBUG_OUTPUT=1 ORVO_HELPDESK=" +
                        service_->BaseUrl() + " ORVO_HELPDESK_CREDENTIAL='" + kCredential + "' ";
    // The sanitizer build's leak check at the end of a run: not the system libraries Qt loads for X.
    extraEnvironment_ += "LSAN_OPTIONS=suppressions=" ORVO_SOURCE_DIR "/tests/e2e/lsan_suppressions.txt ";
  }

  // Waits until the run's standard error holds the text.
  bool WaitForOutput(const std::string& text, std::chrono::seconds limit = kLimit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Slurp(root_.Root() / "run.err").find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  // A click on the main window's control as the page lays it out: near the left end of boxes and links,
  // and near the right end of the main button, which grows leftwards with its text.
  void ClickControl(const std::string& window, int page_id, int control_id, bool settings_open = false) {
    const auto rects = ui::LayOut({.page = page_id, .settings_open = settings_open});
    ASSERT_EQ(rects.count(control_id), 1u) << control_id;
    const QRect rect = rects.at(control_id);
    const bool main_button = control_id == control::kInstallNow;
    x_->Click(window, main_button ? rect.right() - 20 : rect.left() + 8, rect.center().y());
  }

  // A click in the middle of a dialog's control, given in dialog units.
  void ClickDialog(const std::string& window, int x, int y, int width, int height) {
    x_->Click(window, ui::CPopupDialogBase::FromDialogUnits(x, y, width, height).center().x(),
              ui::CPopupDialogBase::FromDialogUnits(x, y, width, height).center().y());
  }

  void Shot(const std::string& name) {
    const stdfs::path png = BinaryDir() / "e2e-shots" / (name + ".png");
    EXPECT_TRUE(x_->Screenshot(png)) << png;
  }

  // A run with one product whose download always breaks off: the first failure counts down and retries by
  // itself, the second waits and is given up. Ends on the failure page, whose main button opens the form.
  std::string FailTheDownload(StartedRun& run) {
    service_->AddFile("settings.json", Json{{"download_retry_numbers", 0}, {"download_retry_interval", 2}}.dump());
    std::vector<Component> components = {PhotoSetup()};
    Publish(components);
    ServeConfiguration(components);
    service_->AddFault({{"path", "/files/OrvoPhotoSetup.exe"}, {"drop_after", 2}});
    run = StartRun("/noselfupdate");
    const auto window = x_->WaitForWindow(kMainWindow, kLimit);
    if (!window) {
      ADD_FAILURE() << "no main window: " << Slurp(root_.Root() / "run.err");
      return {};
    }
    std::this_thread::sleep_for(kSettle);
    ClickControl(*window, page::kWelcome, control::kLicenceBox);
    ClickControl(*window, page::kWelcome, control::kInstallNow);

    // The countdown's dialog: it goes away by itself once it has pressed Retry.
    const auto counting = x_->WaitForWindowBesides(kDialog, *window, kLimit);
    EXPECT_TRUE(counting.has_value()) << "no error dialog";
    EXPECT_TRUE(WaitForOutput("Handling Download Failed - User try again."));
    // The second failure's dialog waits for the user, who gives up.
    EXPECT_TRUE(WaitForOutput("Handling Download Failed.", kLimit));
    std::optional<std::string> waiting;
    for (auto end = std::chrono::steady_clock::now() + kLimit; !waiting && std::chrono::steady_clock::now() < end;) {
      waiting = x_->WaitForWindowBesides(kDialog, *window, 1s);
      if (waiting && waiting == counting) waiting.reset();  // the first one, still fading out
    }
    EXPECT_TRUE(waiting.has_value()) << "no second error dialog";
    std::this_thread::sleep_for(kSettle);
    if (waiting) x_->Key(*waiting, "Escape");
    EXPECT_TRUE(WaitForOutput("Handling Download Failed - User skip."));
    RunResult so_far;
    so_far.requests = service_->Requests();
    EXPECT_THAT(RequestsFor(so_far, "/files/OrvoPhotoSetup.exe"), SizeIs(2));
    return *window;
  }

  // On the failure page: Send report, the form filled with a valid address, Send; waits for the result.
  void SendReport(const std::string& window) {
    std::this_thread::sleep_for(500ms);
    ClickControl(window, page::kFailureOrReport, control::kInstallNow);
    const auto form = x_->WaitForWindow(kReportForm, kLimit);
    ASSERT_TRUE(form.has_value()) << "no report form";
    std::this_thread::sleep_for(kSettle);
    const struct {
      int y;
      const char* text;
    } fields[] = {{10, "Ann Example"}, {28, "ann@example.com"}, {46, "Setup failed"}};
    for (const auto& field : fields) {
      ClickDialog(*form, 102, field.y, 188, 13);
      x_->Type(*form, field.text);
    }
    ClickDialog(*form, 10, 78, 280, 94);
    x_->Type(*form, "The download broke off twice.");
    std::this_thread::sleep_for(500ms);  // the form's check enables Send within 100 ms
    ClickDialog(*form, 225, 180, 65, 16);
    EXPECT_TRUE(x_->WaitUntilGone(kReportForm, kLimit));
    EXPECT_TRUE(WaitForOutput("Report result: "));
    Shot("report-result");
  }

  // The whole run: the failed download, the report sent from the failure page, then Close on the result page,
  // which ends the run.
  RunResult ReportAFailedDownload() {
    StartedRun run;
    const std::string window = FailTheDownload(run);
    if (!window.empty()) {
      SendReport(window);
      ClickControl(window, page::kFailureOrReport, control::kInstallNow);
    }
    return FinishRun(run);
  }

  // Whether the run's standard error holds the text (it holds the whole log: only the answer is shown).
  static bool SaidOnStandardError(const RunResult& result, const std::string& text) {
    return result.errors.find(text) != std::string::npos;
  }

  std::unique_ptr<XSession> x_;
};

TEST_F(DialogsEndToEnd, AFailedDownloadIsReportedThroughTheFormAndTheHelpdeskRecordsTheTicket) {
  const RunResult result = ReportAFailedDownload();
  ASSERT_TRUE(result.ended);
  EXPECT_TRUE(SaidOnStandardError(result, "Report result: Thanks, your report has been sent."));
  // The helpdesk's credential is in no line of the run.
  EXPECT_FALSE(SaidOnStandardError(result, "ZTJlOnRpY2tldA"));
  EXPECT_EQ(result.log.find("ZTJlOnRpY2tldA"), std::string::npos);

  const auto tickets = RequestsFor(result, "/api/v2/tickets");
  ASSERT_THAT(tickets, SizeIs(1));
  const Json& ticket = tickets[0];
  EXPECT_EQ(ticket["status"], 201);
  EXPECT_EQ(ticket["headers"]["authorization"], std::string("Basic ") + kCredential);
  std::vector<Json> parts = ticket["ticket_parts"];
  ASSERT_FALSE(parts.empty());
  const Json attachment = parts.back();
  parts.pop_back();
  EXPECT_THAT(parts, ElementsAre(Json{{"name", "subject"}, {"value", "Setup failed"}},
                                 Json{{"name", "email"}, {"value", "ann@example.com"}},
                                 Json{{"name", "description"}, {"value", "The&nbsp;download&nbsp;broke&nbsp;off&nbsp;twice."}},
                                 Json{{"name", "name"}, {"value", "Ann Example"}},
                                 Json{{"name", "group_id"}, {"value", "7231876812337"}},
                                 Json{{"name", "status"}, {"value", "2"}}, Json{{"name", "priority"}, {"value", "1"}},
                                 Json{{"name", "type"}, {"value", "Problem"}},
                                 Json{{"name", "custom_fields[cf_version]"}, {"value", "Other"}},
                                 Json{{"name", "custom_fields[cf_categroy]"}, {"value", "Install / Uninstall"}},
                                 Json{{"name", "tags[]"}, {"value", "Installation Failure"}},
                                 Json{{"name", "tags[]"}, {"value", kInstallId}},
                                 Json{{"name", "tags[]"}, {"value", "Download failed"}},
                                 Json{{"name", "tags[]"}, {"value", "Download failed"}}));

  // The attachment is the zip of the run's logs, left in the working folder under the name it was sent by.
  EXPECT_EQ(attachment["name"], "attachments[]");
  const std::string sent_name = attachment["filename"];
  const stdfs::path archive = WorkFolder() / sent_name.substr(sent_name.rfind('\\') + 1);
  ASSERT_TRUE(stdfs::exists(archive)) << sent_name;
  EXPECT_EQ(attachment["size"], stdfs::file_size(archive));
  const stdfs::path unpacked = root_.Root() / "unpacked";
  stdfs::create_directories(unpacked);
  const std::string unzip = "unzip -q -o '" + archive.string() + "' -d '" + unpacked.string() + "'";
  ASSERT_EQ(std::system(unzip.c_str()), 0) << unzip;
  std::vector<std::string> entries;
  for (const auto& entry : stdfs::directory_iterator(unpacked)) entries.push_back(entry.path().filename().string());
  ASSERT_THAT(entries, SizeIs(1));
  EXPECT_EQ(Slurp(unpacked / entries[0]), Slurp(WorkFolder() / entries[0])) << entries[0];
  EXPECT_THAT(entries[0], ::testing::EndsWith(".Log"));
}

TEST_F(DialogsEndToEnd, AHelpdeskThatAnswers500LeavesTheReportUnsent) {
  service_->AddFault({{"path", "/api/v2/tickets"}, {"status", 500}});
  const RunResult result = ReportAFailedDownload();
  ASSERT_TRUE(result.ended);
  EXPECT_TRUE(SaidOnStandardError(result, "Report result: Failed to send feedback for now. Please try again later."));
  const auto tickets = RequestsFor(result, "/api/v2/tickets");
  ASSERT_THAT(tickets, SizeIs(1));
  EXPECT_EQ(tickets[0]["status"], 500);
}

// Three zip products offered; Orvo Video is unticked in the installation settings, so only the other two are
// downloaded and installed.
TEST_F(DialogsEndToEnd, ACustomInstallationInstallsOnlyTheProductsChosen) {
  installId_ = "orvo365";  // an id whose welcome page offers the installation settings
  std::vector<Component> components;
  for (const char* name : {"Photo", "Video", "Notes"}) {
    const std::string product = std::string("Orvo ") + name;
    test::TempFolder folder;
    WriteZip(folder.Path() / "package.zip", {{std::string(name) + "/Orvo" + name + ".exe", product}});
    Component component;
    component.section = std::string("action_") + name;
    component.keys = {{"id", name},
                      {"filename", std::string("Orvo") + name + ".zip"},
                      {"uninstallid", product},
                      {"displayname", product},
                      {"mainfile", std::string("Orvo") + name + ".exe"}};
    component.bytes = Slurp(folder.Path() / "package.zip");
    components.push_back(component);
  }
  Publish(components);
  ServeConfiguration(components);
  StartedRun run = StartRun("/noselfupdate /installid orvo365");
  const auto window = x_->WaitForWindow(kMainWindow, kLimit);
  ASSERT_TRUE(window.has_value()) << Slurp(root_.Root() / "run.err");
  // The settings button works once the configuration for the offer is in.
  ASSERT_TRUE(WaitForOutput("Download Succ - ini file for settings."));
  std::this_thread::sleep_for(kSettle);
  ClickControl(*window, page::kWelcome, control::kCustomize);
  std::this_thread::sleep_for(500ms);
  ClickControl(*window, page::kWelcome, control::kInstallationSettings, true);
  const auto settings = x_->WaitForWindowBesides(kDialog, *window, kLimit);
  ASSERT_TRUE(settings.has_value()) << "no settings dialog";
  std::this_thread::sleep_for(kSettle);
  // The product list: "* Orvo Start", then the offered products in file order, a row every 28 pixels.
  const QRect list = ui::CPopupDialogBase::FromDialogUnits(213, 56, 112, 151).adjusted(1, 1, -1, -1);
  constexpr int kVideoRow = 2;
  x_->Click(*settings, list.left() + 60, list.top() + 15 + kVideoRow * 28 + 6);
  ClickDialog(*settings, 256, 223, 69, 16);  // OK
  EXPECT_TRUE(x_->WaitUntilGone(kDialog, kLimit));

  ClickControl(*window, page::kWelcome, control::kLicenceBox, true);
  ClickControl(*window, page::kWelcome, control::kInstallNow, true);
  ASSERT_TRUE(WaitForOutput("All finished."));
  std::this_thread::sleep_for(kSettle);
  Shot("custom-installation-completed");
  const auto completed = ui::LayOut({.page = page::kCompleted});
  x_->Click(*window, completed.at(ui::part::kCloseButton).center().x(), completed.at(ui::part::kCloseButton).center().y());
  const RunResult result = FinishRun(run);
  ASSERT_TRUE(result.ended);

  // (The log is long: only whether it holds the lines is shown.)
  EXPECT_TRUE(result.log.find("Installation Settings : Custom Installation") != std::string::npos);
  EXPECT_TRUE(result.log.find("Installation Settings : Orvo Video is unselected") != std::string::npos);
  // Where in the suite folder a package puts its file is the packages' business; here only whether it is there.
  const auto installed = [this](const char* name) {
    std::error_code error;
    for (const auto& entry : stdfs::recursive_directory_iterator(root_.Linux(kSuite), error)) {
      if (entry.path().filename() == std::string("Orvo") + name + ".exe") return true;
    }
    return false;
  };
  EXPECT_TRUE(installed("Photo"));
  EXPECT_TRUE(installed("Notes"));
  EXPECT_FALSE(installed("Video"));
  EXPECT_THAT(RequestsFor(result, "/files/OrvoVideo.zip"), IsEmpty());
  EXPECT_THAT(RequestsFor(result, "/files/OrvoNotes.zip"), SizeIs(1));
}

}  // namespace
}  // namespace orvo::test
