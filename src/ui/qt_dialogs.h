// The install controller's questions in the dialogs of the windowed run. Each question opens its dialog
// modally over the main window (the event loop, and with it the controller's messages and timers, runs on
// while it is up) and gives the controller the dialog's answer.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "flow/dialogs.h"
#include "ui/error_dialog.h"
#include "ui/process_check_dialog.h"
#include "ui/report_dialog.h"

namespace orvo::ui {

class QtDialogs final : public flow::Dialogs, private flow::OpenErrorDialog {
 public:
  // `installer_id`: the run's (the program information hides its privacy button for "vl" ids);
  // `can_send`: the problem report's rule for its form.
  QtDialogs(QWidget* owner, std::string installer_id, CReportDlg::SendRule can_send);
  ~QtDialogs() override;

  // The window the dialogs are centred on; null centres them on the screen.
  void SetOwner(QWidget* owner);

  int ShowErrorDialog(const flow::ErrorDialogRequest& request) override;
  flow::OpenErrorDialog* CurrentErrorDialog() override;
  int ShowConfirmDialog(const std::string& message, const std::string& caption, const std::string& ok_text,
                        const std::string& cancel_text) override;
  void ShowMessageBox(const std::string& text, const std::string& caption) override;
  bool AskRestart() override;
  void ShowSystemTooOld(const std::string& text) override;
  std::optional<plan::ReportData> AskProblemReport() override;
  std::optional<std::string> BrowseForFolder(const std::string& start) override;
  void ShowStatisticsInformation() override;
  sys::CloseApplicationsPrompt& CloseApplicationsPrompt() override { return prompt_; }
  void ShowInstallationSettings(plan::InstallSelection& selection) override;

 private:
  void SetRetryText(const std::string& text) override;
  void PressRetry() override;
  int RunErrorDialog(const ErrorDialogTexts& texts);

  QPointer<QWidget> owner_;
  std::string installer_id_;
  CReportDlg::SendRule can_send_;
  QtCloseApplicationsPrompt prompt_;
  QPointer<CErrorDlg> open_error_;  // the error dialog while it is up
};

}  // namespace orvo::ui
