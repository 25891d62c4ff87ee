// The message loop on Qt's event loop, for runs with a window. The loop's posted messages and due timers are
// handled from Qt's event loop, also while Qt runs one of its own (a modal dialog's), and while the loop
// itself waits, Qt's events are handled: the controller, the download client's window, the host channel and
// the widgets share the one thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>

#include "platform/message_loop.h"

namespace orvo::ui {

class QtLoopHost final : public QObject, public platform::LoopHost {
  Q_OBJECT

 public:
  // Becomes the loop's host for its life; create and destroy it on the loop's thread, after the Qt
  // application and before the loop.
  explicit QtLoopHost(platform::MessageLoop& loop);
  ~QtLoopHost() override;

  void Wake() override;
  void WaitForEvents(std::optional<std::chrono::steady_clock::time_point> until) override;
  void ProcessPending() override;

 signals:
  // The loop's quit was posted while Qt ran an event loop of its own: whoever runs that one should end it,
  // so that the loop's Run() can return.
  void quitPending();

 private:
  void Pump();
  void ArmTimer();

  platform::MessageLoop& loop_;
  std::atomic<bool> pump_posted_{false};
  // Inside ProcessPending: a pump it runs handles the loop's messages without nesting Qt's events again.
  bool processing_ = false;
  QTimer next_timer_;  // when the loop's next timer is due
  QTimer deadline_;    // the end of a wait
};

}  // namespace orvo::ui
