#include "system/hub_user_settings.h"

#include <nlohmann/json.hpp>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/system_drive.h"

namespace orvo::sys {

namespace {

std::string HubUserSettingsPath() {
  return platform::JoinPath(platform::Drive().KnownFolderPath(platform::KnownFolder::kRoamingAppData),
                            "Orvo\\Orvo Start\\OrvoStartSettings.json");
}

}  // namespace

std::optional<std::string> HubUserSetting(std::string_view member) {
  const std::optional<std::string> text = platform::fs::ReadFile(HubUserSettingsPath());
  if (!text) return std::nullopt;
  const auto document = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  const auto found = document.find(member);
  if (found == document.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace orvo::sys
