// A package script's document: its variables and the expansion of every field the actions would read.
// The actions themselves are not run: they change the machine.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "script/package_script.h"
#include "script/script_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvo;
  fuzz::UseTemporaryPlatform();
  // As the runner reads a document.
  const nlohmann::json document = nlohmann::json::parse(fuzz::Text(data, size), nullptr, false);
  if (!document.is_object()) return 0;
  script::ScriptContext context;
  context.variables = script::BuildScriptVariables(document, "C:\\Program Files (x86)\\Orvo\\Pkg\\orvopack.bin");
  for (const auto& member : document.items()) {
    if (!member.value().is_array()) continue;
    for (const nlohmann::json& item : member.value()) {
      if (!item.is_object()) continue;
      for (const auto& field : item.items()) {
        const char* name = field.key().c_str();
        script::StringField(item, name, context);
        script::StringList(item, name, context);
        script::BoolField(item, name);
        script::NumberField(item, name);
      }
    }
  }
  return 0;
}
