// The install configuration: a local file beside the executable, else the account service's, with the
// retry rules of its download; and the retry settings of the component downloads.
#include "flow/component_download.h"
#include "flow/config_source.h"
#include "flow/main_controller.h"
#include "flow/retry_settings.h"
#include "log/log.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/system_drive.h"
#include "strings/string_cache.h"
#include "system/service_addresses.h"

namespace orvo::flow {

namespace {

constexpr const char* kConfigurationFileName = "OrvoInstaller.ini";

std::string OwnConfigurationAddress(const RunOptions& options) {
  return ConfigurationAddress(sys::AccountServiceBase(), options.installId, platform::Current().profile.windows64,
                              platform::OwnExecutablePath());
}

}  // namespace

void CMainDlg::FetchConfiguration(bool for_settings) {
  const std::optional<std::string> local = FindLocalConfiguration(run_.localConfigFolder);
  if (for_settings) {
    if (local) {
      run_.configPath = *local;
      view_.Enable(control::kInstallationSettings, true);
      view_.Repaint();
      return;
    }
    const std::string target = platform::JoinPath(run_.workFolder, kConfigurationFileName);
    run_.configPath = target;
    net::SharedFile file(platform::fs::File::Open(target, platform::fs::File::Mode::kCreateAlways));
    // No failure message: without the early configuration the settings button just stays disabled.
    if (file.Valid()) {
      settingsRequestId_ = StartDownload(*requests_, {.url = OwnConfigurationAddress(options_),
                                                      .jobType = net::kJobConfiguration,
                                                      .target = target,
                                                      .file = file,
                                                      .successMessage = msg::kSettingsConfigReady});
    }
    return;
  }

  configStep_ = plan::PlanStep(plan::StepType::FetchConfiguration);
  configStep_.download_data.URL = OwnConfigurationAddress(options_);
  configStep_.download_data.Name = kConfigurationFileName;
  configStep_.download_data.RetryCount = 0;
  if (local) {
    run_.configPath = *local;
    log::Debug("Local ini file found Succ.\r\n");
    window_->Loop().Post(handle_, msg::kBuildPlan);
    return;
  }
  plan_.clear();
  plan_.push_back(configStep_);
  services_.statistic->Note(StatisticNote::kConfigurationFromWeb);
  Dispatch();
}

void CMainDlg::OnStepFetchConfig() {
  TakeFrontStep();
  // The early download for the settings dialog writes the same file: it must not write beside this one.
  if (settingsRequestId_ != 0 && requests_->FindRequest(settingsRequestId_) != nullptr) {
    requests_->CancelRequest(settingsRequestId_);
  }
  settingsRequestId_ = 0;
  const std::string target = platform::JoinPath(run_.workFolder, currentStep_.download_data.Name);
  run_.configPath = target;
  std::uint32_t error = 0;
  net::SharedFile file(platform::fs::File::Open(target, platform::fs::File::Mode::kCreateAlways, &error));
  if (!file.Valid()) {
    log::Error("The configuration file cannot be created (error %u): %s", error, target.c_str());
    window_->Loop().Post(handle_, msg::kConfigError, 0);
    return;
  }
  downloadRequestId_ = StartDownload(*requests_, {.url = currentStep_.download_data.URL,
                                                  .jobType = net::kJobConfiguration,
                                                  .target = target,
                                                  .file = file,
                                                  .successMessage = msg::kDownloadDone,
                                                  .failureMessage = msg::kConfigError});
  log::Debug("Download begin - ini: %s.\r\n", currentStep_.download_data.URL.c_str());
}

void CMainDlg::OnConfigurationDownloaded() {
  log::Debug("Download Succ - ini file.\r\n");
  // The retries are counted until the configuration builds a plan (OnBuildPlan): one that downloads but is
  // unusable must not earn new retries with every download, or an unattended run would retry for ever.
  window_->Loop().Post(handle_, msg::kBuildPlan);
  ReportToHost(host_status::kDownloadDone, &currentStep_);
  Dispatch();
}

void CMainDlg::OnConfigError(std::uintptr_t status) {
  const bool retry_offered = status < 400 && run_.configRetryCount < retry_->numbers.load();
  const int answer = ShowRetryDialog(strings::Text(250), kCaption, retry_offered, false);
  services_.statistic->Note(StatisticNote::kDownloadFailed);
  plan_.clear();
  if (answer == kAnswerRetry) {
    ++run_.configRetryCount;
    plan_.push_front(configStep_);
    log::Debug("Ini Error - User try again");
  } else {
    plan_.emplace_back(plan::StepType::ShowFailure);
    log::Debug("Ini Error - User skip");
  }
  Dispatch();
}

void CMainDlg::StartRetrySettingsRequest() {
  // Nothing waits for the answer. The controller stops the thread when it goes, cancelling its request; the
  // two numbers the thread writes are shared with it.
  const std::string base = sys::AccountServiceBase();
  retrySettingsThread_ = platform::OwnedThread([retry = retry_, cancel = retryCancel_, base] {
    const RetrySettings settings =
        FetchRetrySettings(base, {retry->numbers.load(), retry->interval.load()}, cancel.get());
    if (cancel->Cancelled()) return;
    retry->numbers = settings.numbers;
    retry->interval = settings.interval;
  });
}

}  // namespace orvo::flow
