// The process entry: the start-up checks in their order, the temporary copy of uninstall and host-mode
// runs, the single-instance mutex, the main window's loop and the exit code.
#pragma once

#include <string>

#include "flow/run_options.h"

namespace orvo::app {

// Everything after the command line has been parsed into options.
int RunInstaller(flow::RunOptions& options);

// "/uninstall Orvo Common" while another registered product still needs the shared component.
bool CommonComponentStillNeeded();

// The temporary copy of uninstall and host-mode runs. kContinue: this process is the copy; kStarted: the
// copy was started (or could not be), so this process ends.
enum class CopyOutcome { kContinue, kStarted };
CopyOutcome StartTemporaryCopy();

}  // namespace orvo::app
