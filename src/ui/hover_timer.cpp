#include "ui/hover_timer.h"

#include <utility>

namespace orvo::ui {

QtHoverTimer::QtHoverTimer() {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (fire_) fire_();
  });
}

void QtHoverTimer::Start(std::chrono::milliseconds delay, std::function<void()> fire) {
  fire_ = std::move(fire);
  timer_.start(delay);
}

void QtHoverTimer::Stop() { timer_.stop(); }

bool QtHoverTimer::Waiting() const { return timer_.isActive(); }

}  // namespace orvo::ui
