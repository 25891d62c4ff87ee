// Opening an address or a document as the shell does (verb "open"): the dialogs' links and buttons. Tests
// put a recorder in its place.
#pragma once

#include <functional>
#include <string>

namespace orvo::ui {

using ShellOpener = std::function<void(const std::string& target)>;

// platform::ShellExecute with the verb "open"; a failure is logged.
void OpenThroughShell(const std::string& target);

}  // namespace orvo::ui
