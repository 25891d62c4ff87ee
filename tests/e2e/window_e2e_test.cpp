// Interactive runs of the built installer on its window, on a private Xvfb display driven with xdotool as a
// person would: tick the licence box, press Install Now, wait for the completed page and press Start. The
// clicks go where the window lays its controls out (at a device pixel ratio of 1, as Xvfb gives).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/install_fixture.h"
#include "flow/controller_ids.h"
#include "ui/main_window_layout.h"

extern char** environ;

namespace orvo::test {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kWindowName = "^Orvo Installer";

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((stdfs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A private X server for one test. Xvfb picks a free display number itself and writes it to a pipe
// (-displayfd), so tests that run at the same time never meet on one display.
class XvfbDisplay {
 public:
  XvfbDisplay() {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                    const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1280x1024x24"),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string number;
    pollfd ready{pipe_fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && poll(&ready, 1, 10000) == 1 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~XvfbDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);  // lets it remove its socket and lock file
    waitpid(pid_, nullptr, 0);
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // ":<number>"; empty when the server did not start.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

class WindowEndToEnd : public InstallFixture {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) {
      GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup.sh installs both)";
    }
    InstallFixture::SetUp();
    display_ = std::make_unique<XvfbDisplay>();
    ASSERT_FALSE(display_->Name().empty()) << "Xvfb did not start";
    extraEnvironment_ = "DISPLAY=" + display_->Name() + " ";
    // The sanitizer build's leak check at the end of a run: not the system libraries Qt loads for X.
    extraEnvironment_ += "LSAN_OPTIONS=suppressions=" ORVO_SOURCE_DIR "/tests/e2e/lsan_suppressions.txt ";
    auto components = StandardComponents();
    Publish(components);
    ServeConfiguration(components);
  }

  // xdotool on the test's display; its standard output, or nothing when it failed.
  std::string Xdo(const std::string& arguments) const {
    const std::string command = "DISPLAY=" + display_->Name() + " xdotool " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    return pclose(pipe) == 0 ? output : "";
  }

  // The installer's main window once it is shown; empty after the time limit.
  std::string WaitForWindow() const {
    const auto deadline = Clock::now() + 60s;
    while (Clock::now() < deadline) {
      std::string found = Xdo(std::string("search --onlyvisible --name '") + kWindowName + "'");
      if (!found.empty()) return found.substr(0, found.find('\n'));
      std::this_thread::sleep_for(200ms);
    }
    return "";
  }
  bool WindowShown() const { return !Xdo(std::string("search --onlyvisible --name '") + kWindowName + "'").empty(); }

  // A left click at the point of the window, in its own coordinates.
  void ClickAt(const std::string& window, QPoint point) const {
    Xdo("mousemove --window " + window + " " + std::to_string(point.x()) + " " + std::to_string(point.y()) +
        " click 1");
  }

  // The screen as X holds it, for a person to look at: <build>/ui-renders/window-e2e-<name>.xwd (xwd of
  // x11-apps; nothing without it).
  void Shot(const std::string& name) const {
    const stdfs::path folder = BinaryDir() / "ui-renders";
    stdfs::create_directories(folder);
    const std::string file = (folder / ("window-e2e-" + name + ".xwd")).string();
    const std::string command = "DISPLAY=" + display_->Name() + " xwd -root -silent -out '" + file + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) stdfs::remove(file);
  }

  bool WaitForLog(const std::string& line, std::chrono::seconds limit) const {
    const auto deadline = Clock::now() + limit;
    while (AllLogs().find(line) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(200ms);
    }
    return true;
  }

  // Presses Start on the completed page until the window has gone (the run may still be bringing the page
  // up when the log says the install finished). Empty when it went, else what went wrong.
  std::string PressStart(const std::string& window) const {
    for (int attempt = 0; attempt < 10; ++attempt) {
      ClickAt(window, Layout(flow::page::kCompleted).at(flow::control::kCompletionButton).center());
      std::this_thread::sleep_for(1s);
      if (!WindowShown()) return "";
    }
    return "the window stayed after Start was pressed";
  }

  static std::map<int, QRect> Layout(int page) {
    ui::LayoutInputs inputs;
    inputs.page = page;
    return ui::LayOut(inputs);
  }

  std::unique_ptr<XvfbDisplay> display_;
};

// The person's run: the licence box, Install Now, the completed page, Start. The product is started and the
// run ends with 0.
TEST_F(WindowEndToEnd, APersonTicksTheLicenceInstallsAndStartsTheProduct) {
  std::string trouble;
  std::thread person([&] {
    const std::string window = WaitForWindow();
    if (window.empty()) {
      trouble = "the window was not shown";
      return;
    }
    std::this_thread::sleep_for(1s);  // the licence view is filled
    Shot("welcome");
    const auto welcome = Layout(flow::page::kWelcome);
    const QRect box = welcome.at(flow::control::kLicenceBox);
    ClickAt(window, {box.left() + 8, box.center().y()});
    std::this_thread::sleep_for(500ms);
    ClickAt(window, welcome.at(flow::control::kInstallNow).center());
    if (!WaitForLog("Debug All finished.", 90s)) {
      trouble = "the install did not finish";
      return;
    }
    std::this_thread::sleep_for(1s);
    Shot("completed");
    trouble = PressStart(window);
  });
  const RunResult result = Run("");
  person.join();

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
  std::string trouble;
  bool waited = false;
  std::thread person([&] {
    const std::string window = WaitForWindow();
    if (window.empty()) {
      trouble = "the window was not shown";
      return;
    }
    if (!WaitForLog("Debug All finished.", 90s)) {
      trouble = "the install did not finish by itself";
      return;
    }
    std::this_thread::sleep_for(2s);
    waited = WindowShown();
    trouble = PressStart(window);
  });
  const RunResult result = Run("/accepteula");
  person.join();

  EXPECT_EQ(trouble, "") << result.log;
  EXPECT_TRUE(waited) << "the completed page did not wait for the person";
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(Runs("OrvoPhotoSetup.exe").size(), 1u);
  EXPECT_EQ(Runs("OrvoVideoSetup.exe").size(), 1u);
  EXPECT_EQ(LaunchedProductRuns(), 1u);
}

}  // namespace
}  // namespace orvo::test
