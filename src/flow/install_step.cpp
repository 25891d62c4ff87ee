// The install-like steps: the worker per step, the progress while it runs, the judging of its result and
// the failure handling.
#include <chrono>

#include "flow/completion.h"
#include "flow/main_controller.h"
#include "log/log.h"
#include "plan/prerequisites.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "strings/string_cache.h"
#include "system/file_helpers.h"

namespace orvo::flow {

namespace {

// The runtime update without which the VC runtime does not install on Windows 8.1.
constexpr std::uint32_t kRuntimeUpdateMissing = 0x80240017;
constexpr const char* kRuntimeUpdateArticle = "https://support.microsoft.com/help/2919355";
constexpr std::int32_t kAnotherInstallRunning = 1618;

// Host mode: setup programs named like "80123..." count as installed whatever they answer.
bool IsHostExemptName(const std::string& name) {
  if (name.size() < 5 || name[0] != '8') return false;
  int number = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + (name[i] - '0');
  }
  return number >= 80000;
}

}  // namespace

void CMainDlg::StartWorker(bool uninstall) {
  worker_.Stop(platform::kThreadStopBound);
  log::Debug("CreateThread");
  deploy::InstallerRunInputs inputs{currentStep_, run_.installFolder, phase_};
  // Posting its result is the worker's last act; the mailbox outlives the loop for a worker left running.
  auto end = std::make_shared<platform::ThreadEnd>();
  deploy::PostResult post = [mailbox = mailbox_, end](std::uintptr_t wparam, std::intptr_t lparam) {
    mailbox->Post(msg::kInstallResult, wparam, lparam);
    end->Set();
  };
  std::thread thread;
  if (uninstall) {
    thread = services_.workers->StartUninstall(inputs, std::move(post));
  } else {
    deploy::DeployOptions options;
    options.useExtension = options_.useExtension;
    options.createDesktopShortcuts = options_.createDesktopShortcuts;
    options.noDesktopShortcut = options_.noDesktopShortcut;
    options.installId = options_.installId;
    options.running_executable = platform::OwnExecutablePath();
    options.text = [](int id) { return strings::Text(id); };
    thread = services_.workers->StartInstall(inputs, options, std::move(post));
  }
  worker_ = platform::OwnedThread(std::move(thread), std::move(end));
}

void CMainDlg::OnStepInstall() {
  TakeFrontStep();
  const plan::InstallData& data = currentStep_.install_data;
  const bool package = currentStep_.type == plan::StepType::PackageInstall;
  services_.analytics->Event(package ? "installApp" : "installPrereq");
  if (package && !platform::EqualsNoCase(data.uninstallId, "Orvo Common")) ShowInstallingTexts(data.DisplayName);
  ReportToHost(host_status::kInstallStarted, &currentStep_);
  log::Debug("Install begin - %s", data.DisplayName.c_str());
  StartWorker(false);
  progressFromDownload_ = data.DownloadFirst;
  SetProgress(data.DownloadFirst ? 51 : 0);
  const std::string product = platform::EqualsNoCase(data.DisplayName, "Orvo Start")
                                  ? platform::Format("%s - %s", data.DisplayName.c_str(), strings::Text(386).c_str())
                                  : ProductText(data.DisplayName, data.SystemComponents, data.OrvoComponents);
  SetProductStatusLine(CounterKind::kInstall, 148, product);
  StartProgressCreep(static_cast<std::uint32_t>(data.ProgressInterval));
}

void CMainDlg::OnStepUninstall() {
  TakeFrontStep();
  const plan::InstallData& data = currentStep_.install_data;
  ReportToHost(host_status::kUninstallStarted, &currentStep_);
  log::Debug("UnInstall begin - %s", data.DisplayName.c_str());
  StartWorker(true);
  SetProgress(0);
  SetProductStatusLine(CounterKind::kUninstall, 314, data.DisplayName);
  StartProgressCreep(static_cast<std::uint32_t>(data.ProgressInterval));
}

