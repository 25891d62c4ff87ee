#include "ui/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

#include <utility>

#include "log/log.h"
#include "platform/platform.h"
#include "platform/system_drive.h"
#include "ui/install_settings_dialog.h"
#include "ui/learn_more_dialog.h"
#include "ui/restart_dialog.h"
#include "strings/string_cache.h"

namespace orvo::ui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A dialog of one question: made for it and gone with it, unless its owner took it along first.
template <typename Dialog>
class Modal {
 public:
  template <typename... Args>
  explicit Modal(Args&&... args) : dialog_(new Dialog(std::forward<Args>(args)...)) {}
  ~Modal() { delete dialog_.data(); }
  Modal(const Modal&) = delete;
  Modal& operator=(const Modal&) = delete;
  Dialog& operator*() const { return *dialog_; }
  Dialog* operator->() const { return dialog_.data(); }
  // The dialog's result; 0 when it went without one.
  int Exec() {
    const int result = dialog_->exec();
    return dialog_ ? result : 0;
  }

 private:
  QPointer<Dialog> dialog_;
};

}  // namespace

QtDialogs::QtDialogs(QWidget* owner, std::string installer_id, CReportDlg::SendRule can_send)
    : owner_(owner), installer_id_(std::move(installer_id)), can_send_(std::move(can_send)), prompt_(owner) {}

QtDialogs::~QtDialogs() = default;

void QtDialogs::SetOwner(QWidget* owner) {
  owner_ = owner;
  prompt_.SetOwner(owner);
}

int QtDialogs::RunErrorDialog(const ErrorDialogTexts& texts) {
  Modal<CErrorDlg> dialog(owner_.data(), texts);
  open_error_ = &*dialog;
  const int result = dialog.Exec();
  open_error_ = nullptr;
  return result == kIdOk ? flow::kAnswerRetry : flow::kAnswerCancel;
}

int QtDialogs::ShowErrorDialog(const flow::ErrorDialogRequest& request) {
  return RunErrorDialog({Q(request.message), Q(request.caption), Q(request.retry_text), Q(request.cancel_text),
                         request.help_link, strings::CurrentStringsLanguage()});
}

flow::OpenErrorDialog* QtDialogs::CurrentErrorDialog() { return !open_error_.isNull() ? this : nullptr; }

void QtDialogs::SetRetryText(const std::string& text) {
  if (!open_error_.isNull()) open_error_->SetOkText(Q(text));
}

void QtDialogs::PressRetry() {
  if (!open_error_.isNull()) open_error_->Command(kIdOk);
}

int QtDialogs::ShowConfirmDialog(const std::string& message, const std::string& caption, const std::string& ok_text,
                                 const std::string& cancel_text) {
  return RunErrorDialog(
      {Q(message), Q(caption), Q(ok_text), Q(cancel_text), false, strings::CurrentStringsLanguage()});
}

void QtDialogs::ShowMessageBox(const std::string& text, const std::string& caption) {
  Modal<QMessageBox> box(QMessageBox::NoIcon, Q(caption), Q(text), QMessageBox::Ok, owner_.data());
  box.Exec();
}

bool QtDialogs::AskRestart() {
  Modal<CRestartDlg> dialog(owner_.data());
  return dialog.Exec() == kIdOk;
}

void QtDialogs::ShowSystemTooOld(const std::string& /*text: string 143, which the dialog shows itself*/) {
  Modal<CErrorDlg_OS> dialog(owner_.data());
  dialog.Exec();
}

std::optional<plan::ReportData> QtDialogs::AskProblemReport() {
  Modal<CReportDlg> dialog(owner_.data(), log::GetPath(), can_send_);
  if (dialog.Exec() != kIdOk) return std::nullopt;
  return dialog->Sent();
}

std::optional<std::string> QtDialogs::BrowseForFolder(const std::string& start) {
  const platform::SystemDrive& drive = platform::Drive();
  const QString chosen =
      QFileDialog::getExistingDirectory(owner_.data(), QString(), QString::fromStdString(drive.ToLinux(start).string()));
  if (chosen.isEmpty()) return std::nullopt;
  return drive.ToWindows(chosen.toStdString());
}

void QtDialogs::ShowStatisticsInformation() {
  Modal<CLearnMoreDlg> dialog(owner_.data(), FontDescription{.points = 8, .weight = 400}, installer_id_,
                              platform::Current().profile.ui_language);
  dialog.Exec();
}

void QtDialogs::ShowInstallationSettings(plan::InstallSelection& selection) {
  Modal<CInstallSettingsDlg> dialog(owner_.data(), selection);
  dialog.Exec();
}

}  // namespace orvo::ui
