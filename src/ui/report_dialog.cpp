#include "ui/report_dialog.h"

#include "platform/text.h"
#include "ui/control_font.h"

namespace orvo::ui {
namespace {

QLabel* MakeLabel(QWidget* parent, int y, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(CPopupDialogBase::FromDialogUnits(10, y, 90, 12));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, int y) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(CPopupDialogBase::FromDialogUnits(102, y, 188, 13));
  return edit;
}

}  // namespace

CReportDlg::CReportDlg(QWidget* owner, std::string log_path, SendRule can_send)
    : CPopupDialogBase(owner, QSize(300, 204), kBackground),
      log_path_(std::move(log_path)),
      can_send_(std::move(can_send)) {
  setWindowTitle(kCaption);
  MakeLabel(this, 10, Text(315));
  name_ = MakeEdit(this, 10);
  MakeLabel(this, 28, Text(316));
  email_ = MakeEdit(this, 28);
  MakeLabel(this, 46, Text(318));
  subject_ = MakeEdit(this, 46);
  MakeLabel(this, 64, Text(317));
  message_ = new QPlainTextEdit(this);
  message_->setGeometry(FromDialogUnits(10, 78, 280, 94));
  message_->setTabChangesFocus(true);

  log_link_ = new CCustomImageCheckCtrlT(this);
  log_link_->setGeometry(FromDialogUnits(6, 180, 100, 14));
  log_link_->SetControlId(1055);
  log_link_->SetLinkMode(true);
  log_link_->SetDoesNotToggle(true);
  log_link_->SetOpensLog(true);
  log_link_->SetFontDescription(FontDescription{.face = kOpenSans, .points = 12});
  log_link_->SetColours({kBackground, kBackground, CCustomImageCheckCtrlT::kLinkBlue});
  log_link_->setText(kLogLinkText);
  log_link_->setCursor(Qt::PointingHandCursor);
  connect(log_link_, &CCustomImageCheckCtrlT::openLogRequested, this, [this] { opener_(log_path_); });

  send_ = MakeDialogButton(this, QRect(225, 180, 65, 16));
  send_->setText(kSendText);
  send_->setEnabled(false);
  connect(send_, &QAbstractButton::clicked, this, &CReportDlg::OnSend);
}

void CReportDlg::showEvent(QShowEvent* event) {
  Timers().Set(kCheckTimer, kCheckPeriod);
  CPopupDialogBase::showEvent(event);
}

void CReportDlg::OnTimer(int id) {
  if (id == kCheckTimer) send_->setEnabled(can_send_(Form()));
}

plan::ReportData CReportDlg::Form() const {
  plan::ReportData form;
  form.name = name_->text().toStdString();
  form.email = email_->text().toStdString();
  form.subject = subject_->text().toStdString();
  // Line breaks as the report carries them.
  form.message = platform::ReplaceAll(message_->toPlainText().toStdString(), "\n", "\r\n");
  return form;
}

void CReportDlg::OnSend() {
  const plan::ReportData form = Form();
  if (!can_send_(form)) return;  // a click between a change and the next check
  Timers().Kill(kCheckTimer);
  sent_ = form;
  done(kIdOk);
}

}  // namespace orvo::ui
