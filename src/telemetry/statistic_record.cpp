#include "telemetry/statistic_record.h"

#include <openssl/evp.h>

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "flow/file_md5.h"
#include "script/cipher.h"
#include "system/hub_user_settings.h"
#include "system/service_addresses.h"

namespace orvo::telemetry {

namespace {

constexpr std::size_t kBlock = 16;

std::string Base64(std::string_view bytes) {
  std::vector<unsigned char> text(4 * ((bytes.size() + 2) / 3) + 1);
  const int written = EVP_EncodeBlock(text.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(written));
}

// Never throws: bytes that are not UTF-8 are written as replacement characters.
std::string Compact(const nlohmann::ordered_json& document) {
  return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string StatisticEventPrefix(const StatisticRecord& record) {
  if (!record.installMode) return "orvo.installer.uninstall." + record.productId;
  std::string first = record.installId;
  std::string second = "orvo";
  if (const std::size_t underscore = first.find('_'); underscore != std::string::npos) {
    second = first.substr(underscore + 1);
    first.resize(underscore);
  }
  if (record.stubMode) first += "stub";
  return "orvo.installer." + first + "." + second;
}

std::string StatisticOutcome(const StatisticRecord& record) {
  if (record.cancelled) return "cancel";
  if (!record.stubMode || record.lastDownloadOk) return record.succeeded ? "success" : "failed";
  return "downloadfailed";
}

// Written with a JSON writer rather than pasted into a format: an id with a quote or a backslash must not
// break the record or add members to it. Plain ids give the same bytes as the format would.
std::string StatisticEventJson(const StatisticRecord& record) {
  const std::string prefix = StatisticEventPrefix(record);
  nlohmann::ordered_json counters = nlohmann::ordered_json::object();
  counters[prefix + ".start"] = 1;
  counters[prefix + "." + StatisticOutcome(record)] = 1;
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  document["event"] = std::move(counters);
  return Compact(document);
}

StatisticKey DeriveStatisticKey(std::string_view passphrase) {
  StatisticKey derived;
  derived.key = flow::Md5Text(passphrase);
  derived.iv = flow::Md5Text(derived.key).substr(0, kBlock);
  return derived;
}

std::string EncryptStatistic(std::string_view event_json, std::string_view passphrase) {
  std::string padded(event_json);
  padded.resize((padded.size() + kBlock - 1) / kBlock * kBlock, '\0');
  const StatisticKey derived = DeriveStatisticKey(passphrase);
  return Base64(script::AesCipher(derived.key, derived.iv).Encrypt(padded));
}

std::string StatisticBody(std::string_view base64) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  document["stat"] = std::string(base64);
  return Compact(document);
}

std::string StatisticServiceBase() {
  if (std::optional<std::string> base = sys::HubUserSetting("accountServer")) {
    // The path is appended with its own "/".
    while (!base->empty() && base->back() == '/') base->pop_back();
    return *base;
  }
  return sys::AccountServiceBase();
}

}  // namespace orvo::telemetry
