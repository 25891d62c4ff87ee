// The command line of the entry: the process's options record, filled once before any window exists, from
// the arguments and the clipboard's start information.
#pragma once

#include <string>
#include <vector>

#include "flow/run_options.h"
#include "platform/clipboard.h"

namespace orvo::app {

// The process's record.
flow::RunOptions& Options();

// Fills options from the arguments (the first one, the program path, is compared like the others) and
// appends the "/excludeapp" names. Never fails: what does not match is ignored.
void ParseArguments(const std::vector<std::string>& arguments, flow::RunOptions& options,
                    std::vector<std::string>& excluded_apps);

// The clipboard start information (only when neither silent nor uninstall is set).
void ReadStartInfo(platform::Clipboard& clipboard, flow::RunOptions& options);

// The whole step of the entry: the process's command line (its "/excludeapp" names go to the install
// selection), then the clipboard of the platform.
void ParseCommandLine();

// "--help" / "--version" of the Linux build: the text to print, or empty when not asked for.
std::string ConsoleAnswer(const std::vector<std::string>& arguments);

}  // namespace orvo::app
