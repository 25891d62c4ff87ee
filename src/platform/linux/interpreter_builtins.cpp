// The builtins the layer does itself: "exit", "echo", "rd"/"rmdir" and "del"/"erase". Any other of cmd's
// own commands ("ftype", "assoc", "start", "set", ...) is not emulated and fails as an unknown command,
// so it never reaches a Linux program of the same name. A failure is reported on standard error in cmd's
// words and ends with 1.
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/interpreter.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace orvo::platform::linux_detail {

namespace fs = std::filesystem;

namespace {

struct Switches {
  std::string letters;             // the switch letters given, lower case ("/s/q" gives "sq")
  std::vector<std::string> paths;  // the other words, quotes removed
};

std::uint32_t Fail(const BuiltinContext& context, const std::string& message) {
  context.streams.Write(2, message + "\r\n");
  return kCommandFailed;
}

// The switches and paths of a builtin; false after cmd's message when a switch is not one of the allowed
// letters or no path is given.
bool ReadSwitches(const std::string& arguments, std::string_view allowed, const BuiltinContext& context,
                  Switches* out) {
  for (const std::string& word : SplitBatchArguments(arguments)) {
    if (word.empty() || word[0] != '/') {
      out->paths.push_back(word);
      continue;
    }
    for (const std::string& part : Split(word.substr(1), '/')) {
      std::string letter = ToLowerAscii(part);
      if (letter.size() != 1 || allowed.find(letter[0]) == std::string_view::npos) {
        Fail(context, "Invalid switch - /" + part + ".");
        return false;
      }
      out->letters += letter;
    }
  }
  if (out->paths.empty()) Fail(context, "The syntax of the command is incorrect.");
  return !out->paths.empty();
}

bool Has(const Switches& switches, char letter) { return switches.letters.find(letter) != std::string::npos; }

std::uint32_t Exit(const std::string& arguments) {
  for (const std::string& word : SplitBatchArguments(arguments)) {
    if (EqualsNoCase(word, "/b")) continue;
    return static_cast<std::uint32_t>(std::strtoll(word.c_str(), nullptr, 10));
  }
  return 0;
}

// Prints what follows the one character after "echo" (a blank, or the "." of "echo.").
std::uint32_t Echo(const std::string& arguments, const BuiltinContext& context) {
  std::string text = arguments.empty() ? std::string() : arguments.substr(1);
  bool nothing = arguments.empty() || (arguments[0] == ' ' && text.find_first_not_of(" \t") == std::string::npos);
  context.streams.Write(1, (nothing ? std::string("ECHO is on.") : text) + "\r\n");
  return 0;
}

bool IsDriveRoot(const fs::path& path) {
  std::error_code ec;
  return path == "/" || fs::equivalent(path, Current().drive.Root(), ec);
}

// Runs a builtin over each path of its arguments, reporting every failure in cmd's words; 1 when any failed.
// per_path(switches, written path, Linux path) gives the message of a failure, empty on success.
template <typename PerPath>
std::uint32_t ForEachPath(const std::string& arguments, std::string_view allowed, const BuiltinContext& context,
                          PerPath per_path) {
  Switches switches;
  if (!ReadSwitches(arguments, allowed, context, &switches)) return kCommandFailed;
  std::uint32_t result = 0;
  for (const std::string& windows : switches.paths) {
    const std::string failure = per_path(switches, windows, CommandLinePath(windows, context.working_folder));
    if (!failure.empty()) result = Fail(context, failure);
  }
  return result;
}

std::string RemoveFolder(const Switches& switches, const std::string&, const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (path.empty() || !fs::exists(status)) return "The system cannot find the file.";
  if (!fs::is_directory(fs::is_symlink(status) ? fs::status(path, ec) : status)) {
    return "The directory name is invalid.";
  }
  if (IsDriveRoot(path)) return "Access is denied.";  // a drive's root folder is never removed
  if (fs::is_symlink(status) || !Has(switches, 's')) {
    // A link goes by itself, whatever it points to, as a junction does.
    if ((fs::is_symlink(status) ? ::unlink(path.c_str()) : ::rmdir(path.c_str())) == 0) return {};
    return errno == ENOTEMPTY ? "The directory is not empty." : "Access is denied.";
  }
  if (fs::remove_all(path, ec) == static_cast<std::uintmax_t>(-1) || ec) return "Access is denied.";
  return {};
}

// Files to delete for one path: the file, every file of a folder, or the files of a folder whose names
// match a "*"/"?" pattern in the last part.
std::vector<fs::path> FilesFor(const fs::path& path) {
  std::vector<fs::path> files;
  std::error_code ec;
  const std::string name = path.filename().string();
  const bool pattern = name.find_first_of("*?") != std::string::npos;
  if (!pattern && !fs::is_directory(fs::symlink_status(path, ec))) {
    if (fs::exists(fs::symlink_status(path, ec))) files.push_back(path);
    return files;
  }
  const fs::path folder = pattern ? path.parent_path() : path;
  const std::string glob = !pattern || name == "*.*" ? "*" : name;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string entry_name = entry.path().filename().string();
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) continue;
    if (::fnmatch(glob.c_str(), entry_name.c_str(), FNM_CASEFOLD) == 0) files.push_back(entry.path());
  }
  return files;
}

std::string DeleteFiles(const Switches& switches, const std::string& windows, const fs::path& path) {
  const std::vector<fs::path> files = path.empty() ? std::vector<fs::path>() : FilesFor(path);
  if (files.empty()) return "Could Not Find " + windows;
  std::string failure;
  for (const fs::path& file : files) {
    struct stat info {};
    // Read-only (the owner's write bit off) goes only with "/f", as on Windows.
    bool read_only = ::lstat(file.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0 && !S_ISLNK(info.st_mode);
    if ((read_only && !Has(switches, 'f')) || ::unlink(file.c_str()) != 0) failure = "Access is denied.";
  }
  return failure;
}

}  // namespace

std::uint32_t RunBuiltin(const InterpreterCommand& command, const BuiltinContext& context) {
  const std::string& name = command.builtin;
  if (name == "exit") return Exit(command.arguments);
  if (name == "echo") return Echo(command.arguments, context);
  if (name == "rd" || name == "rmdir") return ForEachPath(command.arguments, "sq", context, RemoveFolder);
  if (name == "del" || name == "erase") return ForEachPath(command.arguments, "fq", context, DeleteFiles);
  context.streams.Write(2, "'" + command.name + "' is not available in this command interpreter.\r\n");
  return kUnknownCommand;
}

}  // namespace orvo::platform::linux_detail
