// One component download without the window: whether the work folder's copy is used, resumed or replaced,
// the MD5 check after the transfer, what follows a failed attempt, and starting a transfer on the request
// owner. The controller's download handlers (download_step.cpp) drive it; tests drive it alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/http_types.h"
#include "plan/plan_model.h"
#include "platform/file_system.h"

namespace orvo::net {
class RequestOwner;
}

namespace orvo::flow {

// The MD5 text of a file, or nothing when it cannot be read (FileMd5Text, pumping the window or not).
using Md5Reader = std::function<std::optional<std::string>(const std::string& path)>;

// Attempts of a silent run after the first.
inline constexpr int kSilentRetries = 2;

// Where the transfer starts, from what the work folder already holds at the target.
struct CacheVerdict {
  bool useCached = false;         // the file is there with the configuration's MD5: nothing to download
  std::int64_t resumeOffset = 0;  // 0: a new file
};
// A file with the configuration's MD5 is used as it is. One with another MD5 is resumed from its end, unless
// it is as large as the download is said to be or larger (it is written anew then). Without an MD5 to
// compare, the file is written anew. The run's log gets a Debug line for each case.
CacheVerdict CheckDownloadCache(const plan::DownloadData& data, const std::string& target, const Md5Reader& md5);

// The target opened for the transfer: appended to when resuming, else created empty. Null with a logged
// Error when it cannot be opened.
std::unique_ptr<platform::fs::File> OpenDownloadTarget(const std::string& target, std::int64_t resume_offset);

// The check after the transfer.
enum class DownloadCheck { kNoMd5, kValid, kMismatch };
// Compares the file's MD5 with the configuration's; a mismatch is logged with both sums and sizes.
DownloadCheck CheckDownloadedFile(const plan::DownloadData& data, const std::string& target, const Md5Reader& md5);

// What follows a failed or invalid download.
enum class RetryAction {
  kRetryAfterPause,  // a silent run tries again by itself, after a pause
  kDropProduct,      // host mode, out of attempts: the product's remaining steps go, the others stay
  kShowFailure,      // a silent run out of attempts ends on the failure page
  kAskUser,          // a run with a user: the Retry dialog decides
};
RetryAction NextRetryAction(bool silent, bool host_mode, int retry_count);

// A transfer of the request owner into an open file from the resume offset on; the owner posts success or
// failure to its window and follows it with its progress timer. Returns the request's id.
struct DownloadRequest {
  std::string url;
  int jobType = 0;
  std::string target;
  net::SharedFile file;
  std::int64_t resumeOffset = 0;
  std::uint32_t successMessage = 0;
  std::uint32_t failureMessage = 0;
};
int StartDownload(net::RequestOwner& requests, const DownloadRequest& request);

}  // namespace orvo::flow
