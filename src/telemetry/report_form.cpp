#include "telemetry/report_form.h"

#include <algorithm>
#include <vector>

namespace orvo::telemetry {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLocalChar(char c) { return IsDigit(c) || IsLower(c) || IsUpper(c) || c == '-' || c == '_' || c == '.'; }
bool IsNameChar(char c) { return IsDigit(c) || IsLower(c); }

template <typename Predicate>
bool NonEmptyAllOf(std::string_view text, Predicate predicate) {
  return !text.empty() && std::all_of(text.begin(), text.end(), predicate);
}

// The dot-separated labels of the text, empty ones included; after the third the rest is one label (a
// domain that matches has three at most).
std::vector<std::string_view> Labels(std::string_view text) {
  std::vector<std::string_view> labels;
  for (std::size_t dot; labels.size() < 3 && (dot = text.find('.')) != std::string_view::npos;
       text.remove_prefix(dot + 1)) {
    labels.push_back(text.substr(0, dot));
  }
  labels.push_back(text);
  return labels;
}

bool IsEnding(std::string_view label, std::size_t min, std::size_t max) {
  return label.size() >= min && label.size() <= max && NonEmptyAllOf(label, IsLower);
}

}  // namespace

// Matched by hand rather than with std::regex: its matcher recurses once per character and overflows the
// stack on a long pasted text, and the form checks the field ten times a second.
bool IsReportEmail(std::string_view email) {
  const std::size_t at = email.find('@');
  if (at == std::string_view::npos || !NonEmptyAllOf(email.substr(0, at), IsLocalChar)) return false;
  const std::vector<std::string_view> domain = Labels(email.substr(at + 1));
  if (domain.size() != 2 && domain.size() != 3) return false;
  return NonEmptyAllOf(domain[0], IsNameChar) && IsEnding(domain[1], 2, 3) &&
         (domain.size() == 2 || IsEnding(domain[2], 2, 2));
}

bool CanSendReport(const plan::ReportData& form) {
  return !form.name.empty() && !form.email.empty() && !form.subject.empty() && !form.message.empty() &&
         IsReportEmail(form.email);
}

}  // namespace orvo::telemetry
