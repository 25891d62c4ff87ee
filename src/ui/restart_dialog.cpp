#include "ui/restart_dialog.h"


namespace orvo::ui {

CRestartDlg::CRestartDlg(QWidget* owner) : FadingDialog(owner, QSize(227, 74)) {
  message_ = new QLabel(this);
  message_->setGeometry(FromDialogUnits(13, 13, 196, 28));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  message_->setTextFormat(Qt::PlainText);
  now_ = MakeDialogButton(this, QRect(14, 53, 96, 14));
  later_ = MakeDialogButton(this, QRect(117, 53, 96, 14));
  connect(now_, &QAbstractButton::clicked, this, [this] { Command(kIdOk); });
  connect(later_, &QAbstractButton::clicked, this, [this] { Command(kIdCancel); });
}

void CRestartDlg::TextHook() {
  now_->setText(Text(222));
  later_->setText(Text(223));
  message_->setText(Text(225));
  setWindowTitle(QString());
}

void CRestartDlg::FitHook() { GrowForWrappedText(*this, *message_); }

}  // namespace orvo::ui
