// The language ids of Windows with their standard locale names ("en-US", "zh-CN", "en-029", ...), which the
// program information dialog sends to the privacy statement.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::ui {

// The locale name of the language id; empty for an id outside the table.
std::string LocaleName(std::uint16_t language);

// The privacy statement on the maker's web site, asked for in the language part of the locale name (the
// text before its first "-"): web_site + "/enu/corp-legal/privacy.php?vlang=" + that part.
std::string PrivacyStatementAddress(const std::string& web_site, std::uint16_t language);

}  // namespace orvo::ui
