#include "app/windowed_run.h"

#include <QApplication>

#include "app/controller_factory.h"
#include "telemetry/report_form.h"
#include "ui/control_font.h"
#include "ui/main_window_view.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_loop_host.h"
#include "ui/welcome_splash.h"

namespace orvo::app {

int RunWithWindow(flow::RunOptions& options, platform::MessageLoop& loop) {
  // QApplication keeps a reference to the count for its life.
  static int argc = 1;
  static char name[] = "OrvoInstaller";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ui::InstallFontSubstitutes();
  ui::QtLoopHost host(loop);  // the loop's messages and Qt's events on this one thread

  {  // the start-up splash, about two seconds, before the window
    ui::CWelcomeDlg splash(nullptr, true);
    splash.Run();
  }
  ui::MainWindowView window;
  // The run's questions, each in its dialog over the window; the report form sends by the helpdesk's rule.
  ui::QtDialogs dialogs(&window, options.installId, telemetry::CanSendReport);
  const std::unique_ptr<flow::WindowController> controller = MakeWindowedController(options, window, dialogs);
  return flow::RunMainWindow(loop, *controller);
}

}  // namespace orvo::app
