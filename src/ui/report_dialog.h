// CReportDlg: the problem report's form (name, e-mail, subject, message). Timer 1001 checks the fields ten
// times a second against the form's Send rule, which the caller gives (the problem report's own), and
// enables Send only while they pass. Send keeps the texts and ends the dialog with the "sent" flag; Cancel
// and closing end it without. The link below the fields opens the installer's log.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "plan/plan_model.h"
#include "ui/custom_button.h"
#include "ui/custom_image_check.h"
#include "ui/popup_dialog.h"
#include "ui/shell_open.h"

namespace orvo::ui {

class CReportDlg final : public CPopupDialogBase {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Error Report";
  static constexpr const char* kSendText = "Send";
  static constexpr const char* kLogLinkText = "Installer.log";
  static constexpr int kCheckTimer = 1001;
  static constexpr std::chrono::milliseconds kCheckPeriod{100};
  static inline const QColor kBackground{0xFA, 0xFA, 0xFA};

  using SendRule = std::function<bool(const plan::ReportData& form)>;

  // `log_path`: the installer's log, which the link opens.
  CReportDlg(QWidget* owner, std::string log_path, SendRule can_send);

  QLineEdit& NameEdit() { return *name_; }
  QLineEdit& EmailEdit() { return *email_; }
  QLineEdit& SubjectEdit() { return *subject_; }
  QPlainTextEdit& MessageEdit() { return *message_; }
  CCustomButtonCtrlT& SendButton() { return *send_; }
  CCustomImageCheckCtrlT& LogLink() { return *log_link_; }
  void SetOpener(ShellOpener opener) { opener_ = std::move(opener); }

  // The four texts, when the form was sent; the message's line breaks as "\r\n".
  const std::optional<plan::ReportData>& Sent() const { return sent_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void OnTimer(int id) override;

 private:
  plan::ReportData Form() const;
  void OnSend();

  std::string log_path_;
  SendRule can_send_;
  QLineEdit* name_;
  QLineEdit* email_;
  QLineEdit* subject_;
  QPlainTextEdit* message_;
  CCustomImageCheckCtrlT* log_link_;
  CCustomButtonCtrlT* send_;
  std::optional<plan::ReportData> sent_;
  ShellOpener opener_ = OpenThroughShell;
};

}  // namespace orvo::ui
