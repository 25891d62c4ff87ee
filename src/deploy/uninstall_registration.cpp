#include "deploy/uninstall_registration.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "log/log.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "platform/win_types.h"
#include "system/file_helpers.h"
#include "system/folders.h"
#include "system/installed_products.h"
#include "system/installer_version.h"

namespace orvo::deploy {

namespace {

using platform::Hive;
namespace error = platform::error;

constexpr const char* kFallbackDisplayVersion = "1.0";

// One value of HKLM. A value the registry refuses is logged and the others are still written: a partial
// entry still lets the product be found and removed.
void SetText(std::string_view key, std::string_view name, std::string_view text) {
  if (const platform::WinError failure = platform::Reg().SetString(Hive::kLocalMachine, key, name, text)) {
    log::Error("Registry value %s of %s cannot be written (error %u)", std::string(name).c_str(),
               std::string(key).c_str(), failure);
  }
}

void SetNumber(std::string_view key, std::string_view name, std::uint32_t number) {
  if (const platform::WinError failure = platform::Reg().SetDword(Hive::kLocalMachine, key, name, number)) {
    log::Error("Registry value %s of %s cannot be written (error %u)", std::string(name).c_str(),
               std::string(key).c_str(), failure);
  }
}

// Windows names one file by many texts (letter case, "/" for "\"); copying a file onto itself would
// truncate it, so the test is whether both texts reach the same file.
bool IsSameFile(std::string_view a, std::string_view b) {
  return platform::EqualsNoCase(a, b) || platform::fs::SameFile(a, b);
}

bool CopyIsNewer(std::string_view running_executable, std::string_view copy) {
  const std::string copy_version = sys::FileVersionText(copy);
  if (!copy_version.empty()) return sys::CompareVersions(sys::kInstallerVersion, copy_version) < 0;
  const std::optional<platform::fs::FileInfo> running = platform::fs::Stat(running_executable);
  const std::optional<platform::fs::FileInfo> existing = platform::fs::Stat(copy);
  return running && existing && existing->last_write_time > running->last_write_time;
}

// A name without any folder is what the deploy worker passes when it did not find the main file.
bool IsFoundFile(std::string_view path) {
  return path.find_first_of("\\/:") != std::string_view::npos && sys::FileExists(path);
}

std::uint32_t EstimatedSize(std::string_view location) {
  const std::uint64_t kilobytes = sys::FolderSize(location) / 1000;
  return kilobytes > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                : static_cast<std::uint32_t>(kilobytes);
}

void WriteDisplayValues(const std::string& key, const plan::InstallData& data, std::string_view location,
                        std::string_view main_file_path) {
  const std::string& name = data.DisplayName;
  log::Debug("Set Uninstall DisplayName:%s Length:%d", name.c_str(),
             static_cast<int>(platform::Utf8ToUtf16(name).size()));
  SetText(key, "DisplayName", name);
  SetText(key, "DisplayIcon", main_file_path);
  const std::string uninstall = "\"" + InstallerCopyPath() + "\" uninstall \"" + data.uninstallId + "\"";
  SetText(key, "UninstallString", uninstall);
  SetText(key, "QuietUninstallString", uninstall + " /silent");
  const std::string version =
      IsFoundFile(main_file_path) ? sys::FileVersionText(main_file_path) : std::string(kFallbackDisplayVersion);
  SetText(key, "DisplayVersion", version);
  SetText(key, "Publisher", kPublisher);
  SetNumber(key, "NoModify", 1);
  SetNumber(key, "EstimatedSize", EstimatedSize(location));
}

void WriteUninstallEntry(const plan::InstallData& data, std::string_view location, std::string_view main_file_path,
                         bool multi_folder) {
  const std::string key = sys::UninstallKeyPath(data.uninstallId);
  if (const platform::WinError failure = platform::Reg().CreateKey(Hive::kLocalMachine, key)) {
    log::Error("Registry key %s cannot be created (error %u)", key.c_str(), failure);
    return;
  }
  SetText(key, "InstallLocation", location);
  if (multi_folder) SetText(key, "MultiFolder", "1");
  if (data.TopLevel && data.RegisterUninstall) WriteDisplayValues(key, data, location, main_file_path);
}

void WriteIndexValue(std::string_view location, std::string_view uninstall_id) {
  // A value without a name is the key's default value, which every folder would match.
  if (location.empty()) return;
  if (const platform::WinError failure = platform::Reg().CreateKey(Hive::kLocalMachine, sys::kProductIndexKey)) {
    log::Error("Registry key %s cannot be created (error %u)", std::string(sys::kProductIndexKey).c_str(), failure);
    return;
  }
  SetText(sys::kProductIndexKey, location, uninstall_id);
}

}  // namespace

std::string InstallerCopyPath() { return platform::JoinPath(sys::InstallerProgramFolder(), kInstallerFileName); }

CopyOutcome UpdateInstallerCopy(std::string_view running_executable) {
  const std::string copy = InstallerCopyPath();
  if (IsSameFile(running_executable, copy)) return CopyOutcome::kSamePath;
  std::uint32_t result = error::kSuccess;
  if (sys::FileExists(copy)) {
    if (CopyIsNewer(running_executable, copy)) {
      log::Debug("Installer copy is newer, kept: %s", copy.c_str());
      return CopyOutcome::kKeptNewer;
    }
    result = platform::fs::CopyFile(running_executable, copy, true);
  } else if (!sys::N_CreateFolder(sys::InstallerProgramFolder())) {
    result = error::kPathNotFound;
  } else {
    result = platform::fs::CopyFile(running_executable, copy, false);
  }
  if (result != error::kSuccess) {
    log::Error("Copy OrvoInstall.exe failed, error: %u", result);
    return CopyOutcome::kFailed;
  }
  log::Info("Copy OrvoInstall.exe succeusfully!");
  return CopyOutcome::kCopied;
}

void AddUninstallThreadProc(const plan::PlanStep& step, std::string_view location, std::string_view main_file_path,
                            bool multi_folder, std::string_view running_executable) {
  const plan::InstallData& data = step.install_data;
  const std::string location_text(location);
  const std::string main_file_text(main_file_path);
  log::Debug("AddUninstallThreadProc Enter");
  log::Debug("uninstallid: %s", data.uninstallId.c_str());
  log::Debug("displayname: %s", data.DisplayName.c_str());
  log::Debug("location: %s", location_text.c_str());
  log::Debug("filepath: %s", main_file_text.c_str());
  log::Debug("isMainItem: %d", data.TopLevel ? 1 : 0);
  log::Debug("isCreateUninstall: %d", data.RegisterUninstall ? 1 : 0);
  log::Debug("isMutiFolder: %d", multi_folder ? 1 : 0);

  if (data.TopLevel) UpdateInstallerCopy(running_executable);
  if (data.uninstallId.empty()) {
    // Without an id the entry would be the Uninstall key itself.
    log::Error("No uninstall id, product not registered: %s", location_text.c_str());
  } else {
    WriteUninstallEntry(data, location, main_file_path, multi_folder);
    if (data.TopLevel) WriteIndexValue(location, data.uninstallId);
  }
  log::Debug("AddUninstallThreadProc Leave");
}

}  // namespace orvo::deploy
