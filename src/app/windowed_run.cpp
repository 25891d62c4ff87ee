#include "app/windowed_run.h"

#include <QApplication>

#include "app/controller_factory.h"
#include "flow/windowless_dialogs.h"
#include "ui/control_font.h"
#include "ui/main_window_view.h"
#include "ui/qt_loop_host.h"

namespace orvo::app {

int RunWithWindow(flow::RunOptions& options, platform::MessageLoop& loop) {
  // QApplication keeps a reference to the count for its life.
  static int argc = 1;
  static char name[] = "OrvoInstaller";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ui::InstallFontSubstitutes();
  ui::QtLoopHost host(loop);  // the loop's messages and Qt's events on this one thread

  ui::MainWindowView window;
  // The questions of the run. These answer as an absent user would (Cancel, or Retry when its countdown
  // ends); the window's own dialogs take their place here.
  flow::WindowlessDialogs dialogs(loop);
  const std::unique_ptr<flow::WindowController> controller = MakeWindowedController(options, window, dialogs);
  return flow::RunMainWindow(loop, *controller);
}

}  // namespace orvo::app
