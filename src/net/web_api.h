// The synchronous HTTPS JSON client of the account service.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http.h"

namespace orvo::net {

// Lets another thread end a call early, so that the thread making it can be stopped: the call in flight
// fails with 12017 (operation cancelled), and so does every later one.
class WebApiCancel {
 public:
  void Cancel();
  bool Cancelled() const;

 private:
  friend class WebAPIHelper;
  // The root of the call in flight; false when cancelled already.
  bool Watch(std::shared_ptr<platform::http::Root> root);
  void Unwatch();

  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::shared_ptr<platform::http::Root> root_;
};

class WebAPIHelper {
 public:
  // One whole request on the calling thread. The body is appended to *response_body. True when the whole
  // response body was read. Never throws. The URL's port is used when it names one, else 443; the
  // connection is always TLS.
  static bool Request(const std::string& url, const std::string& body, std::string* raw_headers,
                      std::string* response_body, const std::string& verb = "GET",
                      const std::string& extra_headers = "", WebApiCancel* cancel = nullptr);

  // The time-outs of every later call (the platform's defaults until set); tests shorten them.
  static void SetTimeouts(const platform::http::Timeouts& timeouts);
  static platform::http::Timeouts Timeouts();

  // The results of the most recent call on the calling thread.
  static std::uint32_t LastStatusCode();
  static std::uint32_t LastErrorCode();
};

}  // namespace orvo::net
