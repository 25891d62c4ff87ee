// What every section and phase action of a package script gets: the run's variables and direction, and
// the typed access to item fields ("a field of another JSON type counts as absent"; string fields are
// expanded before use).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvo::script {

// Key "%name%" (or "%~dp0") -> value, ordered by plain byte comparison of the keys.
using ScriptVariables = std::map<std::string, std::string>;

// Script values are paths, command lines and registry data. A reference whose value would make a text
// longer than this stays in the text as written, like an unknown one, with an Info line: references that
// double at every member would otherwise take the machine's memory.
inline constexpr std::size_t kMaxExpandedText = std::size_t{1} << 20;
// The same for the variable table as a whole, which many members copying one long value would fill.
inline constexpr std::size_t kMaxVariableTableBytes = std::size_t{16} << 20;

// Expansion looks for every key in each text that holds "%" and copies what it replaces, so its work grows
// with the members times the length of their values: within the bounds above, a script of a few kilobytes
// could still keep a run busy for minutes. A run's expansions together examine at most this many bytes;
// after that every text is used as it stands, with one Info line. A script of a thousand registry items over
// fifty variables examines less than 1 MiB.
inline constexpr std::size_t kMaxExpansionWork = std::size_t{64} << 20;

// What is left of a run's expansion work, shared by its variable table and every field it expands.
class ExpansionWork {
 public:
  // Takes bytes of work; false, from then on, once the run has none left (logged once).
  bool Spend(std::size_t bytes);

 private:
  std::size_t left_ = kMaxExpansionWork;
  bool exhausted_ = false;
};

// Expands the variables in text (see script_variables.cpp for the rules); logs the "not fully parsed" line.
// work: the run's expansion work; null gives the call a budget of its own.
std::string ExpandScriptVariables(std::string_view text, const ScriptVariables& variables,
                                  ExpansionWork* work = nullptr);

struct ScriptContext {
  ScriptVariables variables;
  bool uninstall = false;
  std::string script_path;     // the path handed to the runner (Windows form)
  mutable ExpansionWork work;  // the run's, spent by every field the actions expand
};

// Typed field access of a section item or phase action. A missing field, or one of another JSON type,
// is absent (std::nullopt); strings come back expanded unless `raw`.
std::optional<std::string> StringField(const nlohmann::json& item, const char* name, const ScriptContext& context,
                                       bool raw = false);
std::optional<bool> BoolField(const nlohmann::json& item, const char* name);
std::optional<double> NumberField(const nlohmann::json& item, const char* name);
// "data"/"todata" lists: only non-empty strings, expanded (positions counted after dropping the rest).
std::vector<std::string> StringList(const nlohmann::json& item, const char* name, const ScriptContext& context);

// The sections and phases, each given the member's value (already known to be an array).
void RunRegistrySection(const nlohmann::json& items, const ScriptContext& context);      // "registry"
void RunRegisterTypeSection(const nlohmann::json& items, const ScriptContext& context);  // "registertype"
void RunRegsvr32Section(const nlohmann::json& items, const ScriptContext& context);      // "regsvr32"
void RunFirewallSection(const nlohmann::json& items, const ScriptContext& context);      // "firewall"
void RunServiceSection(const nlohmann::json& items, const ScriptContext& context);       // "service"
void RunPhase(const nlohmann::json& actions, const ScriptContext& context);              // the four phase lists

}  // namespace orvo::script
