// The main window's controller of this build.
#pragma once

#include <memory>

#include "flow/main_window.h"
#include "flow/run_options.h"
#include "platform/message_loop.h"

namespace orvo::app {

// The install controller with its view, dialogs and run's services, for a window on the loop.
std::unique_ptr<flow::WindowController> MakeMainController(flow::RunOptions& options, platform::MessageLoop& loop);

}  // namespace orvo::app