void CMainDlg::OnStepRestartInstaller() {
  TakeFrontStep();
  const std::string target =
      platform::JoinPath(platform::JoinPath(platform::Drive().KnownFolderPath(platform::KnownFolder::kProgramFiles),
                                            "Orvo\\OrvoInstaller"),
                         "OrvoInstaller.exe");
  const std::string own = platform::OwnExecutablePath();
  log::Debug("Restart OrvoInstaller Start, exitpath: %s, startpath: %s", own.c_str(), target.c_str());
  if (own != target) {
    platform::SpawnRequest request;
    request.application = target;
    request.command_line = platform::OwnCommandLine();
    std::uint32_t error = 0;
    if (platform::Current().launcher->Spawn(request, &error)) {
      plan_.clear();
      log::Debug("Restart OrvoInstaller End");
      EndRun(0);
      return;
    }
    log::Debug("CreateProcess failed (%d).\n", static_cast<int>(error));
  }
  Dispatch();
}

void CMainDlg::OnInstallResult(std::uintptr_t status, std::intptr_t lparam) {
  const auto code = static_cast<std::int32_t>(lparam);
  log::Debug("Install complete, exitCode: %d\r\n", code);
  services_.statistic->Note(StatisticNote::kStepFinished);
  worker_.Stop(platform::kThreadStopBound);
  window_->Loop().KillTimer(handle_, timer::kProgressCreep);

  const plan::InstallData& data = currentStep_.install_data;
  std::string line = "install " + data.DisplayName;
  if (code == 0) {
    line += status == 2 ? " complete but running bat error\r\n" : " success\r\n";
    run_.succeededList += line;
  } else {
    line += " failed, error code:" + std::to_string(code) + "\r\n";
    run_.failedList += line;
    services_.statistic->Note(StatisticNote::kStepFailed);
  }
  log::Debug("%s", line.c_str());

  const bool uninstall = currentStep_.type == plan::StepType::Uninstall;
  if (!HostMode() && !uninstall) CompleteProgressBar();
  if (uninstall) {
    ReportToHost(code != 0 ? host_status::kUninstallFailed : host_status::kUninstallSucceeded, &currentStep_);
    // A removal carries no install kind of its own; judged as a prerequisite, a failed one would pass. The
    // prerequisite's log line and its success report stay.
    log::Debug("\r\nERROR CODE:%d dataname:%s \r\n", code, platform::LowerCase(data.Name).c_str());
    if (code == 0) ReportToHost(host_status::kInstallSucceeded, &currentStep_);
    run_.succeeded = code == 0;
    Dispatch();
    return;
  }

  switch (static_cast<int>(data.InstallType)) {
    case 0:
    case 1: JudgePrerequisite(code); break;
    case 2:
    case 3: {
      const bool exempt = HostMode() && data.InstallType == plan::InstallKind::Installer && IsHostExemptName(data.Name);
      if (code != 0 && !exempt) {
        run_.succeeded = false;
        InstallFailed(code);
        break;
      }
      run_.succeeded = true;
      ReportToHost(host_status::kInstallSucceeded, &currentStep_);
      log::Debug("Install Complete.\r\n");
      if (data.DownloadFirst && sys::FileExists(data.FilePath)) {
        sys::DeletePath(data.FilePath);
        log::Debug("Install Complete, delete the temp file: %s.\r\n", data.FilePath.c_str());
      }
      break;
    }
    default: break;
  }
  Dispatch();
}

