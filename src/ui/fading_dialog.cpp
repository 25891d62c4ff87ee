#include "ui/fading_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace orvo::ui {

FadeCounters::Step FadeCounters::In() {
  const int alpha = in_;
  in_ += step_;
  return {alpha, in_ >= 255};
}

FadeCounters::Step FadeCounters::Out() {
  const int alpha = out_;
  const bool last = out_ <= step_;
  out_ -= step_;
  return {alpha, last};
}

FadingDialog::FadingDialog(QWidget* owner, QSize template_units)
    : CPopupDialogBase(owner, template_units, Qt::white) {}

void FadingDialog::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    LayoutHook();
    TextHook();
    FitHook();
  }
  fade_.Reset();
  answered_ = false;
  SetAlpha(0);
  Timers().Set(kFadeInTimer, kFadePeriod);
  CPopupDialogBase::showEvent(event);
}

void FadingDialog::Command(int id) {
  if (answered_ || (id != kIdOk && id != kIdCancel)) return;
  answered_ = true;
  Timers().Kill(kFadeInTimer);  // fading out from here on
  if (id == kIdOk) {
    OkHook();
    Timers().Set(kOkFadeTimer, kFadePeriod);
  } else {
    CancelHook();
    Timers().Set(kCancelFadeTimer, kFadePeriod);
  }
}

void FadingDialog::OnTimer(int id) {
  if (id == kFadeInTimer) {
    const FadeCounters::Step step = fade_.In();
    SetAlpha(step.last ? 255 : step.alpha);
    if (step.last) Timers().Kill(kFadeInTimer);
    return;
  }
  if (id != kOkFadeTimer && id != kCancelFadeTimer) return;
  const FadeCounters::Step step = fade_.Out();
  SetAlpha(step.alpha);
  if (!step.last) return;
  Timers().Kill(id);
  done(id == kOkFadeTimer ? kIdOk : kIdCancel);
}

void FadingDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  Command(kIdCancel);
}

void FadingDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Command(kIdOk);
    return;
  }
  CPopupDialogBase::keyPressEvent(event);  // Escape: reject, that is Cancel
}

void FadingDialog::SetAlpha(int alpha) {
  alpha_ = alpha;
  setWindowOpacity(alpha / 255.0);
}

}  // namespace orvo::ui
