#include "ui/shell_open.h"

#include "log/log.h"
#include "platform/shell.h"

namespace orvo::ui {

void OpenThroughShell(const std::string& target) {
  platform::ShellRequest request;
  request.verb = "open";
  request.file = target;
  const platform::ShellResult result = platform::ShellExecute(request);
  if (!result.Succeeded()) {
    log::Debug("Open failed (%u): %s", static_cast<unsigned>(result.code), target.c_str());
  }
}

}  // namespace orvo::ui
