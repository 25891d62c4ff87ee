// The install controller: the logic of the main window. It owns the run (folders, plan, flags), walks the
// plan one step at a time on the main window's thread, and learns the end of every long operation from a
// posted message. The window's look is the MainView's, the questions are the Dialogs', and the subsystems
// it calls out to are the RunServices'.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "flow/completion.h"
#include "flow/controller_ids.h"
#include "flow/dialogs.h"
#include "flow/host_channel.h"
#include "flow/main_view.h"
#include "flow/main_window.h"
#include "flow/retry_pause.h"
#include "flow/run_options.h"
#include "flow/run_state.h"
#include "flow/run_services.h"
#include "net/request_owner.h"
#include "net/web_api.h"
#include "plan/plan_builder.h"
#include "plan/plan_model.h"
#include "platform/copy_data.h"
#include "platform/owned_thread.h"
#include "platform/window_mailbox.h"

namespace orvo::flow {

// The retry settings, shared with the thread that fetches them (it may outlive the controller).
struct SharedRetrySettings {
  std::atomic<int> numbers{10};
  std::atomic<int> interval{30};
};

struct FailureTexts;

// Where the self-update stands: the check, the package's download, or the run handed to the new installer.
enum class SelfUpdateStage { kNone, kChecking, kDownloading, kHandedOver };

// The kind of a status line: downloads and installs end in "...", uninstalls do not.
enum class CounterKind { kDownload, kInstall, kUninstall };

class CMainDlg final : public WindowController, public net::RequestOwnerView, public HostCommandSink {
 public:
  CMainDlg(RunOptions& options, MainView& view, Dialogs& dialogs, RunServices services = {});
  ~CMainDlg() override;
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  bool OnInitDialog(MainWindow& window) override;
  std::intptr_t OnMessage(MainWindow& window, const platform::Message& message) override;
  void OnDestroy() override;
  // -1 when the run had not succeeded as its window went (a silent run stopped for lack of disk space keeps
  // its 6016), else 3010 when a restart is required, else the loop's value.
  int ExitCode(int quit_value) const override;
  bool Succeeded() const { return run_.succeeded; }
  bool RestartRequired() const { return run_.restartRequired; }

  // SetProgress: 0..100; nothing when the bar shows the value already.
  void SetProgress(int percent) override;
  void ReportDownloadPercent(int percent) override;

  void SetInstallFolder(const std::string& folder) override { run_.installFolder = folder; }
  void SetLaunchFile(const std::string& file) override { suite_.launchFile = file; }
  void AppendFinishStep() override;
  // Appends steps to the plan as they are; the host commands and the settings dialog add theirs this way.
  void AppendSteps(const plan::Plan& steps);
  int AppendInstallProducts(const std::string& list) override;
  int AppendUninstallProducts(const std::string& list) override;
  void DispatchIfIdle() override;

  // What tests and the user interface read.
  const plan::Plan& Plan() const { return plan_; }
  const plan::PlanStep& CurrentStep() const { return currentStep_; }
  int Phase() const { return phase_; }
  int PageId() const { return page_; }
  bool Dispatching() const { return dispatching_; }
  int InstallStepTotal() const { return run_.installStepTotal; }
  const std::string& InstallFolder() const { return run_.installFolder; }
  const std::string& WorkFolder() const { return run_.workFolder; }
  const std::string& ConfigPath() const { return run_.configPath; }
  const std::string& SucceededList() const { return run_.succeededList; }
  const std::string& FailedList() const { return run_.failedList; }
  int ConfigRetryCount() const { return run_.configRetryCount; }
  const plan::SuiteSettings& Suite() const { return suite_; }
  SharedRetrySettings& RetryNumbers() { return *retry_; }
  // Replaces the runtime detection of the plan builder (tests).
  void SetRuntimeChecks(plan::RuntimeChecks checks) { checks_ = std::move(checks); }
  // Replaces the pauses between a silent run's download attempts (tests).
  void SetRetryPauses(RetryPauses pauses) { retryPauses_ = std::move(pauses); }
  // Replaces the product index of the plan builder (tests).
  void SetProductIndex(plan::InstalledProductIndex products) { products_ = std::move(products); }
  int Progress() const { return progress_; }

  // The status line: "(%d/%d) %s..." or, for an uninstall, "(%d/%d) %s".
  std::string StepCounterText(CounterKind kind, const std::string& text) const;

 private:
  // main_controller.cpp: the loop's side.
  void OnCommand(int command);
  void OnTimer(std::uintptr_t id);
  void OnBuildPlan();
  void ShowInstallingTexts(const std::string& package_name);
  void Dispatch();
  void TakeFrontStep();
  plan::BuildInputs BuildInputs() const;
  plan::Plan BuildWith(const std::function<plan::Plan(plan::PlanBuilder&)>& build);
  void ShowStartPage();
  void ChooseStartLanguage();
  void OnLanguageChange();
  void EndRun(int value);
  bool WindowAlive() const;
  int ShowRetryDialog(const std::string& message, const std::string& caption, bool retry_offered, bool help_link);
  int ShowConfirmDialog(const std::string& message, const std::string& caption);
  void OnRetryCountdown();
  void ReportToHost(int status, const plan::PlanStep* step, int progress = 0, int error = 0);
  bool Silent() const { return options_.silent; }
  bool HostMode() const { return options_.daemon; }
  // Product pages open only in runs with a user, and never for managed or benchmark installer ids.
  bool OpensProductPages() const { return !Silent() && !traits_.managedDeployment && !traits_.benchmark; }
  // Steps of the plan that install or remove something (the counters count them).
  int InstallLikeSteps() const;
  void SetProductStatusLine(CounterKind kind, int string_id, const std::string& product_text);
  std::string ProductText(const std::string& display_name, bool system_components, bool orvo_components) const;
  void StartProgressCreep(std::uint32_t period_ms);

