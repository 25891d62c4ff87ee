// The main window's controllers of this build: one for runs without a window and one for the window on Qt.
#pragma once

#include <memory>
#include <string>

#include "flow/dialogs.h"
#include "flow/main_window.h"
#include "flow/run_options.h"
#include "platform/message_loop.h"

namespace orvo::ui {
class MainWindowView;
}

namespace orvo::app {

// The install controller with a page model in place of a drawn window, for runs that need nobody at a window:
// silent and host-mode runs, and "/accepteula" runs on a machine without a display (`missing_display` says
// why there is none; it is logged).
std::unique_ptr<flow::WindowController> MakeMainController(flow::RunOptions& options, platform::MessageLoop& loop,
                                                           const std::string& missing_display = {});

// The install controller over the Qt window, asking its questions through `dialogs`. The window's clicks
// reach the controller as commands on the loop; the window closes when the run ends.
std::unique_ptr<flow::WindowController> MakeWindowedController(flow::RunOptions& options, ui::MainWindowView& window,
                                                               flow::Dialogs& dialogs);

}  // namespace orvo::app
