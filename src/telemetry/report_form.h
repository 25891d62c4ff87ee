// The rules of the problem-report form: when its Send button is enabled.
#pragma once

#include <string_view>

#include "plan/plan_model.h"

namespace orvo::telemetry {

// Whether the whole text (UTF-8) is an address of the form
// ([0-9A-Za-z\-_\.]+)@([0-9a-z]+\.[a-z]{2,3}(\.[a-z]{2})?): a lowercase domain name with an ending of two or
// three letters and an optional second ending of two.
bool IsReportEmail(std::string_view email);

// Send is enabled when the name, e-mail, subject and message are all non-empty and the e-mail passes.
bool CanSendReport(const plan::ReportData& form);

}  // namespace orvo::telemetry
