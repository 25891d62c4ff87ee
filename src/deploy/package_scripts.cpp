#include "deploy/package_scripts.h"

#include <chrono>
#include <optional>
#include <thread>

#include "deploy/package_commands.h"
#include "log/log.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "script/package_script.h"
#include "system/file_helpers.h"

namespace orvo::deploy {

namespace {

constexpr std::chrono::milliseconds kAfterOldBatchScript{300};
constexpr const char* kInfoProduct = "Orvo Info";
constexpr const char* kInfoAgentKeptFrom = "24.5.0.0";  // older versions leave their agent running

// The error file's text, and the file gone.
std::string TakeErrorText(const std::string& error_file) {
  const std::optional<std::string> text = platform::fs::ReadFile(error_file);
  sys::DeletePath(error_file);
  return text.value_or(std::string());
}

struct BatchRun {
  int code = 0;
  std::string errors;
};

BatchRun RunWithErrorFile(const std::string& script, const std::string& arguments, const std::string& error_file) {
  BatchRun run;
  run.code = RunBatchScript(script, arguments);
  run.errors = TakeErrorText(error_file);
  return run;
}

// Appends ";<system folder>" to the process's PATH unless it is there at the very end; true when it was
// appended (an empty PATH is left alone).
bool AppendSystemFolderToPath() {
  platform::WindowsEnvironment& environment = platform::Current().environment;
  const std::string path = environment.Get("PATH").value_or(std::string());
  const std::string tail = ";" + platform::Drive().KnownFolderPath(platform::KnownFolder::kSystem);
  const std::size_t found = path.find(tail);
  if (path.empty() || (found != std::string::npos && found + tail.size() == path.size())) return false;
  environment.Set("PATH", path + tail);
  return true;
}

}  // namespace

void FindPackageScripts(std::string_view folder, PackageScripts& scripts) {
  sys::FindFiles(folder, kBatchScriptName, kSearchDepth, scripts.batch, true, false);
  sys::FindFiles(folder, kPackageScriptName, kSearchDepth, scripts.package, true, false);
}

void RunOldScripts(const PackageScripts& scripts, std::string_view uninstall_id, std::string_view old_version) {
  for (const std::string& script : scripts.batch) {
    log::Debug("run old orvopack uninstall path: %s", script.c_str());
    if (uninstall_id == kInfoProduct && !old_version.empty() &&
        sys::CompareVersions(kInfoAgentKeptFrom, old_version) == 1) {
      const std::string agent = platform::JoinPath(sys::SplitPath(script).folder, "infoagent.exe");
      if (sys::FileExists(agent)) sys::DeletePath(agent);
    }
    RunBatchScript(script, " uninstall");
    std::this_thread::sleep_for(kAfterOldBatchScript);
  }
  for (const std::string& script : scripts.package) {
    log::Debug("run old orvopack uninstall path: %s", script.c_str());
    script::RunPackageScript(script, true, false);
  }
}

std::string BatchErrorFile(std::string_view display_name) {
  std::string name(display_name);
  for (char& c : name) {
    if (c == '\\' || c == '/' || c == ':') c = '_';
  }
  const std::string temp = platform::Drive().KnownFolderPath(platform::KnownFolder::kTemp);
  return platform::JoinPath(temp, "temporvopack-" + name + ".log");
}

std::string BatchInstallArguments(const plan::InstallData& data, bool use_extension, std::string_view error_file) {
  std::string arguments = std::string(" install ") + (use_extension ? "ext" : "noext");
  if (!data.CommandLineParameter.empty()) arguments += " " + data.CommandLineParameter;
  return arguments + " 2> \"" + std::string(error_file) + "\"";
}

std::uintptr_t RunNewBatchScripts(const std::vector<std::string>& scripts, const plan::InstallData& data,
                                  bool use_extension) {
  std::uintptr_t status = 0;
  const std::string error_file = BatchErrorFile(data.DisplayName);
  const std::string arguments = BatchInstallArguments(data, use_extension, error_file);
  for (const std::string& script : scripts) {
    const BatchRun first = RunWithErrorFile(script, arguments, error_file);
    if (first.code != 0) status = 2;
    if (first.errors.empty()) {
      log::Debug("run orvopack %s %s, ret: %d", script.c_str(), arguments.c_str(), first.code);
      continue;
    }
    log::Debug("run orvopack error %s %s, ret: %d, error: %s", script.c_str(), arguments.c_str(), first.code,
               first.errors.c_str());
    // A script that calls the system's tools by bare name fails when PATH lacks the system folder.
    if (!AppendSystemFolderToPath()) continue;
    const BatchRun second = RunWithErrorFile(script, arguments, error_file);
    if (second.errors.empty()) {
      log::Debug("after system32 path add, run orvopack %s %s, ret: %d", script.c_str(), arguments.c_str(),
                 second.code);
    } else {
      log::Debug("after system32 path add, run orvopack error %s %s, ret: %d, error: %s", script.c_str(),
                 arguments.c_str(), second.code, second.errors.c_str());
    }
  }
  return status;
}

}  // namespace orvo::deploy
