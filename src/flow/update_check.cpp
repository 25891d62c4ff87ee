/*
 * Turns the update service's JSON answer into a decision for this installer, and picks the address
 * the check is sent to. Parsing never throws: text that is not a JSON object yields the default
 * kNotNeeded answer, and a nonzero numeric "code" yields kFailed. Each entry of the "result" array
 * passes, in order, the appid filter, WantsUpdate, the version and URL checks and the https test.
 * The first entry to clear all of them becomes the offer.
 */
#include "flow/update_check.h"

#include <nlohmann/json.hpp>

#include "log/log.h"
#include "platform/text.h"
#include "system/file_helpers.h"
#include "system/hub_user_settings.h"

namespace orvo::flow {

namespace {

using Json = nlohmann::json;

std::string StringMember(const Json& object, const char* name) {
  const auto member = object.find(name);
  // A missing or non-string member reads as empty, so a numeric appid 0 never matches the string
  // "0".
  return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// "isForce" is a boolean, or a number where anything but 0 means true.
bool ForceMember(const Json& object) {
  const auto member = object.find("isForce");
  if (member == object.end()) return false;
  if (member->is_boolean()) return member->get<bool>();
  // Compared as a double, so 0.5 still counts as a force request.
  if (member->is_number()) return member->get<double>() != 0.0;
  return false;
}

bool WantsUpdate(const Json& entry, std::string_view current_version) {
  if (ForceMember(entry)) {
    log::Info("Update Check Done, It is force update, update it.");
    return true;
  }
  // A missing or non-string minversion never asks for an update by itself.
  const auto minimum = entry.find("minversion");
  if (minimum != entry.end() && minimum->is_string() &&
      sys::CompareVersions(current_version, minimum->get<std::string>()) < 0) {
    log::Info("Update Check Done, the current version is lower than minversion, update it.");
    return true;
  }
  log::Info("Update Check Done, no need to update it.");
  return false;
}

bool IsHttps(std::string_view url) { return platform::StartsWithNoCase(url, "https://"); }

}  // namespace

std::string UpdateCheckAddress(const std::string& account_base) {
  if (std::optional<std::string> address = sys::HubUserSetting("versionServer")) return *address;
  return account_base + kUpdateCheckPath;
}

UpdateAnswer ReadUpdateAnswer(std::string_view body, std::string_view current_version) {
  // With exceptions off, bad text parses to a discarded value, which is not an object.
  const Json answer = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object()) return {};
  const auto code = answer.find("code");
  if (code != answer.end() && code->is_number() && code->get<double>() != 0.0) {
    log::Info("Request update check, the code is not 0,  response: %s", std::string(body).c_str());
    return {UpdateAnswer::Kind::kFailed, {}};
  }
  const auto result = answer.find("result");
  if (result == answer.end() || !result->is_array()) return {};
  for (const Json& entry : *result) {
    if (!entry.is_object() || StringMember(entry, "appid") != "0") continue;
    if (!WantsUpdate(entry, current_version)) continue;
    UpdateOffer offer{StringMember(entry, "url"), StringMember(entry, "version"), StringMember(entry, "md5")};
    // A forced entry is still skipped when its version is below the current one; an equal version
    // passes.
    if (offer.version.empty() || sys::CompareVersions(offer.version, current_version) < 0 || offer.url.empty()) {
      continue;
    }
    if (!IsHttps(offer.url)) {
      log::Error("The update package's address is not https, the offer is passed over: %s", offer.url.c_str());
      continue;
    }
    return {UpdateAnswer::Kind::kUpdate, std::move(offer)};
  }
  return {};
}

}  // namespace orvo::flow
