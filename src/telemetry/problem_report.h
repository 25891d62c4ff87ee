// The problem report's ticket: one multipart/form-data POST to the helpdesk's ticket API with the report
// form's texts, the run's failure tags and the zipped logs, sent by the install controller through the
// download client.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "flow/run_services.h"
#include "net/http_types.h"
#include "plan/plan_model.h"

namespace orvo::telemetry {

inline constexpr const char* kTicketBoundary = "------EwyZypUqfwMalxrhlqXxKb6KhyiStFqlu5";
inline constexpr const char* kHelpdeskGroupId = "7231876812337";

// The deployment's helpdesk.
struct HelpdeskAccount {
  std::string base;        // no trailing slash; tickets go to base + "/api/v2/tickets"
  std::string credential;  // the Basic credential, sent exactly as stored
};

// The ticket's request record (POST, job type 4 with the report messages, no target file). Its tags are
// "Installation Failure", the installer id and every entry of the shared error list, which is empty
// afterwards. The archive is attached under its full path; an archive that cannot be read is left out.
// The report's message is sent as it stands (the controller has turned its line breaks and blanks into
// markup already).
net::FCHttpRequestInfo BuildTicketRequest(const plan::ReportData& report, const std::string& installer_id,
                                          const std::string& archive, const HelpdeskAccount& account);

// The controller's ticket service: the deployment's helpdesk (sys::HelpdeskBase, sys::HelpdeskCredential)
// and this run's installer id.
class HelpdeskProblemReport final : public flow::ProblemReport {
 public:
  explicit HelpdeskProblemReport(std::string installer_id) : installer_id_(std::move(installer_id)) {}
  std::optional<net::FCHttpRequestInfo> TicketRequest(const plan::ReportData& report,
                                                      const std::string& archive) override;

 private:
  std::string installer_id_;
};

}  // namespace orvo::telemetry
