// Carries out a command interpreter line without a shell: the redirections are opened here, a builtin
// runs here, and any other command word names the one program that is started, with the line's arguments
// split as that program would split them (a batch script's by cmd's rules, any other by the Windows rules).
#include "platform/linux/interpreter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/linux/program_launch.h"
#include "platform/linux/process_helpers.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/win_types.h"

namespace orvo::platform::linux_detail {

namespace fs = std::filesystem;

namespace {

// A command that ended inside this process: a builtin, or a line the interpreter could not carry out.
class EndedProcess : public Process {
 public:
  explicit EndedProcess(std::uint32_t exit_code) : exit_code_(exit_code) {}
  std::uint32_t Id() const override { return 0; }
  std::uint32_t Wait(std::uint32_t) override { return kWaitObject0; }
  std::uint32_t ExitCode() override { return exit_code_; }
  bool Terminate(std::uint32_t) override { return false; }  // as for a process that has gone

 private:
  std::uint32_t exit_code_;
};

std::unique_ptr<Process> Ended(std::uint32_t exit_code) { return std::make_unique<EndedProcess>(exit_code); }

// A descriptor of 3 or above, so that placing it on a standard stream of the child never overwrites one
// that is still to be placed. Takes over fd.
UniqueFd AboveStandardStreams(int fd) {
  if (fd < 0 || fd >= 3) return UniqueFd(fd);
  UniqueFd low(fd);
  return UniqueFd(::fcntl(low.Get(), F_DUPFD_CLOEXEC, 3));
}

std::string OpenFailure(int code, bool reading) {
  if (code == EACCES || code == EPERM || code == EISDIR || code == EROFS) return "Access is denied.\r\n";
  if (reading && code == ENOENT) return "The system cannot find the file.\r\n";
  if (code == ENOENT || code == ENOTDIR) return "The system cannot find the path.\r\n";
  return "The process cannot access the file.\r\n";
}

// The descriptors the redirections of one command stand for, opened in the order written, as cmd opens
// them before the command runs.
class Redirected {
 public:
  explicit Redirected(bool hidden) { streams_.hidden = hidden; }

  // False with cmd's message when a file cannot be opened; the command must not run then.
  bool Open(const std::vector<Redirection>& redirections, const fs::path& working_folder, std::string* message) {
    for (const Redirection& redirection : redirections) {
      if (redirection.kind == Redirection::Kind::kDuplicate) {
        streams_.fd[redirection.stream] = Now(redirection.source);
        continue;
      }
      const bool reading = redirection.kind == Redirection::Kind::kRead;
      int flags = O_CLOEXEC | (reading ? O_RDONLY : O_WRONLY | O_CREAT);
      flags |= redirection.kind == Redirection::Kind::kAppend ? O_APPEND : reading ? 0 : O_TRUNC;
      const fs::path path = CommandLinePath(redirection.target, working_folder);
      UniqueFd fd(path.empty() ? -1 : ::open(path.c_str(), flags, 0666));
      if (fd.Get() < 0) {
        *message = OpenFailure(path.empty() ? ENOENT : errno, reading);
        return false;
      }
      streams_.fd[redirection.stream] = Keep(AboveStandardStreams(fd.Release()));
    }
    return true;
  }

  const CommandStreams& Streams() const { return streams_; }

 private:
  int Keep(UniqueFd fd) {
    owned_.push_back(std::move(fd));
    return owned_.back().Get();
  }

  // The descriptor that stands for a stream at this point ("2>&1" copies where 1 goes now).
  int Now(int stream) {
    if (streams_.fd[stream] >= 0) return streams_.fd[stream];
    if (streams_.hidden) return Keep(AboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC)));
    return Keep(UniqueFd(::fcntl(stream, F_DUPFD_CLOEXEC, 3)));
  }

  CommandStreams streams_;
  std::vector<UniqueFd> owned_;
};

std::unique_ptr<Process> StartProgram(const InterpreterCommand& command, const fs::path& working_folder,
                                      const CommandStreams& streams, std::uint32_t* error) {
  const fs::path program = FindCommandProgram(command.name, working_folder);
  if (program.empty()) {
    streams.Write(2, "'" + command.name + "' is not recognized as an internal or external command,\r\n" +
                         "operable program or batch file.\r\n");
    return Ended(kUnknownCommand);
  }
  std::vector<std::string> arguments = IsBatchScript(program) ? SplitBatchArguments(command.arguments)
                                                              : SplitProgramArguments(command.arguments);
  arguments.insert(arguments.begin(), command.name);
  ProgramLaunch launch;
  std::uint32_t failure = PrepareFileLaunch(program, arguments, &launch);
  std::unique_ptr<Process> started;
  if (failure == error::kSuccess) {
    for (int stream = 0; stream < 3; ++stream) launch.streams[stream] = streams.fd[stream];
    started = Launch(std::move(launch), working_folder, streams.hidden, &failure);
  }
  *error = error::kSuccess;  // the interpreter itself ran; the command's failure is its exit code
  if (started) return started;
  streams.Write(2, Format("'%s' cannot be started (error %u).\r\n", command.name.c_str(), failure));
  return Ended(kCommandFailed);
}

}  // namespace

void CommandStreams::Write(int stream, std::string_view text) const {
  int target = fd[stream] >= 0 ? fd[stream] : hidden ? -1 : stream;
  while (target >= 0 && !text.empty()) {
    ssize_t wrote = ::write(target, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

fs::path CommandLinePath(std::string_view windows_path, const fs::path& working_folder) {
  if (EqualsNoCase(windows_path, "nul") || EqualsNoCase(windows_path, "nul:")) return "/dev/null";
  fs::path path = Current().drive.ToLinux(windows_path);
  if (path.empty() || path.is_absolute() || working_folder.empty()) return path;
  return working_folder / path;
}

bool RunInterpreterLine(const std::string& command_line, const fs::path& working_folder, bool hidden,
                        std::unique_ptr<Process>* process, std::uint32_t* error) {
  InterpreterLookups lookups;
  lookups.variable = [](std::string_view name) { return Current().environment.Get(name); };
  lookups.names_program = [&](std::string_view text) {
    return !FindCommandProgram(std::string(text), working_folder).empty();
  };
  const InterpreterLine line = ParseCommandInterpreterLine(command_line, lookups);
  if (line.status == InterpreterLine::Status::kNotInterpreterLine) return false;
  *error = error::kSuccess;
  Redirected redirected(hidden);
  if (line.status == InterpreterLine::Status::kRefused) {
    redirected.Streams().Write(2, "The command line is refused: " + line.problem + ".\r\n");
    *process = Ended(kRefusedLine);
    return true;
  }
  const InterpreterCommand& command = line.command;
  std::string message;
  if (!redirected.Open(command.redirections, working_folder, &message)) {
    redirected.Streams().Write(2, message);
    *process = Ended(kCommandFailed);
  } else if (!command.builtin.empty()) {
    *process = Ended(RunBuiltin(command, BuiltinContext{working_folder, redirected.Streams()}));
  } else if (command.name.empty() && !command.name_quoted) {
    *process = Ended(0);  // an empty line does nothing
  } else {
    *process = StartProgram(command, working_folder, redirected.Streams(), error);
  }
  return true;
}

}  // namespace orvo::platform::linux_detail
