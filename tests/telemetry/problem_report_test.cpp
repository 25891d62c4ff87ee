// A problem report sent from the failure page through the download client to the local helpdesk: what the
// helpdesk records, and the result page the answer leads to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "deploy/zip_extract.h"
#include "flow/controller_fixture.h"
#include "flow/controller_ids.h"
#include "platform/file_system.h"
#include "support/file_text.h"
#include "support/log_capture.h"
#include "system/error_list.h"
#include "telemetry/problem_report.h"

namespace orvo::telemetry {
namespace {

using flow::test::ControllerHarness;
using flow::test::HarnessOptions;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;

constexpr const char* kCredential = "dGVzdDp0aWNrZXQ= ==";
constexpr const char* kSent = "Thanks, your report has been sent.";
constexpr const char* kNotSent = "Failed to send feedback for now. Please try again later.";

// One run whose configuration is missing (404), so it ends on the failure page, where the user sends the
// report form.
class ReportRun {
 public:
  ReportRun() : credential_("ORVO_HELPDESK_CREDENTIAL", kCredential), h(Options()) {}

  // Runs to the failure page; the shared error list then holds what this run gathered.
  void FailInstall() {
    h.Start();
    sys::TakeSharedErrors();
    h.PressInstallNow();
    ASSERT_TRUE(h.PumpUntil([&] { return h.Controller().PageId() == flow::page::kFailureOrReport; }));
  }

  // Sends the form and waits for the result page.
  void SendReport() {
    h.dialogs.report = plan::ReportData{
        .email = "ann@example.com", .subject = "Setup failed", .message = "It stopped.\r\nTwice now", .name = "Ann"};
    h.PressInstallNow();
    ASSERT_TRUE(h.PumpUntil([&] { return h.Controller().Phase() == flow::phase::kReportFinished; }));
  }

  std::vector<Json> Tickets() const { return h.service->RequestsTo("/api/v2/tickets"); }

 private:
  static HarnessOptions Options() {
    HarnessOptions options;
    options.report = std::make_shared<HelpdeskProblemReport>(options.installId);
    return options;
  }

  test::ScopedEnv credential_;

 public:
  ControllerHarness h;
};

void ExpectNoLineHoldsTheCredential(const log::ScopedCapture& capture) {
  for (const auto& entry : capture.Entries()) EXPECT_THAT(entry.message, Not(HasSubstr("dGVzdDp0aWNrZXQ")));
}

TEST(ProblemReportTest, TheHelpdeskRecordsTheFormTheTagsAndTheZippedLogs) {
  ReportRun run;
  run.FailInstall();
  const std::vector<std::string> gathered = sys::SharedErrors();
  ASSERT_THAT(gathered, ::testing::Contains("HttpCode-404"));
  const std::string log_path = log::GetPath();
  log::ScopedCapture capture;
  run.SendReport();

  EXPECT_EQ(run.h.view.model.MessageLink(), kSent);
  const auto tickets = run.Tickets();
  ASSERT_EQ(tickets.size(), 1u);
  const Json& ticket = tickets[0];
  EXPECT_EQ(ticket["method"], "POST");
  EXPECT_EQ(ticket["status"], 201);
  EXPECT_EQ(ticket["headers"]["authorization"], std::string("Basic ") + kCredential);
  EXPECT_EQ(ticket["headers"]["content-type"],
            "multipart/form-data; boundary=------EwyZypUqfwMalxrhlqXxKb6KhyiStFqlu5");
  EXPECT_EQ(ticket["headers"]["content-length"], std::to_string(ticket["body_size"].get<std::size_t>()));
  EXPECT_EQ(ticket["headers"]["accept"], "*/*");

  std::vector<Json> expected = {
      {{"name", "subject"}, {"value", "Setup failed"}},
      {{"name", "email"}, {"value", "ann@example.com"}},
      {{"name", "description"}, {"value", "It&nbsp;stopped.<br/>Twice&nbsp;now"}},
      {{"name", "name"}, {"value", "Ann"}},
      {{"name", "group_id"}, {"value", "7231876812337"}},
      {{"name", "status"}, {"value", "2"}},
      {{"name", "priority"}, {"value", "1"}},
      {{"name", "type"}, {"value", "Problem"}},
      {{"name", "custom_fields[cf_version]"}, {"value", "Other"}},
      {{"name", "custom_fields[cf_categroy]"}, {"value", "Install / Uninstall"}},
      {{"name", "tags[]"}, {"value", "Installation Failure"}},
      {{"name", "tags[]"}, {"value", "uqe9137"}},
  };
  for (const std::string& tag : gathered) expected.push_back({{"name", "tags[]"}, {"value", tag}});
  const std::vector<Json> parts = ticket["ticket_parts"];
  ASSERT_EQ(parts.size(), expected.size() + 1);
  EXPECT_THAT(std::vector<Json>(parts.begin(), parts.end() - 1), ElementsAreArray(expected));
  EXPECT_THAT(sys::SharedErrors(), ::testing::IsEmpty());

  // The attachment: the archive in the working folder under its full path, sent whole, holding the log.
  const Json& attachment = parts.back();
  EXPECT_EQ(attachment["name"], "attachments[]");
  const std::string archive = attachment["filename"];
  EXPECT_EQ(archive.rfind(run.h.Controller().WorkFolder() + "\\", 0), 0u) << archive;
  EXPECT_EQ(archive.substr(archive.size() - 4), ".zip");
  const std::string bytes = test::ReadText(run.h.root.Linux(archive));
  EXPECT_EQ(attachment["size"], bytes.size());
  EXPECT_EQ(attachment["md5"], flow::test::Md5Of(run.h.root, bytes));
  const std::string unpacked = run.h.WorkPath("unpacked");
  ASSERT_EQ(platform::fs::CreateFolder(unpacked), 0u);
  ASSERT_EQ(deploy::ExtractZip(archive, unpacked), 0);
  const std::string log_name = log_path.substr(log_path.rfind('\\') + 1);
  const std::string logged = test::ReadText(run.h.root.Linux(log_path));
  EXPECT_FALSE(logged.empty());
  EXPECT_EQ(test::ReadText(run.h.root.Linux(unpacked + "\\" + log_name)), logged);

  ExpectNoLineHoldsTheCredential(capture);
}

// Only 201 counts as created; any other answer, accepted or not, ends on the failure text.
TEST(ProblemReportTest, TheResultPageFollowsTheHelpdesksStatus) {
  struct Case {
    int status;
    const char* text;
  };
  for (const Case& c : {Case{201, kSent}, Case{200, kNotSent}, Case{500, kNotSent}}) {
    ReportRun run;
    if (c.status != 201) run.h.service->AddFault({{"path", "/api/v2/tickets"}, {"status", c.status}});
    run.FailInstall();
    log::ScopedCapture capture;
    run.SendReport();
    EXPECT_EQ(run.h.view.model.MessageLink(), c.text) << c.status;
    EXPECT_EQ(run.h.view.model.Text(flow::control::kInstallNow), "Close") << c.status;
    const auto tickets = run.Tickets();
    ASSERT_EQ(tickets.size(), 1u) << c.status;
    EXPECT_EQ(tickets[0]["status"], c.status);
    EXPECT_EQ(capture.Contains("Ticket send status:500."), c.status == 500);
    ExpectNoLineHoldsTheCredential(capture);
  }
}

}  // namespace
}  // namespace orvo::telemetry
