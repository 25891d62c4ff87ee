// From a Windows command line to what posix_spawn runs. The program is looked up as CreateProcess would
// (".exe" added to a name without extension, a bare name in System32, the Windows folder, then PATH); a
// "*.exe" file runs whatever its mode bits; a ".bat"/".cmd" script runs as a shell script.
#include "platform/linux/program_launch.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/linux/errno_map.h"
#include "platform/linux/process_helpers.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/win_types.h"

namespace orvo::platform::linux_detail {

namespace fs = std::filesystem;

namespace {

constexpr const char* kShell = "/bin/sh";
constexpr const char* kDefaultLoader = "/lib64/ld-linux-x86-64.so.2";

// ---- finding the program ---------------------------------------------------------------------------

bool HasExtension(std::string_view name) { return WindowsBaseName(name).find('.') != std::string::npos; }

bool IsWindowsForm(std::string_view program) {
  bool drive = program.size() >= 2 && program[1] == ':' && std::isalpha(static_cast<unsigned char>(program[0]));
  return drive || program.find('\\') != std::string_view::npos;
}

bool IsExecutableFile(const fs::path& path) { return IsFile(path) && ::access(path.c_str(), X_OK) == 0; }

// Tries the name as given, then with ".exe" added when it has no extension (as CreateProcess does).
fs::path FirstExistingWindows(const std::string& windows_path) {
  const SystemDrive& drive = Current().drive;
  fs::path exact = drive.ToLinux(windows_path);
  if (IsFile(exact)) return exact;
  if (!HasExtension(windows_path)) {
    fs::path with_exe = drive.ToLinux(windows_path + ".exe");
    if (IsFile(with_exe)) return with_exe;
  }
  return {};
}

fs::path SearchLinuxPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  for (const std::string& folder : Split(path, ':')) {
    fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (IsExecutableFile(candidate) || (IsFile(candidate) && EndsWithNoCase(name, ".exe"))) return candidate;
  }
  return {};
}

// A bare name: the real System32 of the system root, then its Windows folder, then the Linux PATH.
fs::path SearchBareName(const std::string& name) {
  fs::path found;
  {
    ScopedFsRedirectionOff real_system32;
    found = FirstExistingWindows(JoinPath("C:\\Windows\\System32", name));
  }
  if (found.empty()) found = FirstExistingWindows(JoinPath("C:\\Windows", name));
  if (found.empty()) found = SearchLinuxPath(name);
  return found;
}

// The Linux path of a program named on a command line; an error code when there is none.
std::uint32_t ResolveProgram(const std::string& program, fs::path* path) {
  if (program.empty()) return error::kFileNotFound;
  if (IsWindowsForm(program)) {
    *path = FirstExistingWindows(program);
  } else if (program.find('/') != std::string::npos) {
    *path = IsFile(program) ? fs::path(program) : fs::path();
  } else {
    *path = SearchBareName(program);
  }
  if (!path->empty()) return error::kSuccess;
  // Something is there but not a file (a folder): CreateProcess refuses it with "access denied".
  std::error_code ec;
  fs::path named = IsWindowsForm(program) ? Current().drive.ToLinux(program) : fs::path(program);
  return !named.empty() && fs::exists(named, ec) ? error::kAccessDenied : error::kFileNotFound;
}

// ---- how to run a file -----------------------------------------------------------------------------

std::vector<std::string> Tail(const std::vector<std::string>& arguments) {
  if (arguments.size() <= 1) return {};
  return {arguments.begin() + 1, arguments.end()};
}

ProgramLaunch Through(std::string interpreter, std::vector<std::string> leading,
                      const std::vector<std::string>& arguments) {
  ProgramLaunch launch;
  launch.argv.push_back(interpreter);
  launch.argv.insert(launch.argv.end(), leading.begin(), leading.end());
  std::vector<std::string> rest = Tail(arguments);
  launch.argv.insert(launch.argv.end(), rest.begin(), rest.end());
  launch.path = std::move(interpreter);
  return launch;
}

// "#!interpreter [one argument]" as the kernel reads it (a Windows line end tolerated).
bool ParseShebang(std::string_view head, std::string* interpreter, std::string* argument) {
  std::string_view line = head.substr(2);
  line = line.substr(0, line.find('\n'));
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  std::size_t end = 0;
  while (end < line.size() && !blank(line[end])) ++end;
  *interpreter = std::string(line.substr(0, end));
  line.remove_prefix(end);
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  *argument = std::string(line);
  return !interpreter->empty();
}

// The dynamic loader an ELF program asks for (PT_INTERP), read from its program headers.
template <typename Ehdr, typename Phdr>
std::string ElfInterpreter(const std::string& image) {
  Ehdr header;
  if (image.size() < sizeof header) return {};
  std::memcpy(&header, image.data(), sizeof header);
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    std::size_t at = static_cast<std::size_t>(header.e_phoff) + i * header.e_phentsize;
    Phdr program;
    if (header.e_phentsize < sizeof program || at + sizeof program > image.size()) return {};
    std::memcpy(&program, image.data() + at, sizeof program);
    if (program.p_type != PT_INTERP) continue;
    std::size_t offset = static_cast<std::size_t>(program.p_offset);
    std::size_t size = static_cast<std::size_t>(program.p_filesz);
    if (offset >= image.size() || size > image.size() - offset || size == 0 || size > PATH_MAX) return {};
    return std::string(image.data() + offset, strnlen(image.data() + offset, size));
  }
  return {};
}

