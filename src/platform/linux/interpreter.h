// The command interpreter of the Linux layer: a "cmd.exe /c" line read by ParseCommandInterpreterLine and
// carried out without a shell. A builtin runs in this process; any other command word names the one
// program that is started, directly, with the arguments of the line; redirections are descriptors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/command_interpreter.h"
#include "platform/process.h"

namespace orvo::platform::linux_detail {

// The exit codes of the interpreter itself.
inline constexpr std::uint32_t kUnknownCommand = 9009;  // cmd's code for a command it cannot find
inline constexpr std::uint32_t kRefusedLine = 255;      // a line it will not read; nothing ran
inline constexpr std::uint32_t kCommandFailed = 1;

// Runs a command interpreter line ("/c" or "/k"); false, with nothing done, when the line is not one.
// *process is the started program, or an ended process (id 0) with the interpreter's exit code: a builtin,
// an unknown command, a refused line, a redirection that could not be opened.
bool RunInterpreterLine(const std::string& command_line, const std::filesystem::path& working_folder,
                        bool hidden, std::unique_ptr<Process>* process, std::uint32_t* error);

// Where a command's standard streams go: descriptors of this process, -1 for the usual one (nowhere when
// hidden, else ours).
struct CommandStreams {
  int fd[3] = {-1, -1, -1};
  bool hidden = false;
  void Write(int stream, std::string_view text) const;
};

struct BuiltinContext {
  std::filesystem::path working_folder;  // Linux path; empty: ours
  CommandStreams streams;
};

// A builtin of the command (its builtin field set): the exit code. One the layer does not do is reported
// on standard error and ends with kUnknownCommand.
std::uint32_t RunBuiltin(const InterpreterCommand& command, const BuiltinContext& context);

// The Linux path of a Windows path written on a command line: "nul" is the null device, a relative path is
// taken in the working folder.
std::filesystem::path CommandLinePath(std::string_view windows_path, const std::filesystem::path& working_folder);

}  // namespace orvo::platform::linux_detail
