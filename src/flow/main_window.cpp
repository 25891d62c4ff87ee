#include "flow/main_window.h"

#include "log/log.h"

namespace orvo::flow {

MainWindow::MainWindow(platform::MessageLoop& loop, WindowController& controller)
    : loop_(loop), controller_(controller) {}

MainWindow::~MainWindow() {
  if (handle_ != platform::kNoWindow && !destroyed_) loop_.DestroyWindow(handle_);
}

bool MainWindow::Create() {
  handle_ = loop_.CreateWindow([this](const platform::Message& message) -> std::intptr_t {
    if (message.id == platform::kWmDestroy) {
      OnDestroyed();
      return 0;
    }
    return controller_.OnMessage(*this, message);
  });
  if (!controller_.OnInitDialog(*this)) {
    destroyed_ = true;  // a failed creation leaves no window and no shutdown work
    loop_.DestroyWindow(handle_);
    handle_ = platform::kNoWindow;
    return false;
  }
  return true;
}

void MainWindow::EndRun(int quit_value) {
  if (!destroyed_) loop_.DestroyWindow(handle_);
  loop_.PostQuit(quit_value);
}

// The main window's shutdown: the controller hears of it first, then the log is closed (later lines reach
// the debugger output only).
void MainWindow::OnDestroyed() {
  if (destroyed_) return;
  destroyed_ = true;
  controller_.OnDestroy();
  log::Close();
}

int RunMainWindow(platform::MessageLoop& loop, WindowController& controller) {
  int quit_value = 0;
  {
    MainWindow window(loop, controller);
    if (!window.Create()) return kExitSuccess;
    quit_value = loop.Run();
  }  // a window the run left open is destroyed here, so its controller has seen the end
  return controller.ExitCode(quit_value);
}

}  // namespace orvo::flow
