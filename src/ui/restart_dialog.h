// CRestartDlg: the question whether to restart the computer now (1) or later (2, also closing it).
#pragma once

#include <QLabel>

#include "ui/custom_button.h"
#include "ui/fading_dialog.h"

namespace orvo::ui {

class CRestartDlg final : public FadingDialog {
  Q_OBJECT

 public:
  explicit CRestartDlg(QWidget* owner);

  QLabel& Message() { return *message_; }
  CCustomButtonCtrlT& NowButton() { return *now_; }
  CCustomButtonCtrlT& LaterButton() { return *later_; }

 protected:
  void TextHook() override;
  void FitHook() override;

 private:
  QLabel* message_;
  CCustomButtonCtrlT* now_;
  CCustomButtonCtrlT* later_;
};

}  // namespace orvo::ui
