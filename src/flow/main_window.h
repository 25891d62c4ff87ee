// The main window on the message loop and the seam where its controller plugs in. The window itself only
// owns the handle and the shutdown rules; everything a run does is the controller's, the exit code included.
#pragma once

#include <cstdint>

#include "platform/message_loop.h"

namespace orvo::flow {

// The installer's exit codes.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRestartRequired = 3010;
inline constexpr int kExitFailed = -1;
inline constexpr int kExitLowDiskSpace = 6016;

class MainWindow;

class WindowController {
 public:
  virtual ~WindowController() = default;
  // The dialog's initialisation, inside window creation; false fails the creation.
  virtual bool OnInitDialog(MainWindow& window) = 0;
  // Every message to the main window; returns the message result.
  virtual std::intptr_t OnMessage(MainWindow& window, const platform::Message& message) = 0;
  // The window is being destroyed; the log is still open.
  virtual void OnDestroy() {}
  // The run's exit code, once its window has gone and the loop has quit with quit_value.
  virtual int ExitCode(int quit_value) const = 0;
};

class MainWindow {
 public:
  MainWindow(platform::MessageLoop& loop, WindowController& controller);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  bool Create();
  platform::WindowHandle Handle() const { return handle_; }
  platform::MessageLoop& Loop() { return loop_; }
  // Ends the run: destroys the window (shutdown rules below) and posts the quit message with the value.
  void EndRun(int quit_value);

 private:
  void OnDestroyed();

  platform::MessageLoop& loop_;
  WindowController& controller_;
  platform::WindowHandle handle_ = platform::kNoWindow;
  bool destroyed_ = false;
};

// Creates the main window, runs the loop until it quits and returns the controller's exit code; 0 when the
// window cannot be created.
int RunMainWindow(platform::MessageLoop& loop, WindowController& controller);

}  // namespace orvo::flow
