// The analytics tracker's hits, screen by screen and event by event, and the screen views of the page
// operations.
#include "telemetry/ga_tracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "flow/controller_ids.h"
#include "flow/main_view.h"
#include "telemetry/screen_views.h"

namespace orvo::telemetry {
namespace {

using ::testing::ElementsAre;

constexpr const char* kPrefix = "v=1&tid=&an=Savebox_StubInstaller&aid=com.orvo.savebox.stubinstaller";
constexpr const char* kEventPrefix =
    "v=1&tid=&an=Savebox_StubInstaller&aid=com.orvo.savebox.stubinstaller&t=event&ec=StubInstaller"
    "&el=StubInstaller&ea=";

TEST(CGATrackerTest, HitsOfTheRunWithNothingSet) {
  CGATracker tracker;
  tracker.SetInstallSettingsText("&cd6=1&cd5=0");
  struct Hit {
    bool screen;
    const char* name;
    std::string expected;
  };
  const std::vector<Hit> hits = {
      {true, "Welcome_Screen", std::string(kPrefix) + "&t=screenview&cd=Welcome_Screen"},
      {true, "newInstall", std::string(kPrefix) + "&t=screenview&cd=newInstall"},
      {true, "installProgress", std::string(kPrefix) + "&t=screenview&cd=installProgress"},
      {true, "installCompleted", std::string(kPrefix) + "&t=screenview&cd=installCompleted"},
      // Only the install button's event carries the install settings.
      {false, "installNow", std::string(kEventPrefix) + "installNow&cd6=1&cd5=0"},
      {false, "downloadPrereq", std::string(kEventPrefix) + "downloadPrereq"},
      {false, "downloadApp", std::string(kEventPrefix) + "downloadApp"},
      {false, "installPrereq", std::string(kEventPrefix) + "installPrereq"},
      {false, "installApp", std::string(kEventPrefix) + "installApp"},
      {false, "closeInstaller", std::string(kEventPrefix) + "closeInstaller"},
  };
  std::vector<std::string> expected;
  for (const Hit& hit : hits) {
    if (hit.screen) {
      tracker.ScreenView(hit.name);
    } else {
      tracker.Event(hit.name);
    }
    expected.push_back(hit.expected);
  }
  tracker.ApplicationClosing();  // nothing is delivered: the queue stays as it is
  EXPECT_EQ(tracker.Queue(), expected);
}

TEST(CGATrackerTest, EveryDimensionInItsPlace) {
  CGATracker tracker({.trackingId = "UA-1",
                      .clientId = "c-9",
                      .dimension1 = "d1",
                      .appVersion = "2.0.1.46",
                      .dimension3 = "d3",
                      .dimension4 = "d4",
                      .suffixA = "&ul=en",
                      .suffixB = "&sr=1x1"});
  tracker.TrackScreen("newInstall", "&x=1");
  tracker.TrackEvent("installNow", "&cd6=0&cd5=1");
  const std::string prefix =
      "v=1&tid=UA-1&cid=c-9&an=Savebox_StubInstaller&aid=com.orvo.savebox.stubinstaller&av=2.0.1.46&ul=en&sr=1x1";
  EXPECT_THAT(tracker.Queue(),
              ElementsAre(prefix + "&t=screenview&cd=newInstall&cd1=d1&cd2=2.0.1.46&cd3=d3&cd4=d4&x=1",
                          prefix + "&t=event&ec=StubInstaller&el=StubInstaller&ea=installNow&ta=d1&cd2=2.0.1.46"
                                   "&cd3=d3&cd4=d4&cd6=0&cd5=1"));
}

TEST(CGATrackerTest, InstallEventsCarryTheVersionOfTheirStep) {
  CGATracker tracker;
  std::string version = "14.29.30133.0";
  tracker.SetStepVersionSource([&version] { return version; });
  tracker.Event("downloadApp");  // a download step does not set it
  tracker.Event("installPrereq");
  version = "3.1";
  tracker.Event("installApp");
  tracker.ScreenView("installCompleted");  // kept until the next install step
  EXPECT_THAT(tracker.Queue(), ElementsAre(std::string(kEventPrefix) + "downloadApp",
                                           std::string(kEventPrefix) + "installPrereq&cd3=14.29.30133.0",
                                           std::string(kEventPrefix) + "installApp&cd3=3.1",
                                           std::string(kPrefix) + "&t=screenview&cd=installCompleted&cd3=3.1"));
}

TEST(CGATrackerTest, HitsFromSeveralThreadsAreAllKept) {
  CGATracker tracker;
  constexpr int kThreads = 4, kHits = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&tracker, t] {
      for (int i = 0; i < kHits; ++i) tracker.TrackEvent("e" + std::to_string(t), "");
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> queue = tracker.Queue();
  ASSERT_EQ(queue.size(), static_cast<std::size_t>(kThreads * kHits));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(std::count(queue.begin(), queue.end(), kEventPrefix + ("e" + std::to_string(t))), kHits);
  }
}

TEST(ScreenViewsTest, PagesShownSendTheirScreensAndReachTheView) {
  CGATracker tracker;
  flow::PageModel model;
  ScreenViews view(model, tracker);
  view.ShowPage(flow::page::kWelcome, false);
  view.ShowPage(flow::page::kUninstallWelcome, true);
  view.ShowPage(flow::page::kProgress, false);
  view.ShowPage(flow::page::kFailureOrReport, false);  // no screen of its own
  view.ShowPage(flow::page::kCompleted, false);         // the controller sends this one itself
  EXPECT_THAT(tracker.Queue(), ElementsAre(std::string(kPrefix) + "&t=screenview&cd=newInstall",
                                           std::string(kPrefix) + "&t=screenview&cd=newInstall",
                                           std::string(kPrefix) + "&t=screenview&cd=installProgress"));
  EXPECT_EQ(model.Page(), flow::page::kCompleted);

  view.SetCheck(flow::control::kStatisticsBox, true);
  view.SetText(flow::control::kTitle, "t");
  EXPECT_TRUE(model.Checked(flow::control::kStatisticsBox));
  EXPECT_EQ(view.Text(flow::control::kTitle), "t");
}

}  // namespace
}  // namespace orvo::telemetry
