// The main window's controllers as this build runs them: the install controller with the run's services, over
// the Qt window, or over a page model for runs that nobody watches at a window.
#include "app/controller_factory.h"

#include "flow/main_controller.h"
#include "flow/update_check_service.h"
#include "flow/windowless_dialogs.h"
#include "log/log.h"
#include "system/service_addresses.h"
#include "telemetry/environment_snapshot.h"
#include "telemetry/ga_tracker.h"
#include "telemetry/install_statistic.h"
#include "telemetry/problem_report.h"
#include "telemetry/screen_views.h"
#include "ui/main_window_view.h"

namespace orvo::app {

namespace {

// The install controller over a view and dialogs, with the run's telemetry.
class ServicedController : public flow::WindowController {
 public:
  ServicedController(flow::RunOptions& options, flow::MainView& shown, flow::Dialogs& dialogs)
      : options_(options), view_(shown, *tracker_), controller_(options, view_, dialogs, Services()) {
    tracker_->SetStepVersionSource([this] { return controller_.CurrentStep().install_data.version; });
  }

  bool OnInitDialog(flow::MainWindow& window) override {
    tracker_->ScreenView("Welcome_Screen");
    return controller_.OnInitDialog(window);
  }
  std::intptr_t OnMessage(flow::MainWindow& window, const platform::Message& message) override {
    return controller_.OnMessage(window, message);
  }
  void OnDestroy() override { controller_.OnDestroy(); }
  int ExitCode(int quit_value) const override { return controller_.ExitCode(quit_value); }

 protected:
  flow::RunOptions& options_;
  flow::CMainDlg& Controller() { return controller_; }

 private:
  flow::RunServices Services() {
    flow::RunServices services;
    services.analytics = tracker_;
    services.statistic = std::make_shared<telemetry::InstallStatisticSender>(options_, sys::StatisticPassphrase());
    services.snapshot = std::make_shared<telemetry::EnvironmentSnapshotService>(options_, view_, *tracker_);
    services.report = std::make_shared<telemetry::HelpdeskProblemReport>(options_.installId);
    services.selfUpdate = std::make_shared<flow::UpdateCheckService>(sys::AccountServiceBase());
    return services;
  }

  std::shared_ptr<telemetry::CGATracker> tracker_ = std::make_shared<telemetry::CGATracker>();
  telemetry::ScreenViews view_;
  flow::CMainDlg controller_;
};

// What a run without a window shows and answers with; constructed before the controller that uses them.
struct WindowlessParts {
  explicit WindowlessParts(platform::MessageLoop& loop) : dialogs(loop) {}
  flow::PageModel pages;
  flow::WindowlessDialogs dialogs;
};

class WindowlessController final : private WindowlessParts, public ServicedController {
 public:
  WindowlessController(flow::RunOptions& options, platform::MessageLoop& loop, std::string missing_display)
      : WindowlessParts(loop), ServicedController(options, pages, dialogs), missing_display_(std::move(missing_display)) {}

  bool OnInitDialog(flow::MainWindow& window) override {
    if (!ServicedController::OnInitDialog(window)) return false;
    if (!options_.silent) {
      log::Info("No display to show the window on (%s): the run goes on without it.", missing_display_.c_str());
    }
    return true;
  }

  std::intptr_t OnMessage(flow::MainWindow& window, const platform::Message& message) override {
    if (message.id == kEndRun) {
      window.EndRun(0);
      return 0;
    }
    const std::intptr_t result = ServicedController::OnMessage(window, message);
    if (!options_.silent) EndWhereAUserWould(window, message);
    return result;
  }

 private:
  // A run with a user ends where the user would end it: an automatic Install Now that a question nobody
  // can answer has turned down leaves the welcome page for good, and the failure and completed pages wait
  // to be closed.
  void EndWhereAUserWould(flow::MainWindow& window, const platform::Message& message) {
    const int phase = Controller().Phase();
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

  std::string missing_display_;
  bool closePosted_ = false;
};

class WindowedController final : public ServicedController {
 public:
  WindowedController(flow::RunOptions& options, ui::MainWindowView& window, flow::Dialogs& dialogs)
      : ServicedController(options, window, dialogs), window_(window) {}

  bool OnInitDialog(flow::MainWindow& window) override {
    platform::MessageLoop& loop = window.Loop();
    const platform::WindowHandle handle = window.Handle();
    window_.SetCommandSink([&loop, handle](std::uint32_t message, int command) {
      loop.Post(handle, message, static_cast<std::uintptr_t>(command));
    });
    return ServicedController::OnInitDialog(window);
  }

  void OnDestroy() override {
    ServicedController::OnDestroy();
    // The run has ended: nothing is left to receive the window's commands.
    window_.SetCommandSink({});
    window_.AllowClose();
    window_.close();
  }

 private:
  ui::MainWindowView& window_;
};

}  // namespace

std::unique_ptr<flow::WindowController> MakeMainController(flow::RunOptions& options, platform::MessageLoop& loop,
                                                           const std::string& missing_display) {
  return std::make_unique<WindowlessController>(options, loop, missing_display);
}

std::unique_ptr<flow::WindowController> MakeWindowedController(flow::RunOptions& options, ui::MainWindowView& window,
                                                               flow::Dialogs& dialogs) {
  return std::make_unique<WindowedController>(options, window, dialogs);
}

}  // namespace orvo::app
