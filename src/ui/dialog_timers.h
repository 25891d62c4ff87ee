// The timers of a dialog by id, as the window system gives a window its timers: each fires every period
// until it is killed, and setting one again restarts it. Dialogs run them on Qt's timers; tests fire them
// by hand.
#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace orvo::ui {

class DialogTimers {
 public:
  virtual ~DialogTimers() = default;
  // Whom a tick goes to: the dialog that owns the timers.
  void OnTick(std::function<void(int id)> tick) { tick_ = std::move(tick); }
  virtual void Set(int id, std::chrono::milliseconds period) = 0;
  virtual void Kill(int id) = 0;
  virtual bool Running(int id) const = 0;

 protected:
  void Tick(int id) {
    if (tick_) tick_(id);
  }

 private:
  std::function<void(int id)> tick_;
};

class QtDialogTimers final : public DialogTimers {
 public:
  void Set(int id, std::chrono::milliseconds period) override;
  void Kill(int id) override;
  bool Running(int id) const override;

 private:
  std::map<int, std::unique_ptr<QTimer>> timers_;
};

}  // namespace orvo::ui
