#include "support/log_capture.h"

#include <algorithm>

namespace orvo::log {

void ScopedCapture::OnMessage(Level level, const std::string& message) {
  std::lock_guard lock(mutex_);
  entries_.push_back({level, message});
}

std::vector<ScopedCapture::Entry> ScopedCapture::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

bool ScopedCapture::Contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.message == text; });
}

bool ScopedCapture::Contains(Level level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& entry) { return entry.level == level && entry.message == text; });
}

}  // namespace orvo::log
