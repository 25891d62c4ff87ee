#include "flow/component_download.h"

#include "log/log.h"
#include "net/request_owner.h"
#include "system/error_list.h"

namespace orvo::flow {

namespace {

std::optional<std::uint64_t> ExistingSize(const std::string& path) {
  const auto file = platform::fs::File::Open(path, platform::fs::File::Mode::kRead);
  if (!file) return std::nullopt;
  return file->Size().value_or(0);
}

std::optional<std::string> Md5IfExpected(const plan::DownloadData& data, const std::string& path,
                                         const Md5Reader& md5) {
  if (data.Md5.empty()) return std::nullopt;
  return md5(path);
}

}  // namespace

CacheVerdict CheckDownloadCache(const plan::DownloadData& data, const std::string& target, const Md5Reader& md5) {
  CacheVerdict verdict;
  const std::optional<std::uint64_t> size = ExistingSize(target);
  if (!size) return verdict;
  const std::optional<std::string> sum = Md5IfExpected(data, target, md5);
  if (!sum) {
    log::Debug("The file do not have MD5.\r\n");
    return verdict;
  }
  if (*sum == data.Md5) {
    log::Debug("%s", ("The File " + target + " exists and MD5 is the same.\r\n").c_str());
    verdict.useCached = true;
    return verdict;
  }
  log::Debug("%s", ("The File " + target + " exists and MD5 is not the same.\r\n").c_str());
  if (!data.URL.empty()) log::Debug("download from web:%s \r\n", data.URL.c_str());
  if (data.ByteSize != 0 && *size >= static_cast<std::uint64_t>(data.ByteSize)) {
    log::Debug("The cache file size is lager than downloading file size, create a new one: %s. \r\n", target.c_str());
  } else if (*size != 0) {
    verdict.resumeOffset = static_cast<std::int64_t>(*size);
    log::Debug("Resume to download file %s. Start Position: %lld \r\n", target.c_str(),
               static_cast<long long>(verdict.resumeOffset));
  }
  return verdict;
}

std::unique_ptr<platform::fs::File> OpenDownloadTarget(const std::string& target, std::int64_t resume_offset) {
  using Mode = platform::fs::File::Mode;
  platform::WinError error = 0;
  std::unique_ptr<platform::fs::File> file =
      platform::fs::File::Open(target, resume_offset != 0 ? Mode::kOpenAlways : Mode::kCreateAlways, &error);
  if (!file) {
    log::Error("The download's file cannot be opened (error %u): %s", error, target.c_str());
    return nullptr;
  }
  if (resume_offset != 0 && file->Size().value_or(0) != static_cast<std::uint64_t>(resume_offset)) {
    log::Debug("Move the file handler position to the end, but found the end position not equal the file size! \r\n");
  }
  return file;
}

DownloadCheck CheckDownloadedFile(const plan::DownloadData& data, const std::string& target, const Md5Reader& md5) {
  const std::optional<std::string> sum = Md5IfExpected(data, target, md5);
  if (!sum) {
    log::Debug("Download Succ - No MD5.\r\n");
    return DownloadCheck::kNoMd5;
  }
  if (*sum == data.Md5) {
    log::Debug("Download Succ - MD5 validated.\r\n");
    return DownloadCheck::kValid;
  }
  sys::AddSharedError("MD5 validate failed");
  log::Debug("Download Succ - MD5 validate failed.\r\n");
  log::Debug("Download file MD5: %s, ini file MD5: %s\r\n", sum->c_str(), data.Md5.c_str());
  log::Debug("Download Size: %lld, ini file Size: %ld .\r\n", static_cast<long long>(ExistingSize(target).value_or(0)),
             static_cast<long>(data.ByteSize));
  return DownloadCheck::kMismatch;
}

RetryAction NextRetryAction(bool silent, bool host_mode, int retry_count) {
  if (!silent) return RetryAction::kAskUser;
  if (retry_count < kSilentRetries) return RetryAction::kRetryAfterPause;
  return host_mode ? RetryAction::kDropProduct : RetryAction::kShowFailure;
}

int StartDownload(net::RequestOwner& requests, const DownloadRequest& request) {
  net::FCHttpJob job;
  job.type = request.jobType;
  job.target_path = request.target;
  job.success_message = request.successMessage;
  job.failure_message = request.failureMessage;
  job.notify = true;
  job.resume_offset = request.resumeOffset;
  job.file = request.file;
  const int id = requests.StartRequest(net::RequestOwner::BuildRequestInfo(request.url, job));
  requests.SetCurrentDownload(id);
  return id;
}

}  // namespace orvo::flow
