// A package script's document: its variables and the expansion of every field the actions would read,
// within their bounds. The actions themselves are not run: they change the machine.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "script/package_script.h"
#include "script/script_context.h"

namespace {

using namespace orvo;

// A text the script wrote grows by expansion up to the bound, never beyond.
void CheckExpanded(const std::string& text, std::size_t input_size) {
  if (text.size() > std::max(script::kMaxExpandedText, input_size)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::UseTemporaryPlatform();
  // As the runner reads a document.
  const nlohmann::json document = nlohmann::json::parse(fuzz::Text(data, size), nullptr, false);
  if (!document.is_object()) return 0;
  script::ScriptContext context;
  context.variables = script::BuildScriptVariables(document, "C:\\Program Files (x86)\\Orvo\\Pkg\\orvopack.bin");
  std::size_t table = 0;
  for (const auto& entry : context.variables) {
    CheckExpanded(entry.second, size);
    table += entry.second.size();
  }
  if (table > script::kMaxVariableTableBytes + size) __builtin_trap();

  for (const auto& member : document.items()) {
    if (!member.value().is_array()) continue;
    for (const nlohmann::json& item : member.value()) {
      if (!item.is_object()) continue;
      for (const auto& field : item.items()) {
        const char* name = field.key().c_str();
        if (const std::optional<std::string> text = script::StringField(item, name, context)) {
          CheckExpanded(*text, size);
        }
        for (const std::string& text : script::StringList(item, name, context)) CheckExpanded(text, size);
        script::BoolField(item, name);
        script::NumberField(item, name);
      }
    }
  }
  return 0;
}
