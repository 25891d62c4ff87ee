// The controller's side of a component download: the step's texts, the host's reports and the plan's
// retries; the cache check, the MD5 check and the retry rule are the download step's own
// (component_download.h).
#include "flow/component_download.h"
#include "flow/failure_texts.h"
#include "flow/file_md5.h"
#include "flow/main_controller.h"
#include "log/log.h"
#include "platform/file_system.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "strings/string_cache.h"
#include "system/error_list.h"
#include "system/file_helpers.h"

namespace orvo::flow {

namespace {

constexpr FailureTexts kInvalidDownload{"Handling Download Valiable Failed.\r\n", 253,
                                        "Handling Download Valiable Failed - User try again.\r\n",
                                        "Handling Download Valiable Failed - User skip.\r\n"};
constexpr FailureTexts kFailedDownload{"Handling Download Failed.\r\n", 254,
                                       "Handling Download Failed - User try again.\r\n",
                                       "Handling Download Failed - User skip.\r\n"};

}  // namespace

std::optional<std::string> CMainDlg::Md5Of(const std::string& path) {
  if (Silent()) return FileMd5Text(path);
  // The window stays responsive while a large file is hashed.
  return FileMd5Text(path, [this] { window_->Loop().PumpPending(); });
}

void CMainDlg::OnStepDownload() {
  TakeFrontStep();
  const plan::DownloadData& data = currentStep_.download_data;
  services_.analytics->Event(currentStep_.type == plan::StepType::PrerequisiteDownload ? "downloadPrereq"
                                                                                       : "downloadApp");
  const std::string target = platform::JoinPath(run_.workFolder, data.Name);
  ReportToHost(host_status::kDownloadStarted, &currentStep_);

  const Md5Reader md5 = [this](const std::string& path) { return Md5Of(path); };
  const CacheVerdict cache = CheckDownloadCache(data, target, md5);
  if (cache.useCached) {
    window_->Loop().Post(handle_, msg::kDownloadDone);
    return;
  }
  std::unique_ptr<platform::fs::File> file = OpenDownloadTarget(target, cache.resumeOffset);
  if (!file) {
    window_->Loop().Post(handle_, msg::kDownloadFailed, 0);
    return;
  }
  log::Debug("Download begin - File %s.\r\n", data.DisplayName.c_str());
  downloadRequestId_ = StartDownload(*requests_, {.url = data.URL,
                                                  .jobType = net::kJobComponent,
                                                  .target = target,
                                                  .file = net::SharedFile(std::move(file)),
                                                  .resumeOffset = cache.resumeOffset,
                                                  .successMessage = msg::kDownloadDone,
                                                  .failureMessage = msg::kDownloadFailed});
  SetProductStatusLine(CounterKind::kDownload, 147,
                       ProductText(data.DisplayName, data.SystemComponents, data.OrvoComponents));
  SetProgress(0);
  view_.Repaint();
}

void CMainDlg::OnDownloadDone() {
  switch (currentStep_.type) {
    case plan::StepType::FetchConfiguration: OnConfigurationDownloaded(); break;
    case plan::StepType::PrerequisiteDownload:
    case plan::StepType::PackageDownload: OnComponentDownloaded(); break;
    default: break;
  }
}

void CMainDlg::OnComponentDownloaded() {
  const plan::DownloadData& data = currentStep_.download_data;
  services_.statistic->Note(StatisticNote::kDownloadSucceeded);
  log::Debug("Download Succ - file.\r\n");
  const std::string target = platform::JoinPath(run_.workFolder, data.Name);
  const Md5Reader md5 = [this](const std::string& path) { return Md5Of(path); };
  const DownloadCheck check = CheckDownloadedFile(data, target, md5);
  if (check == DownloadCheck::kMismatch) {
    const bool dispatch_now = HandleBadDownload(true, 0);
    sys::DeletePath(target);
    if (!dispatch_now) return;
  } else {
    SetProgress(50);
    if (check == DownloadCheck::kValid) run_.configRetryCount = 0;
    ReportToHost(host_status::kDownloadDone, &currentStep_);
  }
  Dispatch();
}

void CMainDlg::OnDownloadFailed(std::uintptr_t status) {
  log::Debug("Download Failed.\r\n");
  sys::AddSharedError("Download failed");
  services_.statistic->Note(StatisticNote::kDownloadFailed);
  if (HandleBadDownload(false, status)) Dispatch();
}

// One procedure for a download that failed its check (invalid) and one whose transfer failed.
bool CMainDlg::HandleBadDownload(bool invalid, std::uintptr_t status) {
  const FailureTexts& texts = invalid ? kInvalidDownload : kFailedDownload;
  log::Debug("%s", texts.first);
  SetProgress(0);
  plan::DownloadData& data = currentStep_.download_data;
  switch (NextRetryAction(Silent(), HostMode(), data.RetryCount)) {
    case RetryAction::kRetryAfterPause: {
      ++data.RetryCount;
      plan_.push_front(currentStep_);
      log::Debug("Handling Download Valiable Failed - try again.\r\n");
      // Nobody waits to press Retry here, so the run waits by itself: a blip has passed by then.
      const std::chrono::milliseconds pause = retryPauses_(data.RetryCount + 1);
      log::Info("The next attempt starts in %lld ms.", static_cast<long long>(pause.count()));
      window_->Loop().SetTimer(handle_, timer::kSilentRetryPause, static_cast<std::uint32_t>(pause.count()));
      return false;
    }
    case RetryAction::kDropProduct: {
      // The product's remaining steps go; a Finish step the host asked for stays, or the run never ends.
      const std::string id = currentStep_.id;
      std::erase_if(plan_, [&](const plan::PlanStep& s) { return s.id == id && s.type != plan::StepType::Finish; });
      ReportToHost(host_status::kProductDropped, &currentStep_);
      return true;
    }
    case RetryAction::kShowFailure:
      run_.succeeded = false;
      plan_.clear();
      plan_.emplace_back(plan::StepType::ShowFailure);
      log::Debug("Handling Download Valiable Failed - skip.\r\n");
      return true;
    case RetryAction::kAskUser: break;
  }
  const std::string message = platform::ReplaceAll(strings::Text(texts.message), "[COMPONENT]", data.DisplayName);
  if (ShowRetryDialog(message, kCaption, invalid || status < 400, false) == kAnswerRetry) {
    ++data.RetryCount;
    plan_.push_front(currentStep_);
    log::Debug("%s", texts.try_again);
  } else {
    plan_.clear();
    plan_.emplace_back(plan::StepType::ShowFailure);
    log::Debug("%s", texts.skip);
  }
  return true;
}

void CMainDlg::OnSilentRetryPauseEnd() {
  window_->Loop().KillTimer(handle_, timer::kSilentRetryPause);
  Dispatch();
}

}  // namespace orvo::flow
