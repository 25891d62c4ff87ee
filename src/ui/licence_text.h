// The licence texts: one zip archive per language compiled in (resource type "EULA"), each holding the RTF
// file "Eula_Orvo_<locale>.rtf", and the way to show it: Debian's unrtf turns the RTF into HTML, and the
// addresses that stand as plain text in it become links.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace orvo::ui {

// The EULA resource of a language: 297 (English) for every language without a licence of its own.
int LicenceResourceId(std::uint16_t language);
// The RTF of the resource: the first entry of its archive; nothing when the resource is missing or its
// archive cannot be read.
std::optional<std::string> LicenceRtf(int resource_id);

// The converter that the licence view runs (a program on PATH, started directly, never through a shell).
inline constexpr const char* kRtfConverter = "unrtf";
// unrtf --html over the RTF; nothing when the converter is missing, fails or takes longer than the limit.
std::optional<std::string> RtfToHtml(const std::string& rtf,
                                     std::chrono::milliseconds limit = std::chrono::seconds(10),
                                     const std::string& converter = kRtfConverter);
// Links every http(s) address that stands in the HTML's text (not inside a tag or an existing link); a
// closing bracket or punctuation at the end of an address is not part of it.
std::string LinkAddresses(const std::string& html);

// unrtf writes the common sizes as HTML's relative font sizes (1 to 6 for 8, 10, 12, 14, 18 and 24 points),
// which a viewer scales from its own default; this writes them back as the points the RTF gave.
std::string WithPointSizes(const std::string& html);

// The licence of the language as HTML for the licence view; empty when there is none to show (the failure
// is logged).
std::string LicenceHtml(std::uint16_t language);

}  // namespace orvo::ui
