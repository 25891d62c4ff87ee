#include "deploy/package_commands.h"

#include <chrono>
#include <thread>

#include "deploy/package_layout.h"
#include "log/log.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "system/file_helpers.h"

namespace orvo::deploy {

namespace {

namespace fs = platform::fs;
using platform::KnownFolder;

constexpr int kRemoveTries = 11;
constexpr std::chrono::milliseconds kRemovePause{300};

int RunWaited(std::string_view file, std::string parameters) {
  platform::ShellRequest request;
  request.verb = "open";
  request.file = std::string(file);
  request.parameters = std::move(parameters);
  request.hidden = true;
  request.want_process = true;
  platform::ShellResult shell = platform::ShellExecute(request);
  if (!shell.Succeeded()) return -1;
  if (!shell.process) return 0;  // handed to another program: nothing to wait for
  (void)shell.process->Wait(kScriptWaitMs);  // when the time runs out, the exit code is 259 (still active)
  return static_cast<int>(shell.process->ExitCode());
}

// How many names the path has, its drive included ("C:\a\b" has 3).
std::size_t Depth(std::string_view path) {
  std::size_t depth = 0;
  for (const std::string& part : platform::Split(path, '\\')) depth += part.empty() ? 0 : 1;
  return depth;
}

std::string Final(KnownFolder folder) { return fs::FinalPath(platform::Drive().KnownFolderPath(folder)); }

}  // namespace

std::string BatchScriptParameters(std::string_view script, std::string_view arguments) {
  return "/c \"\"" + std::string(script) + "\" " + std::string(arguments) + "\"";
}

int RunBatchScript(std::string_view script, std::string_view arguments) {
  return RunWaited("cmd.exe", BatchScriptParameters(script, arguments));
}

int RunProgram(std::string_view program, std::string_view arguments) {
  return RunWaited(program, std::string(arguments));
}

bool IsProtectedFolder(std::string_view path) {
  const std::string target = fs::FinalPath(path);
  if (Depth(target) <= 2) return true;  // nothing, a drive root, or a folder directly on it
  if (IsAtOrAbove(Final(KnownFolder::kWindows), target)) return true;
  const std::string users = sys::SplitPath(Final(KnownFolder::kPublic)).folder;
  if (platform::EqualsNoCase(sys::SplitPath(target).folder, users)) return true;  // a user's profile
  for (KnownFolder folder : {KnownFolder::kProgramFiles, KnownFolder::kProgramFilesNative, KnownFolder::kCommonFiles,
                             KnownFolder::kCommonFilesNative, KnownFolder::kProgramData,
                             KnownFolder::kRoamingAppData, KnownFolder::kLocalAppData, KnownFolder::kTemp,
                             KnownFolder::kUserProfile, KnownFolder::kPublic, KnownFolder::kCommonDesktop,
                             KnownFolder::kUserDesktop, KnownFolder::kCommonStartMenuPrograms,
                             KnownFolder::kUserStartMenuPrograms}) {
    if (IsAtOrAbove(target, Final(folder))) return true;
  }
  return false;
}

void DeleteFolder(std::string_view path) {
  const std::string folder = platform::WithoutTrailingBackslash(path);
  if (IsProtectedFolder(folder)) {
    log::Error("delete folder refused, it is no product folder: %s", folder.c_str());
    return;
  }
  sys::RemoveFolder(folder);
  if (!fs::Exists(folder)) return;
  platform::ShellRequest rmdir;
  rmdir.file = "Cmd.exe";
  rmdir.parameters = "/C rmdir /s/q \"" + folder + "\"";
  rmdir.hidden = true;
  platform::ShellExecute(rmdir);
  for (int attempt = 0; attempt < kRemoveTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kRemovePause);
    sys::RemoveFolder(folder);
    if (!fs::Exists(folder)) return;
  }
}

}  // namespace orvo::deploy
