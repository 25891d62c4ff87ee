#include "platform/owned_thread.h"

#include <atomic>

namespace orvo::platform {

namespace {

std::atomic<std::size_t> g_abandoned{0};

}  // namespace

void ThreadEnd::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  ended_.notify_all();
}

bool ThreadEnd::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool ThreadEnd::WaitFor(std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, bound, [this] { return set_; });
}

OwnedThread::OwnedThread(std::function<void()> body) : end_(std::make_shared<ThreadEnd>()) {
  thread_ = std::thread([body = std::move(body), end = end_] {
    body();
    end->Set();
  });
}

OwnedThread::OwnedThread(std::thread thread, std::shared_ptr<ThreadEnd> end)
    : thread_(std::move(thread)), end_(std::move(end)) {}

OwnedThread& OwnedThread::operator=(OwnedThread&& other) noexcept {
  if (this != &other) {
    Stop(kThreadStopBound);
    thread_ = std::move(other.thread_);
    end_ = std::move(other.end_);
  }
  return *this;
}

OwnedThread::~OwnedThread() { Stop(kThreadStopBound); }

bool OwnedThread::Running() const { return thread_.joinable() && !(end_ && end_->IsSet()); }

bool OwnedThread::Stop(std::chrono::milliseconds bound) {
  if (!thread_.joinable()) return true;
  if (!end_ || end_->WaitFor(bound)) {
    thread_.join();
    return true;
  }
  thread_.detach();
  g_abandoned.fetch_add(1);
  return false;
}

std::size_t AbandonedThreads() { return g_abandoned.load(); }

void NoteAbandonedThread() { g_abandoned.fetch_add(1); }

}  // namespace orvo::platform