std::string LoaderFor(const fs::path& path) {
  std::string image;
  if (ReadWholeFile(path, &image, 64 * 1024) && image.size() > EI_CLASS) {
    std::string loader = image[EI_CLASS] == ELFCLASS64 ? ElfInterpreter<Elf64_Ehdr, Elf64_Phdr>(image)
                                                       : ElfInterpreter<Elf32_Ehdr, Elf32_Phdr>(image);
    if (!loader.empty()) return loader;
  }
  return kDefaultLoader;
}

// "*.exe" runs whatever its mode bits: a script through its interpreter, an ELF program directly or
// through its loader; anything else (a Windows PE image among them) is not a program here.
std::uint32_t PrepareExeLaunch(const fs::path& path, const std::vector<std::string>& arguments,
                               ProgramLaunch* launch) {
  std::string head;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return WindowsErrorFromErrno(errno);
  head.resize(256);
  ssize_t got;
  do {
    got = ::read(fd.Get(), head.data(), head.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) return WindowsErrorFromErrno(errno);
  head.resize(static_cast<std::size_t>(got));
  if (head.rfind("#!", 0) == 0) {
    std::string interpreter, argument;
    if (!ParseShebang(head, &interpreter, &argument)) return error::kBadFormat;
    std::vector<std::string> leading;
    if (!argument.empty()) leading.push_back(argument);
    leading.push_back(path.string());
    *launch = Through(interpreter, leading, arguments);
    return error::kSuccess;
  }
  if (head.rfind("\x7f" "ELF", 0) != 0) return error::kBadFormat;
  if (::access(path.c_str(), X_OK) == 0) {
    *launch = ProgramLaunch{path.string(), arguments};
  } else {
    *launch = Through(LoaderFor(path), {path.string()}, arguments);
  }
  return error::kSuccess;
}

}  // namespace

std::uint32_t PrepareProgramLaunch(const std::string& program, const std::vector<std::string>& arguments,
                                   ProgramLaunch* launch) {
  fs::path path;
  if (std::uint32_t failure = ResolveProgram(program, &path)) return failure;
  return PrepareFileLaunch(path, arguments, launch);
}

std::uint32_t PrepareFileLaunch(const fs::path& path, const std::vector<std::string>& arguments,
                                ProgramLaunch* launch) {
  std::string name = path.filename().string();
  if (IsBatchScript(path)) {
    *launch = Through(kShell, {path.string()}, arguments);
    return error::kSuccess;
  }
  if (EndsWithNoCase(name, ".exe") || EndsWithNoCase(name, ".com")) return PrepareExeLaunch(path, arguments, launch);
  *launch = ProgramLaunch{path.string(), arguments};
  return error::kSuccess;
}

// ---- cmd.exe /c ------------------------------------------------------------------------------------

bool IsCommandInterpreter(std::string_view program) {
  std::string name = WindowsBaseName(program);
  return EqualsNoCase(name, "cmd.exe") || EqualsNoCase(name, "cmd");
}

namespace {

bool IsRelativeWindows(std::string_view name) {
  bool drive = name.size() >= 2 && name[1] == ':';
  return !drive && !name.empty() && name[0] != '\\' && name[0] != '/';
}

// cmd looks in its current folder before the search path, adding the program extensions to a name without
// one; names are matched without regard to case there too.
fs::path InWorkingFolder(const std::string& name, const fs::path& working_folder) {
  const SystemDrive& drive = Current().drive;
  std::error_code ec;
  const fs::path folder = working_folder.empty() ? fs::current_path(ec) : working_folder;
  if (folder.empty()) return {};
  const std::string windows = JoinPath(drive.ToWindows(folder), name);
  if (HasExtension(name)) return IsFile(drive.ToLinux(windows)) ? drive.ToLinux(windows) : fs::path();
  for (const char* extension : {".com", ".exe", ".bat", ".cmd"}) {
    fs::path candidate = drive.ToLinux(windows + extension);
    if (IsFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace

fs::path FindCommandProgram(const std::string& name, const fs::path& working_folder) {
  if (name.empty()) return {};
  if (IsRelativeWindows(name) && name.find('/') == std::string::npos) {
    fs::path local = InWorkingFolder(name, working_folder);
    if (!local.empty()) return local;
    if (name.find('\\') != std::string::npos) return {};  // a relative path is taken in the folder only
  }
  fs::path path;
  return ResolveProgram(name, &path) == error::kSuccess ? path : fs::path();
}

bool IsBatchScript(const fs::path& path) {
  const std::string name = path.filename().string();
  return EndsWithNoCase(name, ".bat") || EndsWithNoCase(name, ".cmd");
}

}  // namespace orvo::platform::linux_detail
