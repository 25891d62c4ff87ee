// The failure page, the problem-report step and the report's result page.
#include "deploy/zip_create.h"
#include "flow/main_controller.h"
#include "flow/page_texts.h"
#include "flow/report_attachments.h"
#include "log/log.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "strings/string_cache.h"
#include "system/file_helpers.h"

namespace orvo::flow {

void CMainDlg::OnStepFailed() {
  TakeFrontStep();
  phase_ = phase::kFailure;
  page_ = page::kFailureOrReport;
  view_.ShowPage(page_, options_.uninstall);
  view_.SetText(control::kInstallNow, strings::Text(141));
  view_.Show(control::kInstallNow, true);
  view_.Enable(control::kInstallNow, true);
  view_.SetText(control::kTitle, strings::Text(141));
  view_.Show(control::kTitle, true);
  // Without the configuration's product name the text names the installer, as the cache has it, rather than
  // nothing.
  const std::string problem =
      suite_.productName.empty() ? strings::Text(221) : strings::ProductNamed(221, suite_.productName);
  view_.SetMessageLink(problem + LinkedTo(strings::Text(370), SupportSolutionsPage()));
  if (Silent()) {
    EndRun(0);  // the exit code follows the success flag: -1
    return;
  }
  Dispatch();
}

void CMainDlg::OnStepReport() {
  TakeFrontStep();
  const plan::ReportData report = currentStep_.ReportData;
  const std::vector<std::string> attachments =
      CollectReportAttachments(run_.prerequisiteFailed, log::GetPath(), run_.msiLogPath);
  // The log goes into the archive whole; later lines reach the debugger output only.
  log::Close();
  const std::string archive = platform::JoinPath(run_.workFolder, sys::LocalTimeStamp() + ".zip");
  deploy::CreateZip(archive, attachments);
  std::optional<net::FCHttpRequestInfo> ticket = services_.report->TicketRequest(report, archive);
  if (ticket) {
    ticket->job.type = net::kJobTicket;
    ticket->job.notify = true;
    ticket->job.success_message = msg::kReportSent;
    ticket->job.failure_message = msg::kReportFailed;
    downloadRequestId_ = requests_->StartRequest(*ticket);
  } else {
    window_->Loop().Post(handle_, msg::kReportFailed, 0);
  }
  Dispatch();
}

void CMainDlg::OnReportResult() {
  if (currentStep_.type == plan::StepType::ProblemReport) {
    view_.SetText(control::kInstallNow, strings::Text(142));
    view_.Enable(control::kInstallNow, true);
    view_.Focus(control::kInstallNow);
    phase_ = phase::kReportFinished;
    page_ = page::kFailureOrReport;
    const std::string result = strings::Text(requests_->LastStatusWas201() ? 136 : 319);
    view_.SetMessageLink(result);
    // The log is in the report already: this line reaches the debugger output only.
    log::Info("Report result: %s", result.c_str());
  }
  Dispatch();
}

}  // namespace orvo::flow
