// The install statistic's record and its message: the event JSON of how the run ended, zero-padded and
// encrypted with AES-256-CBC under a key and IV derived from the deployment's pass phrase, sent as Base64.
#pragma once

#include <string>
#include <string_view>

namespace orvo::telemetry {

struct StatisticRecord {
  bool cancelled = false;
  bool succeeded = false;
  bool installMode = true;  // false: an uninstall
  bool stubMode = false;    // the install configuration came from the account service
  bool lastDownloadOk = false;
  std::string productId;    // the product removed (uninstall mode)
  std::string installId;
};

// "orvo.installer.<first>.<second>" from the installer id split at its first "_" (second word "orvo" when
// there is none; "stub" after the first word in stub mode), or "orvo.installer.uninstall.<product>".
std::string StatisticEventPrefix(const StatisticRecord& record);
// "cancel", "success", "failed" or "downloadfailed".
std::string StatisticOutcome(const StatisticRecord& record);
// {"event":{"<prefix>.start":1,"<prefix>.<outcome>":1}}
std::string StatisticEventJson(const StatisticRecord& record);

// The cipher's key text (the lowercase hexadecimal MD5 of the pass phrase, 32 characters) and IV text (the
// first 16 characters of the same digest of the key text).
struct StatisticKey {
  std::string key;
  std::string iv;
};
StatisticKey DeriveStatisticKey(std::string_view passphrase);

// The event zero-padded to a multiple of 16 bytes, encrypted (the cipher adds its PKCS#7 block on top) and
// Base64-encoded. Throws script::CipherError when the cipher fails.
std::string EncryptStatistic(std::string_view event_json, std::string_view passphrase);
// {"stat":"<base64>"}
std::string StatisticBody(std::string_view base64);

// The account service the statistic goes to: "accountServer" of the hub application's settings file
// (roaming "Orvo\Orvo Start\OrvoStartSettings.json") when that is a JSON object naming it as a string, else
// the deployment's account service.
std::string StatisticServiceBase();

}  // namespace orvo::telemetry