void CMainDlg::JudgePrerequisite(std::int32_t code) {
  const plan::InstallData& data = currentStep_.install_data;
  run_.succeeded = true;
  const auto listed = data.SuccessExitCodes.find(code);
  if (listed == data.SuccessExitCodes.end()) {
    const std::string name = platform::LowerCase(data.Name);
    log::Debug("\r\nERROR CODE:%d dataname:%s \r\n", code, name.c_str());
    const bool dotnet = name.find("ndp") != std::string::npos;
    if ((dotnet || name.find("vc_redist") != std::string::npos) && code != 0) {
      run_.succeeded = false;
      run_.prerequisiteFailed = true;
      if (dotnet) {
        log::Debug("Handling Install Failed - product %s, error code %d. error description:%s\r\n", data.Name.c_str(),
                   code, std::to_string(code).c_str());
      }
      InstallFailed(code);
    }
    if (code == 0) ReportToHost(host_status::kInstallSucceeded, &currentStep_);
    return;
  }
  if (listed->second == 0) {
    ReportToHost(host_status::kInstallSucceeded, &currentStep_);
  } else if (listed->second == plan::kExitKindRestart) {
    log::Debug("Install Complete - is restart code.\r\n");
    run_.restartRequired = true;
    ReportToHost(host_status::kInstallSucceeded, &currentStep_);
  } else if (code != 0) {
    run_.succeeded = false;
    InstallFailed(code);
  }
}

void CMainDlg::InstallFailed(std::int32_t code) {
  services_.statistic->Note(StatisticNote::kStepFailed);
  SetProgress(0);
  if (HostMode()) {
    ReportToHost(host_status::kInstallFailed, &currentStep_, 0, code);
    return;
  }
  const plan::InstallData& data = currentStep_.install_data;
  const bool runtime = data.Name.find("vc_redist") != std::string::npos;
  const platform::WindowsVersion& version = platform::Current().profile.version;
  std::string message;
  if (runtime && version.major == 6 && version.minor == 3 && !plan::IsHotfixInstalled("KB2919355")) {
    log::Debug("version is 6.3");
    log::Debug("KB2919355 not installed");
    code = static_cast<std::int32_t>(kRuntimeUpdateMissing);
    message = strings::Text(328);
  } else if (code == kAnotherInstallRunning) {
    message = strings::Text(150);
  } else {
    message = strings::ProductNamed(221, data.DisplayName);
  }
  const int answer = Silent() ? kAnswerCancel : ShowRetryDialog(message, kCaption, true, runtime);
  if (answer == kAnswerRetry) {
    // Counted as a download's retries are: the Retry countdown of a run nobody attends must stop some time.
    ++currentStep_.download_data.RetryCount;
    plan_.push_front(currentStep_);
    log::Debug("Handling Install Failed - User try again.\r\n");
    return;
  }
  if (static_cast<std::uint32_t>(code) == kRuntimeUpdateMissing) {
    platform::ShellRequest request;
    request.verb = "open";
    request.file = kRuntimeUpdateArticle;
    platform::ShellExecute(request);
  }
  plan_.clear();
  plan_.emplace_back(plan::StepType::ShowFailure);
  log::Debug("Handling Install Failed - User skip.\r\n");
}

// The bar runs to 100 in about two seconds in steps of 5 while the window's messages go on.
void CMainDlg::CompleteProgressBar() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kDuration = std::chrono::milliseconds(2000);
  if (progress_ < 95) {
    platform::MessageLoop& loop = window_->Loop();
    const Clock::time_point start = Clock::now();
    while (progress_ < 100 && WindowAlive()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kDuration - (Clock::now() - start));
      if (left.count() <= 0) break;
      const Clock::time_point step_end = Clock::now() + left / (100 - progress_) * 5;
      bool quit = false;
      while (!quit && Clock::now() < step_end) {
        quit = !loop.PumpOne(std::chrono::duration_cast<std::chrono::milliseconds>(step_end - Clock::now()));
      }
      if (quit) {
        // Posted again with -1: the run ends as abandoned, whatever value the quit came with.
        loop.PostQuit(-1);
        break;
      }
      SetProgress(progress_ + 5);
    }
  }
  SetProgress(100);
}

}  // namespace orvo::flow
