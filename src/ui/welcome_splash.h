// CWelcomeDlg: the splash of the start-up. A green frameless tool window with the program's picture fades
// in (alpha steps of 5 every 10 ms), stays a second and fades out, about two seconds in all; it runs its
// timers even when it is not to be seen, and Cancel ends it at once. Its result is always 0.
#pragma once

#include <QDialog>

#include <chrono>
#include <memory>

#include "ui/dialog_timers.h"
#include "ui/fading_dialog.h"

namespace orvo::ui {

class CWelcomeDlg final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kFadeInTimer = 1;
  static constexpr int kFadeOutTimer = 2;
  static constexpr int kHoldTimer = 3;
  static constexpr std::chrono::milliseconds kFadePeriod{10};
  static constexpr std::chrono::milliseconds kHoldPeriod{1000};
  static constexpr int kFadeStep = 5;
  static inline const QColor kFill{0, 151, 74};
  static inline const QColor kFrame{9, 91, 72};

  CWelcomeDlg(QWidget* owner, bool visible);
  ~CWelcomeDlg() override;

  // Before Run (tests fire the timers by hand).
  void SetTimers(std::unique_ptr<DialogTimers> timers);
  // Starts the timers and shows the window when it is to be seen; Run() then waits for the end.
  void Start();
  // Start, then wait (the event loop running) until the splash ends: 0.
  int Run();
  bool Ended() const { return ended_; }
  int Alpha() const { return alpha_; }
  QWidget& Picture() { return *picture_; }
  // Cancel ends the splash at once.
  void reject() override { End(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnTimer(int id);
  void SetAlpha(int alpha);
  void CentrePicture();
  void End();

  bool visible_;
  std::unique_ptr<DialogTimers> timers_;
  FadeCounters fade_{kFadeStep};
  QWidget* picture_;
  int alpha_ = 0;
  bool ended_ = false;
};

}  // namespace orvo::ui
