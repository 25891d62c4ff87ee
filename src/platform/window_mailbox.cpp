#include "platform/window_mailbox.h"

namespace orvo::platform {

bool WindowMailbox::Post(std::uint32_t id, std::uintptr_t wparam, std::intptr_t lparam) {
  std::lock_guard lock(mutex_);
  return loop_ != nullptr && loop_->Post(window_, id, wparam, lparam);
}

void WindowMailbox::Close() {
  std::lock_guard lock(mutex_);
  loop_ = nullptr;
}

}  // namespace orvo::platform
