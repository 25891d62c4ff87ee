// The run with a window: Qt's application on the loop's thread, the main window and the dialogs it asks with.
#pragma once

#include "flow/run_options.h"
#include "platform/message_loop.h"

namespace orvo::app {

// Runs the main window on Qt until the run ends and returns the exit code. Only for runs that have a user
// and a display (platform::MissingDisplay() empty): Qt ends the process when it finds no display.
int RunWithWindow(flow::RunOptions& options, platform::MessageLoop& loop);

}  // namespace orvo::app
