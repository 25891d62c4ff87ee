#include "telemetry/problem_report.h"

#include <utility>

#include "flow/controller_ids.h"
#include "log/log.h"
#include "net/request_owner.h"
#include "platform/file_system.h"
#include "system/error_list.h"
#include "system/service_addresses.h"
#include "telemetry/multipart_body.h"

namespace orvo::telemetry {

namespace {

void AddTextParts(MultipartBody& body, const plan::ReportData& report, const std::string& installer_id) {
  body.AddText("subject", report.subject);
  body.AddText("email", report.email);
  body.AddText("description", report.message);
  body.AddText("name", report.name);
  body.AddText("group_id", kHelpdeskGroupId);
  body.AddText("status", "2");
  body.AddText("priority", "1");
  body.AddText("type", "Problem");
  body.AddText("custom_fields[cf_version]", "Other");
  body.AddText("custom_fields[cf_categroy]", "Install / Uninstall");
  body.AddText("tags[]", "Installation Failure");
  body.AddText("tags[]", installer_id);
  for (const std::string& tag : sys::TakeSharedErrors()) body.AddText("tags[]", tag);
}

void AddAttachment(MultipartBody& body, const std::string& archive) {
  const std::optional<std::string> bytes = platform::fs::ReadFile(archive);
  if (!bytes) {
    log::Error("The report archive %s cannot be read; the ticket goes without it.", archive.c_str());
    return;
  }
  body.AddFile("attachments[]", archive, *bytes);
}

std::string TicketHeaders(const std::string& credential, std::size_t body_length) {
  std::string headers = "Accept: */*\r\n";
  headers += "Authorization: Basic " + credential + "\r\n";
  headers += "Connection: keep-alive\r\n";
  headers += std::string("Content-Type: multipart/form-data; boundary=") + kTicketBoundary + "\r\n";
  headers += "Content-Length: " + std::to_string(body_length) + "\r\n";
  return headers;
}

}  // namespace

net::FCHttpRequestInfo BuildTicketRequest(const plan::ReportData& report, const std::string& installer_id,
                                          const std::string& archive, const HelpdeskAccount& account) {
  net::FCHttpJob job;
  job.type = net::kJobTicket;
  job.notify = true;
  job.success_message = flow::msg::kReportSent;
  job.failure_message = flow::msg::kReportFailed;
  net::FCHttpRequestInfo info = net::RequestOwner::BuildRequestInfo(account.base + "/api/v2/tickets", job);
  info.verb = 2;

  MultipartBody body(kTicketBoundary);
  AddTextParts(body, report, installer_id);
  AddAttachment(body, archive);
  info.post_body = std::move(body).Finish();
  info.extra_headers = TicketHeaders(account.credential, info.post_body.size());
  return info;
}

std::optional<net::FCHttpRequestInfo> HelpdeskProblemReport::TicketRequest(const plan::ReportData& report,
                                                                           const std::string& archive) {
  return BuildTicketRequest(report, installer_id_, archive, {sys::HelpdeskBase(), sys::HelpdeskCredential()});
}

}  // namespace orvo::telemetry
