// The message loop on Qt's event loop: messages posted from other threads and the loop's timers are handled
// while Qt runs an event loop of its own, and Qt's events are handled while the loop runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/message_loop.h"
#include "ui/qt_loop_host.h"

namespace orvo::ui {
namespace {

using namespace std::chrono_literals;
constexpr std::uint32_t kPing = platform::kWmApp + 1;

// A modal dialog's event loop: the loop's messages must still arrive. The Qt loop ends when the window sees
// the message posted from another thread, then the timer's tick; a limit ends it otherwise.
TEST(QtLoopHostTest, PostedMessagesAndTimersReachTheirWindowWhileQtRunsItsOwnLoop) {
  platform::MessageLoop loop;
  QtLoopHost host(loop);
  QEventLoop modal;
  bool pinged = false;
  int ticks = 0;
  const platform::WindowHandle window = loop.CreateWindow([&](const platform::Message& message) -> std::intptr_t {
    if (message.id == kPing) {
      pinged = true;
      loop.SetTimer(message.window, 7, 20);
    } else if (message.id == platform::kWmTimer && ++ticks == 2) {
      modal.quit();
    }
    return 0;
  });
  QTimer::singleShot(10s, &modal, [&] { modal.exit(1); });
  std::thread poster([&] {
    std::this_thread::sleep_for(50ms);
    loop.Post(window, kPing);
  });
  EXPECT_EQ(modal.exec(), 0);
  poster.join();
  EXPECT_TRUE(pinged);
  EXPECT_EQ(ticks, 2);
}

// The loop's Run() waits through Qt: a Qt timer's event is handled, and its quit ends Run().
TEST(QtLoopHostTest, TheLoopsRunHandlesQtsEventsAndEndsOnItsQuit) {
  platform::MessageLoop loop;
  QtLoopHost host(loop);
  bool qt_event = false;
  QTimer::singleShot(30ms, [&] {
    qt_event = true;
    loop.PostQuit(5);
  });
  EXPECT_EQ(loop.Run(), 5);
  EXPECT_TRUE(qt_event);
}

// A quit posted while Qt runs its own loop stays for Run() and is announced, so that loop can end.
TEST(QtLoopHostTest, AQuitPostedDuringQtsOwnLoopIsAnnouncedAndKeptForRun) {
  platform::MessageLoop loop;
  QtLoopHost host(loop);
  QEventLoop modal;
  QObject::connect(&host, &QtLoopHost::quitPending, &modal, [&] { modal.quit(); });
  QTimer::singleShot(10s, &modal, [&] { modal.exit(1); });
  std::thread poster([&] { loop.PostQuit(3); });
  EXPECT_EQ(modal.exec(), 0);
  poster.join();
  EXPECT_EQ(loop.Run(), 3);
}

// A nested pump (the hash of a download, the final progress animation) that finds no message of its own
// waits through Qt, so the window goes on painting and answering meanwhile.
TEST(QtLoopHostTest, ANestedPumpHandlesQtsEventsWhileItWaits) {
  platform::MessageLoop loop;
  QtLoopHost host(loop);
  int qt_events = 0;
  QTimer::singleShot(20ms, [&] { ++qt_events; });
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (qt_events == 0 && std::chrono::steady_clock::now() < limit) ASSERT_TRUE(loop.PumpOne(50ms));
  EXPECT_EQ(qt_events, 1);
}

// A handler that keeps the thread busy but pumps what is pending (the hash of a download) lets Qt's waiting
// events through, so the window goes on answering.
TEST(QtLoopHostTest, APumpInsideABusyHandlerHandlesQtsPendingEvents) {
  platform::MessageLoop loop;
  QtLoopHost host(loop);
  int qt_events = 0;
  const platform::WindowHandle window = loop.CreateWindow([&](const platform::Message& message) -> std::intptr_t {
    if (message.id != kPing) return 0;
    QTimer::singleShot(0, [&] { ++qt_events; });
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (qt_events == 0 && std::chrono::steady_clock::now() < limit) loop.PumpPending();
    loop.PostQuit(0);
    return 0;
  });
  loop.Post(window, kPing);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(qt_events, 1);
}

}  // namespace
}  // namespace orvo::ui
