/*
 * The main window's controller: it prepares the run when the dialog opens, routes posted messages,
 * commands and timers to their handlers, and walks the plan one step at a time. OnBuildPlan builds
 * the plan through BuildWith, which lends the suite settings to a PlanBuilder and keeps the
 * install folder it hands back. Dispatch copies the front step into currentStep_ and posts the
 * message of its type. That handler does the step's work. dispatching_ marks a walk under way, so
 * DispatchIfIdle only restarts an idle one. Progress, status-line counters and the retry dialog's
 * countdown are kept here too.
 */
#include "flow/main_controller.h"

#include <algorithm>

#include "flow/config_source.h"
#include "flow/page_texts.h"
#include "flow/progress_schedule.h"
#include "flow/working_folders.h"
#include "log/log.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "strings/language_list.h"
#include "strings/string_cache.h"
#include "system/file_helpers.h"
#include "system/installed_products.h"
#include "system/installer_version.h"

namespace orvo::flow {

namespace {

// Under the current user's hive; its "SelectLanguage" value decides whether the language list is
// shown.
constexpr const char* kSharedSettingsKey = "Software\\Orvo\\Shared";

// The step types the status-line counters count: installs of either kind and uninstalls, never
// downloads.
bool IsInstallLike(plan::StepType type) {
  return type == plan::StepType::PrerequisiteInstall || type == plan::StepType::PackageInstall ||
         type == plan::StepType::Uninstall;
}

// The run goes on without the key: what is later written below it is refused and logged there.
void CreateSettingsKey(platform::Hive hive, std::string_view key) {
  // A nonzero WinError is the failure; its number goes into the log.
  if (const platform::WinError failure = platform::Reg().CreateKey(hive, key)) {
    log::Error("Registry key %s cannot be created (error %u)", std::string(key).c_str(), failure);
  }
}

}  // namespace

// No window exists yet; everything that needs one waits for OnInitDialog. traits_ is derived once
// from the installer id.
CMainDlg::CMainDlg(RunOptions& options, MainView& view, Dialogs& dialogs, RunServices services)
    : options_(options), view_(view), dialogs_(dialogs), services_(std::move(services)), traits_(options.installId) {}

CMainDlg::~CMainDlg() {
  // What the threads still do must not reach the controller or its loop: their posts go nowhere now, the
  // settings request is cancelled and waited for, and a worker still running its program (which may never
  // end) is left to run on alone instead of holding up the end of the run.
  if (mailbox_) mailbox_->Close();
  // The request is cancelled before the stop, so the wait is only as long as the cancelled request
  // needs, at most kThreadStopBound.
  retryCancel_->Cancel();
  retrySettingsThread_.Stop(platform::kThreadStopBound);
  worker_.Stop(std::chrono::milliseconds(0));
}

void CMainDlg::OnDestroy() {
  // Snapshot of the outcome as the window goes; ExitCode prefers it, so what changes succeeded
  // afterwards no longer moves the exit code.
  run_.succeededAtClose = run_.succeeded;
  services_.analytics->ApplicationClosing();
}

int CMainDlg::ExitCode(int quit_value) const {
  // The new installer carries the run on; this process's part of it ended as it should.
  if (selfUpdate_ == SelfUpdateStage::kHandedOver) return quit_value;
  // Before OnDestroy the snapshot is empty and the current outcome counts. A failed run that ended
  // short of space is not turned into kExitFailed; it falls through to the restart or quit value.
  if (!run_.succeededAtClose.value_or(run_.succeeded) && !run_.endedShortOfSpace) return kExitFailed;
  return run_.restartRequired ? kExitRestartRequired : quit_value;
}

bool CMainDlg::OnInitDialog(MainWindow& window) {
  window_ = &window;
  handle_ = window.Handle();
  platform::MessageLoop& loop = window.Loop();
  // Host mode: the host reaches the window from its own process.
  if (HostMode()) hostChannel_ = std::make_unique<platform::CopyDataReceiver>(loop, handle_);
  // Created in every run; the host-mode flag and host window decide inside it whether anything is
  // sent.
  reporter_ = std::make_unique<HostReporter>(handle_, HostMode(), options_.hostWindow);
  requests_ = std::make_unique<net::RequestOwner>(loop, handle_, *this);
  // Shared so that threads can hold it beyond the controller; the destructor closes it.
  mailbox_ = std::make_shared<platform::WindowMailbox>(loop, handle_);

  WorkingFolders folders;
  // A failed folder setup fails the dialog's initialisation before anything is shown.
  if (!PrepareWorkingFolders(options_, folders)) return false;
  run_.localConfigFolder = folders.localConfigFolder;
  run_.workFolder = folders.workFolder;
  run_.localConfigFound = FindLocalConfiguration(run_.localConfigFolder).has_value();
  // The early settings request starts only when no local configuration was found and the installer
  // id is not a managed deployment.
  if (!run_.localConfigFound && !traits_.managedDeployment) StartRetrySettingsRequest();

  OpenRunLog(options_, folders);
  run_.msiLogPath = folders.msiLogPath;
  // Strings are loaded here, before any text of the page is written.
  ChooseStartLanguage();
  view_.SetWindowTitle(std::string("Orvo Installer ") + sys::kInstallerVersion);

  // Default root is Program Files\Orvo. An install path option replaces it. Either one, if not
  // writable, gives way to Roaming AppData\OrvoApps.
  run_.installFolder =
      platform::JoinPath(platform::Drive().KnownFolderPath(platform::KnownFolder::kProgramFiles), "Orvo");
  if (!options_.installPath.empty()) run_.installFolder = options_.installPath;
  if (!sys::IsFolderWritable(run_.installFolder)) {
    log::Error("Install folder has no write permission: %s", run_.installFolder.c_str());
    run_.installFolder =
        platform::JoinPath(platform::Drive().KnownFolderPath(platform::KnownFolder::kRoamingAppData), "OrvoApps");
    log::Debug("Change to the new install folder: %s", run_.installFolder.c_str());
  }
  view_.SetText(control::kFolderPath, run_.installFolder);

  platform::Registry& registry = platform::Reg();
  CreateSettingsKey(platform::Hive::kCurrentUser, kSharedSettingsKey);
  // A missing value reads as 0 and hides the list.
  const auto select_language = registry.ReadDword(platform::Hive::kCurrentUser, kSharedSettingsKey, "SelectLanguage");
  view_.Show(control::kLanguage, select_language.value_or(0) != 0);
  view_.Show(control::kDesktopShortcutBox, OffersDesktopShortcutBox(options_));
  view_.Show(control::kInstallationSettings, traits_.installationSettingsOffered);
  view_.Show(control::kSettingsHint, traits_.installationSettingsOffered);

  ShowStartPage();
  // An uninstall starts with the licence box ticked, since its Install Now is enabled at once
  // below.
  view_.SetCheck(control::kLicenceBox, options_.uninstall);
  view_.SetCheck(control::kStatisticsBox, !traits_.managedDeployment);
  view_.Enable(control::kStatisticsBox, !traits_.managedDeployment);
  view_.SetCheck(control::kAssociationBox, true);
  // Same rule as the user key above: a failure is only logged.
  CreateSettingsKey(platform::Hive::kLocalMachine, sys::kOrvopackKey);

  log::Debug("Installer ID:%s  ", options_.installId.c_str());
  log::Debug("SilentMode:%d strInstallPath:%s UseExtension:%d", options_.silent ? 1 : 0, options_.installPath.c_str(),
             options_.useExtension ? 1 : 0);
  if (options_.acceptEula) {
    log::Debug("The parameter /accepteula=yes, automatic install");
    // Posted, not called: the automatic Install Now is handled by the loop after this
    // initialisation has finished, including the enabling below.
    loop.Post(handle_, platform::kWmCommand, control::kInstallNow);
  }
  view_.ShowWindow(!Silent());

  // A wanted self-update check comes first. Otherwise an offered settings button stays disabled
  // until kSettingsConfigReady arrives from the early configuration fetch.
  if (SelfUpdateWanted()) {
    StartSelfUpdateCheck(true);
  } else if (traits_.installationSettingsOffered) {
    view_.Enable(control::kInstallationSettings, false);
    FetchConfiguration(true);
  }
  // For an install, Install Now waits for the licence box (see the kLicenceBox command).
  view_.Enable(control::kInstallNow, options_.uninstall);
  if (options_.uninstall) view_.Focus(control::kInstallNow);
  return true;
}

void CMainDlg::ShowStartPage() {
  // The welcome phase is the one in which OnLanguageChange accepts a new selection.
  phase_ = phase::kWelcome;
  page_ = options_.uninstall ? page::kUninstallWelcome : page::kWelcome;
  view_.ShowPage(page_, options_.uninstall);
  if (options_.uninstall) WriteUninstallWelcomeTexts(view_, options_.product);
  view_.Repaint();
}

// The list position of the user's UI language, its strings and its licence.
void CMainDlg::ChooseStartLanguage() {
  // Position in the list, from the profile's UI language; the language id at that position selects
  // both the strings and the licence.
  const int position = strings::StartLanguagePosition(platform::Current().profile.ui_language);
  view_.SelectLanguage(position);
  const std::uint16_t language = strings::LanguageAtPosition(position);
  strings::LoadStrings(language);
  view_.LoadLicenceText(language);
}

void CMainDlg::OnLanguageChange() {
  if (phase_ != phase::kWelcome) return;  // the list is on the welcome pages only
  const std::uint16_t language = strings::LanguageAtPosition(view_.SelectedLanguage());
  view_.LoadLicenceText(language);
  // Strings are reloaded before ShowStartPage so the redrawn page uses the new language.
  strings::LoadStrings(language);
  ShowStartPage();
  // Install Now stays behind the licence box: a new language is no consent to the licence.
  view_.Enable(control::kInstallNow, options_.uninstall || view_.Checked(control::kLicenceBox));
}

std::intptr_t CMainDlg::OnMessage(MainWindow& /*window*/, const platform::Message& message) {
  switch (message.id) {
    // Only the low 16 bits of wparam carry the control id.
    case platform::kWmCommand: OnCommand(static_cast<int>(message.wparam & 0xFFFF)); return 0;
    case platform::kWmTimer: OnTimer(message.wparam); return 0;
    case platform::kWmClose: OnClose(); return 0;
    case platform::kWmCopyData:
      // A copy-data message with no data is ignored; every copy-data message answers 1.
      if (reporter_ && message.lparam != 0) {
        HandleHostCommand(HostMode(), *reinterpret_cast<const platform::CopyData*>(message.lparam), *this, *reporter_);
      }
      return 1;
    case msg::kBuildPlan: OnBuildPlan(); return 0;
    case msg::kStepDownload: OnStepDownload(); return 0;
    case msg::kStepFinish: OnStepFinish(); return 0;
    case msg::kDownloadDone: OnDownloadDone(); return 0;
    case msg::kDownloadFailed: OnDownloadFailed(message.wparam); return 0;
    case msg::kInstallResult: OnInstallResult(message.wparam, message.lparam); return 0;
    case msg::kStepInstall: OnStepInstall(); return 0;
    case msg::kStepFetchConfig: OnStepFetchConfig(); return 0;
    case msg::kConfigError: OnConfigError(message.wparam); return 0;
    case msg::kStepReport: OnStepReport(); return 0;
    case msg::kReportSent:
    // A sent report and a failed one end the same way.
    case msg::kReportFailed: OnReportResult(); return 0;
    case msg::kStepFailed: OnStepFailed(); return 0;
    case msg::kStepUninstall: OnStepUninstall(); return 0;
    case msg::kStepRestartInstaller: OnStepRestartInstaller(); return 0;
    case msg::kSettingsConfigReady:
      log::Debug("Download Succ - ini file for settings.\r\n");
      // Recorded even when the settings button is not offered; only the button's state depends on
      // the offer.
      run_.settingsConfigReady = true;
      if (traits_.installationSettingsOffered) {
        view_.Enable(control::kInstallationSettings, true);
        view_.Repaint();
      }
      return 0;
    case msg::kSelfUpdateChecked: OnSelfUpdateChecked(); return 0;
    case msg::kSelfUpdateDownloaded: OnSelfUpdateDownloaded(); return 0;
    case msg::kSelfUpdateDownloadFailed: OnSelfUpdateDownloadFailed(message.wparam); return 0;
    case msg::kSetProgress: SetProgress(static_cast<int>(message.wparam)); return 0;
    case msg::kSelfUpdateFailed: OnSelfUpdateFailed(message.wparam); return 0;
    case msg::kSelfUpdateNotNeeded: OnSelfUpdateNotNeeded(); return 0;
    default: return 0;
  }
}

void CMainDlg::OnCommand(int command) {
  switch (command) {
    case control::kInstallNow: InstallNow(); break;
    case control::kClose:
    case control::kCloseButton: OnClose(); break;
    case control::kCompletionButtonA:
    case control::kCompletionButton: OnCompletionButton(); break;
    case control::kMinimise: view_.Minimise(); break;
    case control::kCustomize:
      // Free space is refreshed only when the settings panel has just been opened.
      view_.ToggleSettings();
      if (view_.SettingsOpen()) ShowFreeSpace();
      break;
    case control::kLanguage: OnLanguageChange(); break;
    case control::kBrowseFolder: BrowseForFolder(); break;
    case control::kInstallationSettings: OpenInstallationSettings(); break;
    case control::kLicenceBox:
      // The licence box drives Install Now only on the two welcome pages; ticks later in the run
      // change nothing.
      if (page_ == page::kWelcome || page_ == page::kUninstallWelcome) {
        view_.Enable(control::kInstallNow, view_.Checked(control::kLicenceBox));
      }
      break;
    case control::kStatisticsInfo:
      if (page_ == page::kWelcome) dialogs_.ShowStatisticsInformation();
      break;
    default: break;
  }
}

void CMainDlg::OnTimer(std::uintptr_t id) {
  switch (id) {
    case timer::kDownloadProgress: requests_->OnProgressTimer(); break;
    case timer::kProgressCreep: OnProgressCreep(); break;
    case timer::kCloseCountdown: OnCloseCountdown(); break;
    case timer::kRetryCountdown: OnRetryCountdown(); break;
    case timer::kSilentRetryPause: OnSilentRetryPauseEnd(); break;
    default: break;
  }
}

plan::BuildInputs CMainDlg::BuildInputs() const {
  const platform::SystemProfile& profile = platform::Current().profile;
  plan::BuildInputs inputs;
  inputs.uninstall = options_.uninstall;
  inputs.product = options_.product;
  inputs.silent = options_.silent;
  // Host mode is the daemon option.
  inputs.hostMode = options_.daemon;
  inputs.createDesktopShortcuts = options_.createDesktopShortcuts;
  inputs.localConfigFolder = run_.localConfigFolder;
  inputs.workFolder = run_.workFolder;
  inputs.msiLogPath = run_.msiLogPath;
  inputs.windows64 = profile.windows64;
  inputs.windowsMajor = profile.version.major;
  inputs.windowsMinor = profile.version.minor;
  return inputs;
}

// The builder extends the install root by the suite's folder, so it gets the root and the controller keeps
// what comes back.
plan::Plan CMainDlg::BuildWith(const std::function<plan::Plan(plan::PlanBuilder&)>& build) {
  suite_.installFolder = run_.installFolder;
  plan::PlanBuilder builder(BuildInputs(), plan::Selection(), suite_, checks_,
                            products_ ? *products_ : plan::RegisteredProducts());
  plan::Plan built = build(builder);
  run_.installFolder = suite_.installFolder;
  return built;
}

void CMainDlg::OnBuildPlan() {
  plan::Plan built;
  // Three sources: an uninstall of the product list, the downloaded configuration file when no
  // product is named, or the named items.
  if (options_.uninstall) {
    built = BuildWith([&](plan::PlanBuilder& b) { return b.BuildUninstallPlan(options_.product); });
  } else if (options_.product.empty()) {
    // Without a configuration file nothing is built or dispatched, and the plan stays as it was.
    if (run_.configPath.empty()) return;
    built = BuildWith([&](plan::PlanBuilder& b) { return b.BuildPlanFromFile(run_.configPath); });
    // Empty package name: only the suite's product name can set the texts.
    ShowInstallingTexts({});
  } else {
    built = BuildWith([&](plan::PlanBuilder& b) { return b.BuildPlanFromItems(options_.product); });
  }
  // The new plan replaces all steps still queued.
  plan_ = std::move(built);
  // The retry count survives only while each rebuilt plan starts with a configuration error, so
  // consecutive errors keep counting.
  if (plan_.empty() || plan_.front().type != plan::StepType::ConfigurationError) run_.configRetryCount = 0;
  plan::DumpPlan(plan_);
  // The counters' total is fixed here, before any step runs.
  run_.installStepTotal = InstallLikeSteps();
  Dispatch();
}

// The progress page's title and message stop speaking of the configuration fetch, once. They name the suite
// (the configuration's product name) or else the package being installed, and are not shown without a name.
void CMainDlg::ShowInstallingTexts(const std::string& package_name) {
  const std::string& name = suite_.productName.empty() ? package_name : suite_.productName;
  // fetchTexts makes this a one-shot: the first call with a name clears it, and later calls change
  // nothing.
  if (!run_.fetchTexts || name.empty()) return;
  run_.fetchTexts = false;
  view_.SetText(control::kTitle, strings::ProductNamed(148, name));
  view_.SetMessageLink(strings::ProductNamed(347, name));
}

void CMainDlg::Dispatch() {
  while (true) {
    // A destroyed window stops the walk without touching dispatching_.
    if (!WindowAlive()) return;
    if (plan_.empty()) {
      // An empty plan ends the walk; DispatchIfIdle may start it again when steps are appended.
      dispatching_ = false;
      return;
    }
    dispatching_ = true;
    // The step is copied, not removed; removing it is left to TakeFrontStep.
    currentStep_ = plan_.front();
    log::Debug("Start Install Action");
    const plan::DownloadData& d = currentStep_.download_data;
    // Logged only for steps that carry download data, judged by a non-empty UpdateType.
    if (!d.UpdateType.empty()) {
      log::Debug("----------------internal download data-----------------\n UpdateType:%s  ReleaseNotes:%s URL:%s "
                 "DisplayName:%s ByteSize:%ld Name:%s",
                 d.UpdateType.c_str(), d.ReleaseNotes.c_str(), d.URL.c_str(), d.DisplayName.c_str(),
                 static_cast<long>(d.ByteSize), d.Name.c_str());
    }
    const plan::InstallData& i = currentStep_.install_data;
    if (!i.UpdateType.empty()) {
      log::Debug("----------------internal install data-----------------\n UpdateType:%s  InstallType:%d  Name:%s "
                 "FilePath:%s DisplayName:%s Upgrade_code:%s \n CommandLineParameter:%s InstallFolder:%s "
                 "checkVersionFile:%s \n uninstallId:%s version:%s preexecfile:%s",
                 i.UpdateType.c_str(), static_cast<int>(i.InstallType), i.Name.c_str(), i.FilePath.c_str(),
                 i.DisplayName.c_str(), i.Upgrade_code.c_str(), i.CommandLineParameter.c_str(),
                 i.InstallFolder.c_str(), i.checkVersionFile.c_str(), i.uninstallId.c_str(), i.version.c_str(),
                 i.preexecfile.c_str());
    }
    std::uint32_t message = 0;
    // No step message carries a parameter here; wparam stays 0.
    std::uintptr_t wparam = 0;
    switch (currentStep_.type) {
      case plan::StepType::ShowFailure: message = msg::kStepFailed; break;
      case plan::StepType::FetchConfiguration: message = msg::kStepFetchConfig; break;
      case plan::StepType::PrerequisiteDownload:
      case plan::StepType::PackageDownload: message = msg::kStepDownload; break;
      case plan::StepType::ProblemReport: message = msg::kStepReport; break;
      case plan::StepType::PrerequisiteInstall:
      case plan::StepType::PackageInstall: message = msg::kStepInstall; break;
      case plan::StepType::Finish: message = msg::kStepFinish; break;
      case plan::StepType::ConfigurationError: message = msg::kConfigError; break;
      case plan::StepType::Uninstall: message = msg::kStepUninstall; break;
      case plan::StepType::RestartInstaller: message = msg::kStepRestartInstaller; break;
    }
    if (message != 0) {
      // The step's handler runs from the loop after this message returns, not nested inside
      // Dispatch.
      window_->Loop().Post(handle_, message, wparam);
      return;
    }
    // The loop then looks at the next step.
    plan_.pop_front();  // a type the dispatcher does not know loses only that step
  }
}

void CMainDlg::DispatchIfIdle() {
  if (!dispatching_) Dispatch();
}

void CMainDlg::TakeFrontStep() {
  // On an empty plan currentStep_ keeps the step it had.
  if (plan_.empty()) return;
  currentStep_ = plan_.front();
  plan_.pop_front();
}

// New steps go after everything queued, including a Finish already there.
void CMainDlg::AppendSteps(const plan::Plan& steps) { plan_.insert(plan_.end(), steps.begin(), steps.end()); }

void CMainDlg::AppendFinishStep() { plan_.emplace_back(plan::StepType::Finish); }

int CMainDlg::AppendInstallProducts(const std::string& list) {
  const plan::Plan steps = BuildWith([&](plan::PlanBuilder& b) { return b.BuildPlanFromItems(list); });
  AppendSteps(steps);
  // The number of steps built; 0 when the builder returned none.
  return static_cast<int>(steps.size());
}

int CMainDlg::AppendUninstallProducts(const std::string& list) {
  const plan::Plan steps = BuildWith([&](plan::PlanBuilder& b) { return b.BuildUninstallPlan(list); });
  AppendSteps(steps);
  return static_cast<int>(steps.size());
}

void CMainDlg::SetProgress(int percent) {
  // For example, 120 shows as 100 and -5 as 0.
  percent = std::clamp(percent, 0, 100);
  if (percent == progress_) return;
  progress_ = percent;
  view_.SetProgress(percent);
}

// The host hears the percentage only of a step it can tell apart: one with an id.
void CMainDlg::ReportDownloadPercent(int percent) {
  // A step without an id is skipped.
  if (currentStep_.id.empty()) return;
  ReportToHost(host_status::kDownloadProgress, &currentStep_, percent);
}

void CMainDlg::ReportToHost(int status, const plan::PlanStep* step, int progress, int error) {
  // Nothing is reported before OnInitDialog has created the reporter.
  if (reporter_) reporter_->ReportToHost(status, step, progress, error);
}

int CMainDlg::InstallLikeSteps() const {
  return static_cast<int>(
      std::count_if(plan_.begin(), plan_.end(), [](const plan::PlanStep& s) { return IsInstallLike(s.type); }));
}

std::string CMainDlg::StepCounterText(CounterKind kind, const std::string& text) const {
  // Take a total of 4 with 2 install-like steps still in the plan. An install reads "(2/4)
  // text...", a download "(3/4) text..." and an uninstall "(2/4) text".
  const int number = run_.installStepTotal - InstallLikeSteps() + (kind == CounterKind::kDownload ? 1 : 0);
  const char* format = kind == CounterKind::kUninstall ? "(%d/%d) %s" : "(%d/%d) %s...";
  return platform::Format(format, number, run_.installStepTotal, text.c_str());
}

std::string CMainDlg::ProductText(const std::string& display_name, bool system_components, bool orvo_components) const {
  // System components are checked first, so they win when both flags are set.
  if (system_components) return strings::ProductNamed(381, display_name);
  if (orvo_components) return strings::ProductNamed(382, display_name);
  return display_name;
}

void CMainDlg::SetProductStatusLine(CounterKind kind, int string_id, const std::string& product_text) {
  view_.SetText(control::kStatusLine,
                StepCounterText(kind, strings::ProductNamed(string_id, product_text)));
}

int CMainDlg::ShowRetryDialog(const std::string& message, const std::string& caption, bool retry_offered,
                              bool help_link) {
  // A silent run never shows the dialog and answers Cancel.
  if (Silent()) return kAnswerCancel;
  platform::MessageLoop& loop = window_->Loop();
  int countdown_seconds = -1;
  // The countdown runs only once the shared retry count has reached the step's RetryCount. It
  // starts from the shared interval, both read atomically because the settings thread may write
  // them.
  if (retry_offered && retry_->numbers.load() >= currentStep_.download_data.RetryCount) {
    retryCountdown_ = countdown_seconds = retry_->interval.load();
    loop.SetTimer(handle_, timer::kRetryCountdown, 1000);
  }
  ErrorDialogRequest request{message, caption, strings::Text(255), strings::Text(256), retry_offered, help_link};
  request.countdown_seconds = countdown_seconds;
  const int answer = dialogs_.ShowErrorDialog(request);
  // The timer is killed only while the window still exists.
  if (loop.IsWindow(handle_)) loop.KillTimer(handle_, timer::kRetryCountdown);
  return answer;
}

int CMainDlg::ShowConfirmDialog(const std::string& message, const std::string& caption) {
  if (Silent()) return kAnswerCancel;
  return dialogs_.ShowConfirmDialog(message, caption, strings::Text(257), strings::Text(256));
}

// Each tick shows "Retry (Ns)", counts down and rearms for one second. With an interval of 30, the
// labels 30 down to 0 take 31 ticks, and the 32nd presses Retry. Without an open dialog the timer
// just stops.
void CMainDlg::OnRetryCountdown() {
  platform::MessageLoop& loop = window_->Loop();
  OpenErrorDialog* dialog = dialogs_.CurrentErrorDialog();
  if (dialog == nullptr) {
    loop.KillTimer(handle_, timer::kRetryCountdown);
    return;
  }
  if (retryCountdown_ >= 0) {
    dialog->SetRetryText(platform::Format("%s (%ds)", strings::Text(255).c_str(), retryCountdown_));
    --retryCountdown_;
    loop.SetTimer(handle_, timer::kRetryCountdown, 1000);
    return;
  }
  loop.KillTimer(handle_, timer::kRetryCountdown);
  dialog->PressRetry();
}

void CMainDlg::StartProgressCreep(std::uint32_t period_ms) {
  // The same timer id is used each time; this sets the creep's period.
  window_->Loop().SetTimer(handle_, timer::kProgressCreep, period_ms);
}

void CMainDlg::OnProgressCreep() {
  if (progress_ > 100) {
    SetProgress(100);
    return;
  }
  // At 99 the bar stops creeping. The timer is not killed here, and the last percent is left to
  // the step's end.
  if (progress_ >= 99) return;
  SetProgress(progress_ + 1);
  if (currentStep_.type == plan::StepType::Uninstall) return;  // uninstalls keep their interval
  // Otherwise NextCreepPeriod, from the step's starting schedule and the new percent, may give a
  // new period. Without one, the timer keeps its current period.
  if (const auto period = NextCreepPeriod(progressFromDownload_, progress_)) StartProgressCreep(*period);
}

// Both a bound window and a handle the loop still knows are needed.
bool CMainDlg::WindowAlive() const { return window_ != nullptr && window_->Loop().IsWindow(handle_); }

void CMainDlg::EndRun(int value) {
  // The value is passed through to the window's end of run unchanged.
  window_->EndRun(value);
}

}  // namespace orvo::flow
