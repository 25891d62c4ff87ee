// The dialogs that fade: CErrorDlg, CErrorDlg_OS and CRestartDlg fade in when shown and out when answered,
// and the start-up splash fades in, waits and fades out.
#pragma once

#include <chrono>

#include "ui/popup_dialog.h"

namespace orvo::ui {

// The two alpha counters of a fading window: fading in from 0 and out from 255, by a step per tick. Both
// start again from these values whenever the window is shown.
class FadeCounters {
 public:
  struct Step {
    int alpha;  // what the window shows after this tick
    bool last;  // the fade is over
  };

  explicit FadeCounters(int step) : step_(step) {}
  void Reset() {
    in_ = 0;
    out_ = 255;
  }
  // The alpha is the counter, which then grows by the step; the fade is over once it reaches 255.
  Step In();
  // The alpha is the counter, which then shrinks by the step; the fade is over when it was the step or less.
  Step Out();

 private:
  int step_;
  int in_ = 0;
  int out_ = 255;
};

// The fading dialogs' frame: timer 1 fades in from the first show; OK (command 1) and Cancel (command 2,
// also Escape and the close box) run their hooks and fade out on timers 3 and 2, and the dialog then ends
// with 1 or 2. The first answer holds: a command that comes while the dialog fades out changes nothing.
class FadingDialog : public CPopupDialogBase {
  Q_OBJECT

 public:
  static constexpr int kFadeInTimer = 1;
  static constexpr int kCancelFadeTimer = 2;
  static constexpr int kOkFadeTimer = 3;
  static constexpr std::chrono::milliseconds kFadePeriod{10};
  static constexpr int kFadeStep = 10;

  // The window's alpha, 0 to 255.
  int Alpha() const { return alpha_; }
  bool Answered() const { return answered_; }
  // The command of button 1 or 2.
  void Command(int id);
  // Escape and the close box: Cancel.
  void reject() override { Command(kIdCancel); }

 protected:
  FadingDialog(QWidget* owner, QSize template_units);

  // Run on initialisation, in this order, before the dialog is first seen.
  virtual void LayoutHook() {}
  virtual void TextHook() {}
  // After the text hook: room for texts longer than the template's controls hold.
  virtual void FitHook() {}
  virtual void OkHook() {}
  virtual void CancelHook() {}

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void OnTimer(int id) override;

 private:
  void SetAlpha(int alpha);

  FadeCounters fade_{kFadeStep};
  int alpha_ = 255;
  bool answered_ = false;
  bool initialised_ = false;
};

}  // namespace orvo::ui
