// How threads post to a window whose loop may end before they do. The owner of the window shares the mailbox
// with its threads and closes it before the loop goes; from then on posting does nothing.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/message_loop.h"

namespace orvo::platform {

class WindowMailbox {
 public:
  WindowMailbox(MessageLoop& loop, WindowHandle window) : loop_(&loop), window_(window) {}
  WindowMailbox(const WindowMailbox&) = delete;
  WindowMailbox& operator=(const WindowMailbox&) = delete;

  // PostMessage to the window; false once closed or when the window is gone.
  bool Post(std::uint32_t id, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);
  // Later posts do nothing; returns once no post is under way.
  void Close();
  WindowHandle Window() const { return window_; }

 private:
  std::mutex mutex_;
  MessageLoop* loop_;
  const WindowHandle window_;
};

}  // namespace orvo::platform