  // install_start.cpp: Install Now and the close command.
  void InstallNow();
  void InstallStart();
  bool EnoughFreeSpace();
  std::optional<ProductPage> ClosingPage() const;
  void OnClose();
  void BrowseForFolder();
  void OpenInstallationSettings();
  // The free-space text under the install folder and its "not enough space" mark.
  void ShowFreeSpace();

  // config_fetch.cpp
  void FetchConfiguration(bool for_settings);
  void OnStepFetchConfig();
  void OnConfigurationDownloaded();
  void OnConfigError(std::uintptr_t status);
  void StartRetrySettingsRequest();

  // download_step.cpp
  void OnStepDownload();
  void OnDownloadDone();
  void OnComponentDownloaded();
  void OnDownloadFailed(std::uintptr_t status);
  // False when the dispatcher waits for the pause before the next attempt (timer 8 dispatches).
  bool HandleBadDownload(bool invalid, std::uintptr_t status);
  void OnSilentRetryPauseEnd();
  std::optional<std::string> Md5Of(const std::string& path);

  // install_step.cpp
  void OnStepInstall();
  void OnStepUninstall();
  void OnStepRestartInstaller();
  void StartWorker(bool uninstall);
  void OnInstallResult(std::uintptr_t status, std::intptr_t code);
  void JudgePrerequisite(std::int32_t code);
  void InstallFailed(std::int32_t code);
  void CompleteProgressBar();
  void OnProgressCreep();

  // finish_step.cpp
  void OnStepFinish();
  void ShowCompletedPage();
  void OnCloseCountdown();
  void OnCompletionButton();
  void StartProduct();
  bool OfferRestart();

  // self_update_step.cpp
  bool SelfUpdateWanted() const;
  void StartSelfUpdateCheck(bool switch_pages);
  void ShowSelfUpdatePage();
  void OnSelfUpdateNotNeeded();
  void EndSelfUpdateCheck();
  void OnSelfUpdateChecked();
  void StartSelfUpdateDownload();
  void OnSelfUpdateDownloaded();
  std::optional<std::string> UnpackUpdatePackage(const std::string& package);
  bool RunNewInstaller(const std::string& path);
  void OnSelfUpdateDownloadFailed(std::uintptr_t status);
  void OnSelfUpdateFailed(std::uintptr_t status);
  void AskAfterSelfUpdateFailure(const FailureTexts& texts, std::uintptr_t status);

  // report_step.cpp
  void OnStepFailed();
  void OnStepReport();
  void OnReportResult();
  void SendProblemReport();

  RunOptions& options_;
  MainView& view_;
  Dialogs& dialogs_;
  RunServices services_;
  InstallerIdTraits traits_;
  MainWindow* window_ = nullptr;
  platform::WindowHandle handle_ = platform::kNoWindow;
  std::unique_ptr<net::RequestOwner> requests_;
  std::unique_ptr<HostReporter> reporter_;
  std::unique_ptr<platform::CopyDataReceiver> hostChannel_;
  plan::RuntimeChecks checks_ = plan::MachineRuntimeChecks();
  RetryPauses retryPauses_ = SilentRetryPause;
  std::optional<plan::InstalledProductIndex> products_;  // the registry's index at each build when unset

  RunState run_;
  plan::Plan plan_;
  plan::PlanStep currentStep_;
  bool dispatching_ = false;
  int page_ = page::kNone;
  int phase_ = phase::kNone;
  std::shared_ptr<SharedRetrySettings> retry_ = std::make_shared<SharedRetrySettings>();
  plan::PlanStep configStep_;
  // The one deploy worker; it posts its result through the mailbox, which is closed when the controller goes.
  platform::OwnedThread worker_;
  std::shared_ptr<platform::WindowMailbox> mailbox_;
  platform::OwnedThread retrySettingsThread_;
  std::shared_ptr<net::WebApiCancel> retryCancel_ = std::make_shared<net::WebApiCancel>();
  int downloadRequestId_ = 0;
  int settingsRequestId_ = 0;  // the early configuration download for the settings dialog
  plan::SuiteSettings suite_;
  int retryCountdown_ = 0;
  int closeCountdown_ = 30;
  int progress_ = 0;
  bool progressFromDownload_ = false;  // timer 4's schedule: the step started at 51
  SelfUpdateStage selfUpdate_ = SelfUpdateStage::kNone;
  UpdateOffer updateOffer_;
  // An Install Now (the automatic one of "/accepteula") that came while the self-update was under way;
  // it runs once the check lets this installer go on.
  bool installNowHeld_ = false;
};

}  // namespace orvo::flow
