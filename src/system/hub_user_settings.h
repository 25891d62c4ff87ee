// The hub application's user settings file, roaming "Orvo\Orvo Start\OrvoStartSettings.json". The hub
// writes it; the installer only reads the service addresses it may name there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvo::sys {

// The member's text when the file is a JSON object and the member is a string; nothing otherwise.
std::optional<std::string> HubUserSetting(std::string_view member);

}  // namespace orvo::sys
