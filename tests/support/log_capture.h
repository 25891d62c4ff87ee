// Records every message the process's log writes (level and formatted text) for the life of the object.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.h"

namespace orvo::log {

class ScopedCapture final : private Observer {
 public:
  struct Entry {
    Level level;
    std::string message;
  };
  ScopedCapture() { AddObserver(this); }
  ~ScopedCapture() override { RemoveObserver(this); }
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

  std::vector<Entry> Entries() const;
  // True when some message equals text exactly.
  bool Contains(std::string_view text) const;
  bool Contains(Level level, std::string_view text) const;

 private:
  void OnMessage(Level level, const std::string& message) override;

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace orvo::log
