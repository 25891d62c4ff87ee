// The command interpreter's lines ("cmd.exe /c ..."), which carry install folders and package fields: the
// reader with its variables and redirections, and the splitting of what follows the program word.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "platform/command_interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvo;
  const std::string_view line = fuzz::Text(data, size);
  platform::InterpreterLookups lookups;
  // Some names are set, to values written in the reader's own syntax, which must stay text.
  lookups.variable = [](std::string_view name) -> std::optional<std::string> {
    switch (name.size() % 3) {
      case 0: return std::string("\"a & b\" ^| %PATH% > out 2>&1");
      case 1: return std::nullopt;
      default: return std::string(name);
    }
  };
  lookups.names_program = [](std::string_view text) { return text.size() % 2 == 0; };
  const platform::InterpreterLine read = platform::ParseCommandInterpreterLine(line, lookups);
  if (read.status == platform::InterpreterLine::Status::kCommand) {
    platform::SplitProgramArguments(read.command.arguments);
    platform::SplitBatchArguments(read.command.arguments);
  }
  return 0;
}
