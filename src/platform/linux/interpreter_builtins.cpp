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

// False when a switch is not one of the allowed letters.
bool ReadSwitches(const std::string& arguments, std::string_view allowed, Switches* out, std::string* bad) {
  for (const std::string& word : SplitBatchArguments(arguments)) {
    if (word.empty() || word[0] != '/') {
      out->paths.push_back(word);
      continue;
    }
    for (const std::string& part : Split(word.substr(1), '/')) {
      std::string letter = ToLowerAscii(part);
      if (letter.size() != 1 || allowed.find(letter[0]) == std::string_view::npos) {
        *bad = "/" + part;
        return false;
      }
      out->letters += letter;
    }
  }
  return true;
}

bool Has(const Switches& switches, char letter) { return switches.letters.find(letter) != std::string::npos; }

std::uint32_t Fail(const BuiltinContext& context, const std::string& message) {
  context.streams.Write(2, message + "\r\n");
  return kCommandFailed;
}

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

std::uint32_t RemoveFolders(const std::string& arguments, const BuiltinContext& context) {
  Switches switches;
  std::string bad;
  if (!ReadSwitches(arguments, "sq", &switches, &bad)) return Fail(context, "Invalid switch - " + bad + ".");
  if (switches.paths.empty()) return Fail(context, "The syntax of the command is incorrect.");
  std::uint32_t result = 0;
  for (const std::string& windows : switches.paths) {
    const fs::path path = CommandLinePath(windows, context.working_folder);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (path.empty() || !fs::exists(status)) {
      result = Fail(context, "The system cannot find the file specified.");
    } else if (!fs::is_directory(fs::is_symlink(status) ? fs::status(path, ec) : status)) {
      result = Fail(context, "The directory name is invalid.");
    } else if (IsDriveRoot(path)) {
      result = Fail(context, "Access is denied.");  // a drive's root folder is never removed
    } else if (fs::is_symlink(status) || !Has(switches, 's')) {
      // A link goes by itself, whatever it points to, as a junction does.
      if (fs::is_symlink(status) ? ::unlink(path.c_str()) != 0 : ::rmdir(path.c_str()) != 0) {
        result = Fail(context, errno == ENOTEMPTY ? "The directory is not empty." : "Access is denied.");
      }
    } else if (fs::remove_all(path, ec) == static_cast<std::uintmax_t>(-1) || ec) {
      result = Fail(context, "Access is denied.");
    }
  }
  return result;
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

std::uint32_t DeleteFiles(const std::string& arguments, const BuiltinContext& context) {
  Switches switches;
  std::string bad;
  if (!ReadSwitches(arguments, "fq", &switches, &bad)) return Fail(context, "Invalid switch - " + bad + ".");
  if (switches.paths.empty()) return Fail(context, "The syntax of the command is incorrect.");
  std::uint32_t result = 0;
  for (const std::string& windows : switches.paths) {
    const fs::path path = CommandLinePath(windows, context.working_folder);
    const std::vector<fs::path> files = path.empty() ? std::vector<fs::path>() : FilesFor(path);
    if (files.empty()) result = Fail(context, "Could Not Find " + windows);
    for (const fs::path& file : files) {
      struct stat info {};
      // Read-only (the owner's write bit off) goes only with "/f", as on Windows.
      bool read_only = ::lstat(file.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0 && !S_ISLNK(info.st_mode);
      if ((read_only && !Has(switches, 'f')) || ::unlink(file.c_str()) != 0) {
        result = Fail(context, "Access is denied.");
      }
    }
  }
  return result;
}

}  // namespace

std::uint32_t RunBuiltin(const InterpreterCommand& command, const BuiltinContext& context) {
  const std::string& name = command.builtin;
  if (name == "exit") return Exit(command.arguments);
  if (name == "echo") return Echo(command.arguments, context);
  if (name == "rd" || name == "rmdir") return RemoveFolders(command.arguments, context);
  if (name == "del" || name == "erase") return DeleteFiles(command.arguments, context);
  context.streams.Write(2, "'" + command.name + "' is not available in this command interpreter.\r\n");
  return kUnknownCommand;
}

}  // namespace orvo::platform::linux_detail
