// Threads owned by whoever starts them, and the mailbox through which they post to a loop that may end
// before they do.
#include "platform/owned_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "platform/message_loop.h"
#include "platform/window_mailbox.h"

namespace orvo::platform {
namespace {

using namespace std::chrono_literals;

TEST(OwnedThreadTest, StopJoinsAThreadThatEndsWithinTheBound) {
  std::atomic<bool> go{false};
  std::atomic<bool> ran{false};
  const std::size_t abandoned = AbandonedThreads();
  OwnedThread thread([&] {
    while (!go) std::this_thread::sleep_for(1ms);
    ran = true;
  });
  EXPECT_TRUE(thread.Running());
  go = true;

  EXPECT_TRUE(thread.Stop(10s));

  EXPECT_TRUE(ran);
  EXPECT_FALSE(thread.Running());
  EXPECT_EQ(AbandonedThreads(), abandoned);
  EXPECT_TRUE(thread.Stop(0ms));  // nothing left to stop
}

TEST(OwnedThreadTest, AThreadStillBlockedAfterTheBoundIsLeftRunningAndCounted) {
  std::promise<void> release;
  std::promise<void> finished;
  const std::size_t abandoned = AbandonedThreads();
  auto thread = std::make_unique<OwnedThread>([blocked = release.get_future().share(), &finished] {
    blocked.wait();
    finished.set_value();
  });

  EXPECT_FALSE(thread->Stop(50ms));
  thread.reset();  // the owner goes; the thread does not take it along

  EXPECT_EQ(AbandonedThreads(), abandoned + 1);
  release.set_value();
  EXPECT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
}

TEST(OwnedThreadTest, AnAdoptedThreadIsJoinedOnceItHasSetItsEnd) {
  auto end = std::make_shared<ThreadEnd>();
  std::promise<void> release;
  std::thread worker([end, blocked = release.get_future()]() mutable {
    blocked.wait();
    end->Set();
  });
  OwnedThread thread(std::move(worker), end);
  EXPECT_TRUE(thread.Running());
  release.set_value();
  EXPECT_TRUE(thread.Stop(10s));
  EXPECT_FALSE(thread.Running());
}

// A thread keeps posting while its owner closes the mailbox and the loop goes: the posts before the close
// arrive, none after it does, and nothing touches the destroyed loop.
TEST(WindowMailboxTest, PostsAfterTheCloseGoNowhereEvenOnceTheLoopIsGone) {
  auto loop = std::make_unique<MessageLoop>();
  int delivered = 0;
  const WindowHandle window = loop->CreateWindow([&](const Message&) -> std::intptr_t {
    ++delivered;
    return 0;
  });
  auto mailbox = std::make_shared<WindowMailbox>(*loop, window);
  std::atomic<int> accepted{0};
  std::atomic<bool> closed_seen{false};
  std::thread poster([mailbox, &accepted, &closed_seen] {
    for (int i = 0; i < 200000 && !closed_seen; ++i) {
      if (mailbox->Post(kWmApp + 1)) {
        ++accepted;
      } else {
        closed_seen = true;
      }
    }
    // Once closed, every later post fails too.
    for (int i = 0; i < 1000; ++i) {
      if (mailbox->Post(kWmApp + 1)) ++accepted;
    }
  });
  while (accepted < 100) std::this_thread::sleep_for(1ms);

  mailbox->Close();
  loop->PumpPending();  // what was accepted before the close is queued by now
  loop.reset();
  poster.join();

  EXPECT_TRUE(closed_seen);
  EXPECT_EQ(delivered, accepted.load());
  EXPECT_FALSE(mailbox->Post(kWmApp + 1));
}

}  // namespace
}  // namespace orvo::platform
