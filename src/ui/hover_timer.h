// The wait behind a control's hover look: the look changes once the mouse has rested on the control for the
// hover time. Controls run it on Qt's timers; tests step time by hand.
#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace orvo::ui {

class HoverTimer {
 public:
  virtual ~HoverTimer() = default;
  // Calls `fire` once after `delay`; starting again replaces the call still waiting.
  virtual void Start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void Stop() = 0;
  virtual bool Waiting() const = 0;
};

// A single-shot Qt timer of the control's thread.
class QtHoverTimer final : public HoverTimer {
 public:
  QtHoverTimer();
  void Start(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void Stop() override;
  bool Waiting() const override;

 private:
  QTimer timer_;
  std::function<void()> fire_;
};

}  // namespace orvo::ui
