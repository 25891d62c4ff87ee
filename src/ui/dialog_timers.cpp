#include "ui/dialog_timers.h"

namespace orvo::ui {

void QtDialogTimers::Set(int id, std::chrono::milliseconds period) {
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, [this, id] { Tick(id); });
  }
  timer->start(period);
}

void QtDialogTimers::Kill(int id) {
  const auto found = timers_.find(id);
  if (found != timers_.end()) found->second->stop();
}

bool QtDialogTimers::Running(int id) const {
  const auto found = timers_.find(id);
  return found != timers_.end() && found->second->isActive();
}

}  // namespace orvo::ui
