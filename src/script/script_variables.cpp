// The variable table of a package script run and the expansion of "%name%" references in its strings.
#include <cfloat>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "log/log.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "script/package_script.h"
#include "script/script_context.h"
#include "system/folders.h"

namespace orvo::script {

namespace {

// Shell placeholders of command templates ("%1", "%L") are not variables: a text holding one is not
// reported as left unexpanded.
bool HasShellPlaceholder(std::string_view text) {
  return text.find("%1") != std::string_view::npos || text.find("%L") != std::string_view::npos;
}

// GetEnvironmentVariable into a buffer of 259 characters: a value that does not fit, like a missing
// variable, gives an empty text.
std::string EnvironmentValue(std::string_view name) {
  constexpr std::size_t kBufferCharacters = 259;
  const auto value = platform::Current().environment.Get(name);
  if (!value || platform::Utf8ToUtf16(*value).size() >= kBufferCharacters) return {};
  return *value;
}

std::string TimestampText() {
  const platform::LocalTime now = platform::LocalTimeNow();
  return platform::Format("%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute,
                          now.second);
}

void AddBuiltInVariables(std::string_view script_path, ScriptVariables& variables) {
  const std::size_t backslash = script_path.rfind('\\');
  if (backslash != std::string_view::npos) variables["%~dp0"] = std::string(script_path.substr(0, backslash + 1));
  variables["%Timestamp%"] = TimestampText();
  variables["%ProgramData%"] = EnvironmentValue("ProgramData");
  variables["%public%"] = EnvironmentValue("public");
  variables["%systemroot%"] = EnvironmentValue("systemroot");
  variables["%commonfiles%"] = EnvironmentValue(sys::IsWindows64() ? "CommonProgramFiles(x86)" : "CommonProgramFiles");
  const std::string appdata = platform::Drive().KnownFolderPath(platform::KnownFolder::kRoamingAppData);
  if (!appdata.empty()) variables["%appdata%"] = appdata;
}

// A 32-bit float printed with "%f". Values beyond the float range become infinite, as the conversion of
// a double that does not fit would otherwise be undefined.
std::string FloatText(double value) {
  float narrow = 0.0f;
  if (value > static_cast<double>(FLT_MAX)) {
    narrow = std::numeric_limits<float>::infinity();
  } else if (value < -static_cast<double>(FLT_MAX)) {
    narrow = -std::numeric_limits<float>::infinity();
  } else {
    narrow = static_cast<float>(value);
  }
  return platform::Format("%f", static_cast<double>(narrow));
}

// The text a scalar member defines; empty for null, objects and arrays (and for an empty string).
std::string ScalarText(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return value.get<std::string>();
    case nlohmann::json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return FloatText(value.get<double>());
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "yes" : "no";
    default:
      return {};
  }
}

// How long an expansion may make its text: the text's own bound, or less where the variable table is
// nearly full (table names which bound the Info line quotes).
struct ExpansionBound {
  std::size_t bytes = kMaxExpandedText;
  bool table = false;
};

// The bound of a table entry whose current value takes own_bytes of the table's table_bytes.
ExpansionBound TableBound(std::size_t table_bytes, std::size_t own_bytes) {
  const std::size_t others = table_bytes - own_bytes;
  const std::size_t room = others < kMaxVariableTableBytes ? kMaxVariableTableBytes - others : 0;
  if (room >= kMaxExpandedText) return {};
  return {room, true};
}

std::size_t ValueBytes(const ScriptVariables& variables) {
  std::size_t bytes = 0;
  for (const auto& entry : variables) bytes += entry.second.size();
  return bytes;
}

void LogLeftUnexpanded(const std::string& key, const ExpansionBound& bound) {
  if (bound.table) {
    log::Info("Script variable %s is not expanded, the variables would exceed %zu bytes", key.c_str(),
              kMaxVariableTableBytes);
  } else {
    log::Info("Script variable %s is not expanded, the text would exceed %zu bytes", key.c_str(), kMaxExpandedText);
  }
}

enum class Replaced { kDone, kTooLong, kOutOfWork };

// Replaces every occurrence of key in text, scanning left to right and going on after each inserted value.
// kTooLong, with text unchanged, when the result would be longer than limit; the length is known before
// anything is copied, so a refused replacement costs no memory.
Replaced ReplaceWithin(std::string& text, std::string_view key, std::string_view value, std::size_t limit,
                       ExpansionWork& work) {
  if (!work.Spend(text.size())) return Replaced::kOutOfWork;
  const auto next = [&](std::size_t from) { return text.find(key, from); };
  std::size_t count = 0;
  for (std::size_t at = next(0); at != std::string::npos; at = next(at + key.size())) ++count;
  if (count == 0) return Replaced::kDone;
  if (value.size() > key.size()) {
    const std::size_t growth = value.size() - key.size();
    if (text.size() > limit || count > (limit - text.size()) / growth) return Replaced::kTooLong;
  }
  const std::size_t length = text.size() - count * key.size() + count * value.size();
  if (!work.Spend(length)) return Replaced::kOutOfWork;
  std::string result;
  result.reserve(length);
  std::size_t copied = 0;
  for (std::size_t at = next(0); at != std::string::npos; at = next(at + key.size())) {
    result.append(text, copied, at - copied).append(value);
    copied = at + key.size();
  }
  result.append(text, copied);
  text = std::move(result);
  return Replaced::kDone;
}

// ExpandScriptVariables under a bound: a reference that would pass it stays in the text as written. Once
// the run is out of work, the text stays as far as it got.
std::string Expand(std::string_view text, const ScriptVariables& variables, const ExpansionBound& bound,
                   ExpansionWork& work) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string working(text);
  for (const auto& [key, value] : variables) {
    if (!work.Spend(text.size())) return working;
    if (text.find(key) == std::string_view::npos) continue;
    const Replaced replaced = ReplaceWithin(working, key, value, bound.bytes, work);
    if (replaced == Replaced::kOutOfWork) return working;
    if (replaced == Replaced::kTooLong) {
      LogLeftUnexpanded(key, bound);
      continue;
    }
    if (working.find('%') == std::string::npos) return working;
  }
  if (!HasShellPlaceholder(working)) {
    const std::string original(text);
    log::Info("It seems the original str is not fully parsed, oriStr: %s", original.c_str());
  }
  return working;
}

