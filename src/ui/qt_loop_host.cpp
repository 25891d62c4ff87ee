#include "ui/qt_loop_host.h"

#include <QCoreApplication>

#include <algorithm>

namespace orvo::ui {

namespace {

int MillisecondsUntil(std::chrono::steady_clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 24 * 3600 * 1000));
}

}  // namespace

QtLoopHost::QtLoopHost(platform::MessageLoop& loop) : loop_(loop) {
  for (QTimer* timer : {&next_timer_, &deadline_}) {
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
  }
  connect(&next_timer_, &QTimer::timeout, this, &QtLoopHost::Pump);
  loop_.SetHost(this);
  Wake();  // whatever was posted before
}

QtLoopHost::~QtLoopHost() { loop_.SetHost(nullptr); }

void QtLoopHost::Wake() {
  // One pump in Qt's queue at a time: it takes everything posted until it runs.
  if (!pump_posted_.exchange(true)) QMetaObject::invokeMethod(this, &QtLoopHost::Pump, Qt::QueuedConnection);
}

void QtLoopHost::Pump() {
  pump_posted_ = false;
  if (!loop_.PumpPending()) emit quitPending();
  ArmTimer();
}

void QtLoopHost::ArmTimer() {
  if (const auto due = loop_.NextTimerDue()) {
    next_timer_.start(MillisecondsUntil(*due));
  } else {
    next_timer_.stop();
  }
}

void QtLoopHost::ProcessPending() {
  if (processing_) return;
  processing_ = true;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  processing_ = false;
}

void QtLoopHost::WaitForEvents(std::optional<std::chrono::steady_clock::time_point> until) {
  if (until) deadline_.start(MillisecondsUntil(*until));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  deadline_.stop();
}

}  // namespace orvo::ui
