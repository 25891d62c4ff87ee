#include "flow/windowless_dialogs.h"

#include <chrono>

#include "log/log.h"

namespace orvo::flow {

namespace {

// Beyond its seconds the countdown needs two more ticks to press Retry; a dialog still up well after that
// has lost its countdown and must not hold the run.
constexpr std::chrono::seconds kCountdownSlack{5};

}  // namespace

int WindowlessDialogs::ShowErrorDialog(const ErrorDialogRequest& request) {
  log::Info("No window to ask in: \"%s\"", request.message.c_str());
  if (request.countdown_seconds < 0) return kAnswerCancel;
  open_ = true;
  pressed_ = false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(request.countdown_seconds) + kCountdownSlack;
  while (!pressed_ && std::chrono::steady_clock::now() < deadline) {
    if (!loop_.PumpOne(std::chrono::milliseconds(200))) break;  // the run ends: the quit stays pending
  }
  open_ = false;
  return pressed_ ? kAnswerRetry : kAnswerCancel;
}

void WindowlessDialogs::ShowMessageBox(const std::string& text, const std::string& /*caption*/) {
  log::Info("No window to show: \"%s\"", text.c_str());
}

}  // namespace orvo::flow
