// How a Windows command line becomes a Linux program and its arguments: finding the program, choosing how
// to run the file it names, and starting it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace orvo::platform::linux_detail {

struct ProgramLaunch {
  std::string path;               // what posix_spawn executes
  std::vector<std::string> argv;  // its arguments, argv[0] included
  // Descriptors of this process the child gets as standard input, output and error (redirections); -1:
  // the usual one (nothing when hidden, else ours).
  int streams[3] = {-1, -1, -1};
};

// "cmd.exe" or "cmd", with or without a folder.
bool IsCommandInterpreter(std::string_view program);

// The program a command interpreter line names, found as cmd finds it: a relative name in the working
// folder first (".com", ".exe", ".bat", ".cmd" added to a name without extension), then as
// CreateProcess finds it. Empty when there is none.
std::filesystem::path FindCommandProgram(const std::string& name, const std::filesystem::path& working_folder);

// A ".bat" or ".cmd" file: run as a shell script with its arguments.
bool IsBatchScript(const std::filesystem::path& path);

// How to run a program and its arguments (argv[0] included); a Windows error code when it cannot run.
std::uint32_t PrepareProgramLaunch(const std::string& program, const std::vector<std::string>& arguments,
                                   ProgramLaunch* launch);
// The same for a program file already found (a Linux path).
std::uint32_t PrepareFileLaunch(const std::filesystem::path& path, const std::vector<std::string>& arguments,
                                ProgramLaunch* launch);

// Starts the launch (process.cpp) in the working folder (empty: ours); null with a Windows error code when
// it cannot start.
std::unique_ptr<Process> Launch(ProgramLaunch launch, const std::filesystem::path& working_folder, bool hidden,
                                std::uint32_t* error);

}  // namespace orvo::platform::linux_detail
