// The main window's controller as this build runs it: the install controller with a page model in place of
// a drawn window and, for runs that have a user, the answers that user's window would give while nobody is
// at it.
#include "app/controller_factory.h"

#include "flow/main_controller.h"
#include "flow/windowless_dialogs.h"
#include "log/log.h"
#include "system/service_addresses.h"
#include "telemetry/environment_snapshot.h"
#include "telemetry/ga_tracker.h"
#include "telemetry/install_statistic.h"
#include "telemetry/problem_report.h"
#include "telemetry/screen_views.h"

namespace orvo::app {

namespace {

class WindowlessController final : public flow::WindowController {
 public:
  WindowlessController(flow::RunOptions& options, platform::MessageLoop& loop)
      : options_(options), view_(pages_, *tracker_), dialogs_(loop), controller_(options, view_, dialogs_, Services()) {
    tracker_->SetStepVersionSource([this] { return controller_.CurrentStep().install_data.version; });
  }

  bool OnInitDialog(flow::MainWindow& window) override {
    tracker_->ScreenView("Welcome_Screen");
    if (!controller_.OnInitDialog(window)) return false;
    // Nobody can tick the licence box of a window that is not drawn: only runs that accept it go on.
    if (!options_.silent && !options_.acceptEula) {
      log::Info("This build shows no window: start it with /silent or /accepteula to install.");
      window.Loop().Post(window.Handle(), kEndRun);
    }
    return true;
  }

  std::intptr_t OnMessage(flow::MainWindow& window, const platform::Message& message) override {
    if (message.id == kEndRun) {
      window.EndRun(0);
      return 0;
    }
    const std::intptr_t result = controller_.OnMessage(window, message);
    if (!options_.silent) EndWhereAUserWould(window, message);
    return result;
  }

  void OnDestroy() override { controller_.OnDestroy(); }
  int ExitCode(int quit_value) const override { return controller_.ExitCode(quit_value); }

 private:
  // A run with a user ends where the user would end it: an automatic Install Now that a question nobody
  // can answer has turned down leaves the welcome page for good, and the failure and completed pages wait
  // to be closed.
  void EndWhereAUserWould(flow::MainWindow& window, const platform::Message& message) {
    const int phase = controller_.Phase();
    const bool install_now =
        message.id == platform::kWmCommand && (message.wparam & 0xFFFF) == flow::control::kInstallNow;
    if (install_now && phase == flow::phase::kWelcome) {
      log::Info("Install Now did not start and no window can ask again: the run ends.");
      window.Loop().Post(window.Handle(), kEndRun);
    } else if (!closePosted_ && (phase == flow::phase::kFailure || phase == flow::phase::kCompleted)) {
      closePosted_ = true;
      window.Loop().Post(window.Handle(), platform::kWmClose);
    }
  }

  static constexpr std::uint32_t kEndRun = platform::kWmApp + 0x0FFF;

  flow::RunServices Services() {
    flow::RunServices services;
    services.analytics = tracker_;
    services.statistic = std::make_shared<telemetry::InstallStatisticSender>(options_, sys::StatisticPassphrase());
    services.snapshot = std::make_shared<telemetry::EnvironmentSnapshotService>(options_, view_, *tracker_);
    services.report = std::make_shared<telemetry::HelpdeskProblemReport>(options_.installId);
    return services;
  }

  flow::RunOptions& options_;
  std::shared_ptr<telemetry::CGATracker> tracker_ = std::make_shared<telemetry::CGATracker>();
  flow::PageModel pages_;
  telemetry::ScreenViews view_;
  flow::WindowlessDialogs dialogs_;
  flow::CMainDlg controller_;
  bool closePosted_ = false;
};

}  // namespace

std::unique_ptr<flow::WindowController> MakeMainController(flow::RunOptions& options, platform::MessageLoop& loop) {
  return std::make_unique<WindowlessController>(options, loop);
}

}  // namespace orvo::app
