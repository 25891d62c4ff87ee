// The command interpreter's line ("cmd.exe /c ..."), read by cmd's own rules into one command: its word,
// its argument text and its redirections. The layer then starts that one program directly (or does one of
// the few builtins itself), so nothing of the line is ever read again by a shell. The reader is a pure
// function of the text and the lookups it is given.
//
// What it reads: the switches up to "/c" or "/k" ("/s" changes the quote rule), cmd's rule for a leading
// quote, "%name%" from the process environment (an undefined name stays as written, "%%" is not special),
// "^" escapes outside double quotes, a leading "@", and the redirections "<", ">", ">>", "1>", "1>>", "2>",
// "2>>", "0<", "2>&1" and "1>&2". It refuses "&", "&&", "|", "||" and a leading "(": no line the installer
// builds joins commands, so each line stays exactly one command.
//
// A variable's value is text: its characters are never quotes, operators, escapes or redirections to the
// reader (cmd would obey an "&" inside a value); blanks in it still separate words.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::platform {

struct Redirection {
  enum class Kind { kRead, kWrite, kAppend, kDuplicate };
  int stream = 1;  // 0 standard input, 1 standard output, 2 standard error
  Kind kind = Kind::kWrite;
  std::string target;  // the file as written, quotes removed (empty for kDuplicate)
  int source = -1;     // kDuplicate: the stream copied ("2>&1": stream 2 becomes a copy of stream 1)
};

struct InterpreterCommand {
  std::string name;       // the command word, quotes removed; empty when the line holds no command
  bool name_quoted = false;
  std::string builtin;    // the interpreter's own command the word names ("rmdir"), lower case; else empty
  std::string arguments;  // what follows the command word (or the builtin's name), as the command gets it
  std::vector<Redirection> redirections;  // in the order written
};

struct InterpreterLookups {
  // A variable of the process environment, its name compared without regard to case; nullopt when unset.
  std::function<std::optional<std::string>(std::string_view name)> variable;
  // Whether the text names a program file: "/c" keeps the quotes around such a name.
  std::function<bool(std::string_view text)> names_program;
};

struct InterpreterLine {
  enum class Status {
    kCommand,             // command holds the one command of the line
    kNotInterpreterLine,  // no "/c" or "/k": the interpreter would wait for typed input
    kRefused,             // problem says why; nothing may run
  };
  Status status = Status::kNotInterpreterLine;
  InterpreterCommand command;
  std::string problem;
};

// command_line: the interpreter's whole command line, with or without the program name in front
// ("cmd.exe /c exit 3" or "/c exit 3").
InterpreterLine ParseCommandInterpreterLine(std::string_view command_line, const InterpreterLookups& lookups);

// The arguments of a batch script as it reads them without quotes (%~1, %~2, ...): blanks separate, double
// quotes group and are removed, backslashes are plain characters.
std::vector<std::string> SplitBatchArguments(std::string_view text);
// The arguments of a program (after its name) by the Windows rules of SplitCommandLine.
std::vector<std::string> SplitProgramArguments(std::string_view text);

}  // namespace orvo::platform
