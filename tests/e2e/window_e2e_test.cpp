// Interactive runs of the built installer on its window, on a private Xvfb display driven with xdotool as a
// person would: tick the licence box, press Install Now, wait for the completed page and press Start. The
// clicks go where the window lays its controls out (at a device pixel ratio of 1, as Xvfb gives).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/install_fixture.h"
#include "e2e/x_session.h"
#include "flow/controller_ids.h"
#include "ui/main_window_layout.h"

namespace orvo::test {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kMainWindow = "Orvo Installer [0-9.]+";
constexpr auto kLimit = 60s;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((stdfs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::map<int, QRect> Layout(int page) {
  ui::LayoutInputs inputs;
  inputs.page = page;
  return ui::LayOut(inputs);
}

class WindowEndToEnd : public InstallFixture {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) {
      GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup.sh installs both)";
    }
    InstallFixture::SetUp();
    x_ = XSession::Start(root_);
    ASSERT_NE(x_, nullptr);
    extraEnvironment_ = "DISPLAY=" + x_->Display() + " QT_QPA_PLATFORM=xcb ";
    // The sanitizer build's leak check at the end of a run: not the system libraries Qt loads for X.
    extraEnvironment_ += "LSAN_OPTIONS=suppressions=" ORVO_SOURCE_DIR "/tests/e2e/lsan_suppressions.txt ";
    auto components = StandardComponents();
    Publish(components);
    ServeConfiguration(components);
  }

  bool WaitForLog(const std::string& line, std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (AllLogs().find(line) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(200ms);
    }
    return true;
  }

  void Click(const std::string& window, QPoint point) const { x_->Click(window, point.x(), point.y()); }

  // Presses Start on the completed page until the window has gone (the run may still be bringing the page
  // up when the log says the install finished). Empty when it went, else what went wrong.
  std::string PressStart(const std::string& window) const {
    for (int attempt = 0; attempt < 10; ++attempt) {
      Click(window, Layout(flow::page::kCompleted).at(flow::control::kCompletionButton).center());
      if (x_->WaitUntilGone(kMainWindow, 1s)) return "";
    }
    return "the window stayed after Start was pressed";
  }

  // The screen, for a person to look at: <build>/ui-renders/window-e2e-<name>.png.
  void Shot(const std::string& name) const {
    EXPECT_TRUE(x_->Screenshot(BinaryDir() / "ui-renders" / ("window-e2e-" + name + ".png"))) << name;
  }

  std::unique_ptr<XSession> x_;
};

// The person's run: the licence box, Install Now, the completed page, Start. The product is started and the
// run ends with 0.
TEST_F(WindowEndToEnd, APersonTicksTheLicenceInstallsAndStartsTheProduct) {
  StartedRun run = StartRun("");
  std::string trouble;
  if (const auto window = x_->WaitForWindow(kMainWindow, kLimit)) {
    std::this_thread::sleep_for(1s);  // drawn, the licence view filled
    Shot("welcome");
    const auto welcome = Layout(flow::page::kWelcome);
    const QRect box = welcome.at(flow::control::kLicenceBox);
    Click(*window, {box.left() + 8, box.center().y()});
    std::this_thread::sleep_for(500ms);
    Click(*window, welcome.at(flow::control::kInstallNow).center());
    if (WaitForLog("Debug All finished.", 90s)) {
      std::this_thread::sleep_for(1s);
      Shot("completed");
      trouble = PressStart(*window);
    } else {
      trouble = "the install did not finish";
    }
  } else {
    trouble = "the window was not shown";
  }
  const RunResult result = FinishRun(run);

  EXPECT_EQ(trouble, "") << result.log;
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(Runs("OrvoPhotoSetup.exe").size(), 1u);
  EXPECT_EQ(Runs("OrvoVideoSetup.exe").size(), 1u);
  EXPECT_EQ(LaunchedProductRuns(), 1u);
  EXPECT_EQ(result.log.find("No display"), std::string::npos);
}

// "/accepteula" on a display: the window shows the install running by itself, from Install Now to the
// completed page, where it waits for the person; Start ends it.
TEST_F(WindowEndToEnd, AnAcceptedLicenceRunInstallsByItselfAndWaitsOnTheCompletedPage) {
  StartedRun run = StartRun("/accepteula");
  std::string trouble;
  bool waited = false;
  if (const auto window = x_->WaitForWindow(kMainWindow, kLimit)) {
    if (WaitForLog("Debug All finished.", 90s)) {
      std::this_thread::sleep_for(2s);
      waited = x_->HasWindow(kMainWindow);
      trouble = PressStart(*window);
    } else {
      trouble = "the install did not finish by itself";
    }
  } else {
    trouble = "the window was not shown";
  }
  const RunResult result = FinishRun(run);

  EXPECT_EQ(trouble, "") << result.log;
  EXPECT_TRUE(waited) << "the completed page did not wait for the person";
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(Runs("OrvoPhotoSetup.exe").size(), 1u);
  EXPECT_EQ(Runs("OrvoVideoSetup.exe").size(), 1u);
  EXPECT_EQ(LaunchedProductRuns(), 1u);
}

}  // namespace
}  // namespace orvo::test
