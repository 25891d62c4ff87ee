// The download retry settings the account service hands out: how often, and how many seconds apart, a
// failed download is retried without the user.
#pragma once

#include <string>
#include <string_view>

namespace orvo::net {
class WebApiCancel;
}

namespace orvo::flow {

struct RetrySettings {
  int numbers = 10;
  int interval = 30;  // seconds
};

// GETs base + "/api/setting/general" (a JSON object with "download_retry_numbers" and
// "download_retry_interval") and returns its two numbers, truncated to integers, when both are greater
// than 0; otherwise, or when the request fails (Info "Request retry settings false"), the defaults. Blocks
// the calling thread for the request, which `cancel` can end early.
RetrySettings FetchRetrySettings(const std::string& base, RetrySettings defaults = {},
                                 net::WebApiCancel* cancel = nullptr);
// The answer's body as FetchRetrySettings reads it: its two numbers, or the defaults.
RetrySettings ParseRetrySettings(std::string_view body, RetrySettings defaults = {});

}  // namespace orvo::flow
