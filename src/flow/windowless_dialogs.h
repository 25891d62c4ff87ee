// The questions of a run that has a user but no window to ask in. Nobody can answer, so each question gets
// the answer an absent user's window would give: an error dialog whose Retry countdown runs stays up (the
// loop goes on) until the countdown presses Retry; every other question is answered as Cancel at once.
#pragma once

#include <string>

#include "flow/dialogs.h"
#include "platform/message_loop.h"

namespace orvo::flow {

class WindowlessDialogs final : public Dialogs, private OpenErrorDialog, private sys::CloseApplicationsPrompt {
 public:
  explicit WindowlessDialogs(platform::MessageLoop& loop) : loop_(loop) {}

  int ShowErrorDialog(const ErrorDialogRequest& request) override;
  OpenErrorDialog* CurrentErrorDialog() override { return open_ ? this : nullptr; }
  int ShowConfirmDialog(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return kAnswerCancel;
  }
  void ShowMessageBox(const std::string& text, const std::string& caption) override;
  bool AskRestart() override { return false; }
  void ShowSystemTooOld(const std::string& text) override { ShowMessageBox(text, ""); }
  std::optional<plan::ReportData> AskProblemReport() override { return std::nullopt; }
  std::optional<std::string> BrowseForFolder(const std::string&) override { return std::nullopt; }
  void ShowStatisticsInformation() override {}
  sys::CloseApplicationsPrompt& CloseApplicationsPrompt() override { return *this; }
  void ShowInstallationSettings(plan::InstallSelection&) override {}

 private:
  void SetRetryText(const std::string&) override {}
  void PressRetry() override { pressed_ = true; }
  sys::CloseChoice Ask(const std::vector<std::string>&) override { return sys::CloseChoice::kCancel; }

  platform::MessageLoop& loop_;
  bool open_ = false;
  bool pressed_ = false;
};

}  // namespace orvo::flow