// Lets a value refer to variables that were stored after it (members sort by name). Only the references
// present when the entry's resolution starts are replaced, each by the referenced entry's current value.
// One pass: a reference that a replacement brings in is not followed further.
void ResolveVariables(ScriptVariables& variables, std::size_t table_bytes, ExpansionWork& work) {
  for (auto& [key, value] : variables) {
    if (value.find('%') == std::string::npos) continue;
    const ExpansionBound bound = TableBound(table_bytes, value.size());
    const std::string original = value;
    std::string working = original;
    bool out_of_work = false;
    for (const auto& [other_key, other_value] : variables) {
      out_of_work = !work.Spend(original.size());
      if (out_of_work) break;
      if (original.find(other_key) == std::string::npos) continue;
      const Replaced replaced = ReplaceWithin(working, other_key, other_value, bound.bytes, work);
      out_of_work = replaced == Replaced::kOutOfWork;
      if (out_of_work) break;
      if (replaced == Replaced::kTooLong) LogLeftUnexpanded(other_key, bound);
    }
    table_bytes = table_bytes - value.size() + working.size();
    value = std::move(working);
    if (out_of_work) return;
  }
}

}  // namespace

bool ExpansionWork::Spend(std::size_t bytes) {
  if (!exhausted_ && bytes <= left_) {
    left_ -= bytes;
    return true;
  }
  if (!exhausted_) {
    log::Info("Script variables are not expanded further, the run's expansions have examined %zu bytes",
              kMaxExpansionWork - left_);
  }
  exhausted_ = true;
  return false;
}

std::string ExpandScriptVariables(std::string_view text, const ScriptVariables& variables, ExpansionWork* work) {
  ExpansionWork own;
  return Expand(text, variables, ExpansionBound{}, work != nullptr ? *work : own);
}

ScriptVariables BuildScriptVariables(const nlohmann::json& document, std::string_view script_path,
                                     ExpansionWork* work) {
  ExpansionWork own;
  ExpansionWork& run_work = work != nullptr ? *work : own;
  ScriptVariables variables;
  AddBuiltInVariables(script_path, variables);
  std::size_t table_bytes = ValueBytes(variables);
  if (document.is_object()) {
    // nlohmann's objects keep their members sorted by name, the order in which they define variables.
    for (const auto& [name, value] : document.items()) {
      const std::string text = ScalarText(value);
      if (text.empty()) continue;
      std::string key = "%" + name + "%";
      const auto replaced = variables.find(key);  // a built-in of that name
      const std::size_t replaced_bytes = replaced == variables.end() ? 0 : replaced->second.size();
      std::string expanded = Expand(text, variables, TableBound(table_bytes, replaced_bytes), run_work);
      table_bytes = table_bytes - replaced_bytes + expanded.size();
      variables[std::move(key)] = std::move(expanded);
    }
  }
  ResolveVariables(variables, table_bytes, run_work);
  return variables;
}

}  // namespace orvo::script
