// Install Now with its pre-flight checks, the close command, the install folder's browse button and the
// installation settings.
#include "flow/completion.h"
#include "flow/config_source.h"
#include "flow/main_controller.h"
#include "flow/page_texts.h"
#include "flow/product_lists.h"
#include "log/log.h"
#include "platform/platform.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "strings/string_cache.h"
#include "system/file_helpers.h"

namespace orvo::flow {

namespace {

constexpr std::uint64_t kRequiredFreeGib = 3;

bool OlderThanWindows7Sp1() {
  const platform::WindowsVersion& v = platform::Current().profile.version;
  if (v.major != 6) return v.major < 6;
  if (v.minor != 1) return v.minor < 1;
  return v.service_pack_major < 1;
}

std::string FreeSpaceText(const std::string& folder, bool& short_of_space) {
  std::uint64_t free_gib = 0, total_gib = 0;
  sys::FreeDiskSpace(folder, free_gib, total_gib);
  short_of_space = free_gib < kRequiredFreeGib;
  std::string text = platform::ReplaceAll(strings::Text(361), "[FREESPACE]", std::to_string(free_gib));
  return platform::ReplaceAll(text, "[TOTALSPACE]", std::to_string(total_gib));
}

}  // namespace

void CMainDlg::InstallNow() {
  if (page_ != page::kFailureOrReport) {
    // Nothing is installed before the check has let this installer go on: a newer one may take over.
    if (selfUpdate_ != SelfUpdateStage::kNone) {
      if (!installNowHeld_) log::Info("Install Now waits for the self-update check.");
      installNowHeld_ = true;
      return;
    }
    InstallStart();
    return;
  }
  if (phase_ == phase::kReportFinished) {
    EndRun(0);
    return;
  }
  std::optional<plan::ReportData> report = dialogs_.AskProblemReport();
  if (!report) return;
  view_.Enable(control::kInstallNow, false);
  report->message = platform::ReplaceAll(platform::ReplaceAll(report->message, "\r\n", "<br/>"), " ", "&nbsp;");
  plan_.clear();
  plan::PlanStep step(plan::StepType::ProblemReport);
  step.ReportData = *report;
  plan_.push_back(step);
  Dispatch();
}

void CMainDlg::InstallStart() {
  if (!Silent() && !options_.uninstall && !sys::CheckRunningApplications(dialogs_.CloseApplicationsPrompt())) return;
  services_.statistic->Begin(!options_.uninstall, options_.installId, options_.product);
  CleanApplicationList61();
  CleanApplicationList157();
  if (!EnoughFreeSpace()) return;
  if (OlderThanWindows7Sp1() && !Silent()) {
    dialogs_.ShowSystemTooOld(strings::Text(143));
    EndRun(0);
    return;
  }
  services_.snapshot->WriteToLog();
  if (!Silent()) {
    options_.useExtension = view_.Checked(control::kAssociationBox);
    options_.createDesktopShortcuts = view_.Checked(control::kDesktopShortcutBox);
  }
  services_.snapshot->RememberChoices({run_.installFolder, view_.Checked(control::kStatisticsBox),
                                       options_.useExtension, options_.createDesktopShortcuts, !Silent()});

  view_.Show(control::kStartAnimation, false);
  const bool install_welcome = page_ == page::kWelcome;
  if (install_welcome) services_.analytics->Event("installNow");
  page_ = page::kProgress;
  phase_ = phase::kWorking;
  view_.ShowPage(page_, options_.uninstall);
  WriteProgressTexts(view_,
                     {options_.uninstall, FindLocalConfiguration(run_.workFolder).has_value(), traits_.benchmark});
  if (install_welcome) {
    const std::string chosen = view_.Text(control::kFolderPath);
    if (!chosen.empty()) run_.installFolder = chosen;
    if (!sys::FolderExists(run_.installFolder)) {
      log::Debug("custom install path:%s not exist!", run_.installFolder.c_str());
    }
  }

  dispatching_ = false;
  if (HostMode()) {
    ReportToHost(host_status::kWaitingForCommands, nullptr);
    return;
  }
  if (options_.uninstall || !options_.product.empty()) {
    window_->Loop().Post(handle_, msg::kBuildPlan);
  } else {
    FetchConfiguration(false);
  }
}

// Three whole GiB on the install drive and the temporary drive; false ends Install Now (or the run).
bool CMainDlg::EnoughFreeSpace() {
  std::uint64_t install_free = 0, total = 0;
  sys::FreeDiskSpace(run_.installFolder, install_free, total);
  log::Debug("Install path :%s Partition size:%d GB\n", run_.installFolder.c_str(), static_cast<int>(install_free));
  std::uint64_t temp_free = kRequiredFreeGib;
  const std::string temp = platform::Drive().KnownFolderPath(platform::KnownFolder::kTemp);
  if (temp.empty()) {
    log::Debug("Get Temp folder failed");
  } else {
    sys::FreeDiskSpace(temp, temp_free, total);
  }
  if (options_.uninstall || options_.daemon) return true;
  if (install_free < kRequiredFreeGib || temp_free < kRequiredFreeGib) {
    if (Silent()) {
      run_.endedShortOfSpace = true;
      EndRun(kExitLowDiskSpace);
      return false;
    }
    if (!view_.SettingsOpen()) view_.ToggleSettings();
    view_.MarkShortOfSpace(true);
    dialogs_.ShowMessageBox(strings::Text(251), kCaption);
    return false;
  }
  if (!sys::IsFolderWritable(run_.installFolder)) {
    if (Silent()) {
      // Nobody can answer a message box here: the run ends as failed instead of waiting for ever.
      log::Error("Install folder has no write permission: %s", run_.installFolder.c_str());
      EndRun(0);
      return false;
    }
    dialogs_.ShowMessageBox(strings::Text(384), kCaption);
    return false;
  }
  return true;
}

// The page the close command opens afterwards, by what the window shows.
std::optional<ProductPage> CMainDlg::ClosingPage() const {
  if (!OpensProductPages()) return std::nullopt;
  if (phase_ == phase::kWorking || phase_ == phase::kFailure || phase_ == phase::kReportFinished) {
    return ProductPage::kGeneral;
  }
  if (phase_ == phase::kCompleted) return CompletedRunPage(options_.uninstall, options_.product);
  return std::nullopt;
}

void CMainDlg::OnClose() {
  const std::optional<ProductPage> product_page = ClosingPage();
  if (phase_ == phase::kCompleted) {
    if (!run_.succeededList.empty()) log::Debug("Success app list: \n%s", run_.succeededList.c_str());
    if (!run_.failedList.empty()) log::Debug("Failed app list: \n%s", run_.failedList.c_str());
  }
  services_.analytics->Event("closeInstaller");

  if (phase_ == phase::kFailure || phase_ == phase::kReportFinished) {
    services_.statistic->Send();
    EndRun(-1);
    return;
  }
  if (phase_ != phase::kCompleted) {
    const bool uninstall_welcome = phase_ == phase::kWelcome && options_.uninstall;
    if (!uninstall_welcome) {
      if (ShowConfirmDialog(strings::Text(144), kCaption) != kAnswerRetry) return;
      services_.statistic->Note(StatisticNote::kCancelled);
    }
  }
  services_.statistic->Send();
  if (run_.restartRequired && !Silent() && OfferRestart()) return;
  if (product_page) OpenProductPage(*product_page);
  EndRun(0);
}

void CMainDlg::BrowseForFolder() {
  const std::optional<std::string> chosen = dialogs_.BrowseForFolder(run_.installFolder);
  if (!chosen) return;
  if (!sys::IsFolderWritable(*chosen)) {
    dialogs_.ShowMessageBox(strings::Text(384), kCaption);
    return;
  }
  run_.installFolder = *chosen;
  view_.SetText(control::kFolderPath, run_.installFolder);
  ShowFreeSpace();
}

void CMainDlg::ShowFreeSpace() {
  bool short_of_space = false;
  view_.SetText(control::kFreeSpaceLabel, FreeSpaceText(run_.installFolder, short_of_space));
  view_.MarkShortOfSpace(short_of_space);
}

// The dialog offers every product of the configuration, whatever is deselected already. Its plan is built
// for the offer only: the controller's suite settings and install folder stay as they are.
void CMainDlg::OpenInstallationSettings() {
  if (run_.configPath.empty()) return;
  plan::InstallSelection& selection = plan::Selection();
  plan::SuiteSettings suite = suite_;
  suite.installFolder = run_.installFolder;
  plan::PlanBuilder builder(BuildInputs(), selection, suite, checks_,
                            products_ ? *products_ : plan::RegisteredProducts());
  selection.NoFiltering = true;
  const plan::Plan full = builder.BuildPlanFromFile(run_.configPath);
  selection.NoFiltering = false;
  plan::SetPlanCopy(selection, full);
  dialogs_.ShowInstallationSettings(selection);
}

}  // namespace orvo::flow
