// The main window's controller as this build runs it: the install controller with a page model in place of
// a drawn window and unattended answers to its questions.
#include "app/log.h"
#include "app/main_window.h"
#include "flow/main_controller.h"
#include "system/deployment.h"
#include "telemetry/environment_snapshot.h"
#include "telemetry/ga_tracker.h"
#include "telemetry/install_statistic.h"
#include "telemetry/screen_views.h"

namespace orvo::app {

namespace {

class WindowlessController final : public WindowController {
 public:
  explicit WindowlessController(RunOptions& options)
      : options_(options), view_(pages_, *tracker_), controller_(options, view_, dialogs_, Services()) {
    tracker_->SetStepVersionSource([this] { return controller_.CurrentStep().install_data.version; });
  }

  bool OnInitDialog(MainWindow& window) override {
    tracker_->ScreenView("Welcome_Screen");
    if (!controller_.OnInitDialog(window)) return false;
    // Nobody can tick the licence box of a window that is not drawn: only runs that accept it go on.
    if (!options_.silent && !options_.acceptEula) {
      log::Info("This build shows no window: start it with /silent or /accepteula to install.");
      window.Loop().Post(window.Handle(), kEndRun);
    }
    return true;
  }

  std::intptr_t OnMessage(MainWindow& window, const platform::Message& message) override {
    if (message.id == kEndRun) {
      window.EndRun(0);
      return 0;
    }
    const std::intptr_t result = controller_.OnMessage(window, message);
    PressClosingButton(window);
    return result;
  }

  bool Succeeded() const override { return controller_.Succeeded(); }
  bool RestartRequired() const override { return controller_.RestartRequired(); }
  void OnDestroy() override { controller_.OnDestroy(); }

 private:
  static constexpr std::uint32_t kEndRun = platform::kWmApp + 0x0FFF;

  flow::RunServices Services() {
    flow::RunServices services;
    services.analytics = tracker_;
    services.statistic = std::make_shared<telemetry::InstallStatisticSender>(options_, sys::StatisticPassphrase());
    services.snapshot = std::make_shared<telemetry::EnvironmentSnapshotService>(options_, view_, *tracker_);
    return services;
  }

  // Nor can anybody press the button of the last page: an accepted run ends the way a silent one does, from
  // the completed page through its button, from the failure page by closing it.
  void PressClosingButton(MainWindow& window) {
    if (options_.silent || pressed_) return;
    const int phase = controller_.Phase();
    if (phase != flow::phase::kCompleted && phase != flow::phase::kFailure) return;
    pressed_ = true;
    const int button = phase == flow::phase::kCompleted ? flow::control::kCompletionButton : flow::control::kClose;
    window.Loop().Post(window.Handle(), platform::kWmCommand, static_cast<std::uintptr_t>(button));
  }

  RunOptions& options_;
  std::shared_ptr<telemetry::CGATracker> tracker_ = std::make_shared<telemetry::CGATracker>();
  flow::PageModel pages_;
  telemetry::ScreenViews view_;
  flow::UnattendedDialogs dialogs_;
  flow::CMainDlg controller_;
  bool pressed_ = false;
};

}  // namespace

std::unique_ptr<WindowController> MakeMainController(RunOptions& options) {
  return std::make_unique<WindowlessController>(options);
}

}  // namespace orvo::app
