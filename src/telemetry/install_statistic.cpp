#include "telemetry/install_statistic.h"

#include "log/log.h"
#include "net/web_api.h"
#include "platform/text.h"
#include "script/cipher.h"

namespace orvo::telemetry {

void InstallStatisticSender::Begin(bool install, const std::string& install_id, const std::string& product) {
  record_ = StatisticRecord{};
  record_.installMode = install;
  record_.installId = install_id;
  record_.productId = product;
  suppressed_ = options_.silent || options_.daemon ||
                platform::LowerCase(install_id).find("vl") != std::string::npos;
  initialised_ = true;
}

void InstallStatisticSender::Note(flow::StatisticNote note) {
  switch (note) {
    case flow::StatisticNote::kConfigurationFromWeb: record_.stubMode = true; break;
    case flow::StatisticNote::kDownloadSucceeded: record_.lastDownloadOk = true; break;
    case flow::StatisticNote::kDownloadFailed: record_.lastDownloadOk = false; break;
    case flow::StatisticNote::kStepFinished: record_.succeeded = true; break;
    case flow::StatisticNote::kStepFailed: record_.succeeded = false; break;
    case flow::StatisticNote::kCancelled: record_.cancelled = true; break;
  }
}

bool InstallStatisticSender::SendStatistic() {
  if (suppressed_ || !initialised_) return false;
  initialised_ = false;  // one statistic per run, whatever becomes of it
  log::Debug("Data for send, InstallId: %s", record_.installId.c_str());
  std::string body;
  try {
    body = StatisticBody(EncryptStatistic(StatisticEventJson(record_), passphrase_));
  } catch (const script::CipherError& failure) {
    log::Error("The install statistic cannot be encrypted (%s); it is not sent.", failure.what());
    return true;
  }
  std::string response;
  const bool answered = net::WebAPIHelper::Request(StatisticServiceBase() + "/api/stat", body, nullptr, &response,
                                                   "POST");
  // A service that answers but refuses the statistic (400: it does not decrypt) has not taken it.
  const std::uint32_t status = net::WebAPIHelper::LastStatusCode();
  if (answered && status >= 200 && status <= 299) {
    log::Debug("HTTP -Succeed to send stat request, response: %s", response.c_str());
  } else {
    log::Error("HTTP - Failed to send stat request, response: %s", response.c_str());
  }
  return true;
}

}  // namespace orvo::telemetry
