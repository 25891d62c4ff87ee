// Threads that whoever starts them owns. The owner stops its thread before the objects the thread uses go:
// it asks the thread to end (its own business: closing a request, for instance) and waits for it, with a
// bound. A thread still running after the bound is blocked in a call that nothing interrupts; it is left to
// run on alone and counted, and the process then ends without destroying its static objects, which that
// thread may still be using (EndProcessNow in process.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvo::platform {

// What an owner waits for a thread by default before it leaves the thread to run on alone.
inline constexpr std::chrono::milliseconds kThreadStopBound{3000};

// Set by a thread as its last act; its owner waits on it.
class ThreadEnd {
 public:
  void Set();
  bool IsSet() const;
  // True when set within the time.
  bool WaitFor(std::chrono::milliseconds bound) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  bool set_ = false;
};

class OwnedThread {
 public:
  OwnedThread() = default;
  // Runs body on a thread of its own.
  explicit OwnedThread(std::function<void()> body);
  // Takes a thread that sets `end` as its last act (a worker started by someone else's code).
  OwnedThread(std::thread thread, std::shared_ptr<ThreadEnd> end);
  OwnedThread(OwnedThread&&) noexcept = default;
  // The thread held so far is stopped first (kThreadStopBound).
  OwnedThread& operator=(OwnedThread&& other) noexcept;
  // Stop(kThreadStopBound).
  ~OwnedThread();

  // Started and not yet ended.
  bool Running() const;
  // Waits up to the bound for the thread to end, then joins it (true). A thread still running then is left
  // to run on alone and counted (false). Nothing to wait for: true.
  bool Stop(std::chrono::milliseconds bound);

 private:
  std::thread thread_;
  std::shared_ptr<ThreadEnd> end_;
};

// Threads of this process left running by their owners.
std::size_t AbandonedThreads();
// Counts one more (for threads that are not OwnedThreads).
void NoteAbandonedThread();

}  // namespace orvo::platform
