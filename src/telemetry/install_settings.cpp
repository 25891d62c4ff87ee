#include "telemetry/install_settings.h"

#include "log/log.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/win_types.h"

namespace orvo::telemetry {

namespace {

using platform::Hive;

// A DWORD value: 0 with the number, or the read's error (a value of another type counts as invalid data).
std::uint32_t QueryDword(const char* name, std::uint32_t& number) {
  platform::RegValue value;
  const std::uint32_t result = platform::Reg().QueryValue(Hive::kLocalMachine, kSuiteSharedKey, name, value);
  if (result != platform::error::kSuccess) return result;
  if (value.type != platform::RegType::kDword) return platform::error::kInvalidData;
  number = value.number;
  return result;
}

void StoreInstallPath(const std::string& folder) {
  platform::Registry& registry = platform::Reg();
  std::uint32_t result = registry.CreateKey(Hive::kLocalMachine, kLauncherKey);
  if (result == platform::error::kSuccess) {
    result = registry.SetString(Hive::kLocalMachine, kLauncherKey, "installPath", folder);
  }
  if (result != platform::error::kSuccess) log::Debug("write install path reg error :%d", static_cast<int>(result));
}

// Steps on the suite's shared key; settings.usageStatistics holds the check box's choice on entry.
void StoreSharedChoices(const flow::UserChoices& choices, bool host_mode, StoredInstallSettings& settings) {
  platform::Registry& registry = platform::Reg();
  if (const std::uint32_t created = registry.CreateKey(Hive::kLocalMachine, kSuiteSharedKey);
      created != platform::error::kSuccess) {
    log::Error("create registry Orvo 10\\Shared error:%d", static_cast<int>(created));
    return;
  }
  std::uint32_t stored = 0;
  const std::uint32_t read = QueryDword("SendUsageStatistics", stored);
  if (read == platform::error::kSuccess) {
    settings.usageStatistics = stored != 0;
    settings.storedUsageStatistics = stored != 0;
  } else if (read == platform::error::kFileNotFound) {
    const std::uint32_t set = registry.SetDword(Hive::kLocalMachine, kSuiteSharedKey, "SendUsageStatistics",
                                                settings.usageStatistics ? 1 : 0);
    log::Info("Set SendUsageStatistics result:%d", static_cast<int>(set));
  } else {
    log::Error("Query registry SendUsageStatistics error:%d", static_cast<int>(read));
  }

  std::uint32_t use_extension = 1;
  const std::uint32_t extension_read = QueryDword("UseExtension", use_extension);
  log::Info("Query UseExtension result:%d", static_cast<int>(extension_read));
  if (extension_read == platform::error::kSuccess && host_mode) settings.hostUseExtension = use_extension != 0;
  if (choices.interactive) {
    const std::uint32_t set = registry.SetDword(Hive::kLocalMachine, kSuiteSharedKey, "UseExtension",
                                                choices.fileAssociations ? 1 : 0);
    log::Info("SetValue UseExtension result:%d", static_cast<int>(set));
  }
}

}  // namespace

StoredInstallSettings StoreInstallSettings(const flow::UserChoices& choices, bool host_mode, bool auto_update) {
  if (choices.interactive) StoreInstallPath(choices.installFolder);
  StoredInstallSettings settings;
  settings.usageStatistics = choices.interactive && choices.usageStatistics;
  log::Info("report GA user option:%d", settings.usageStatistics ? 1 : 0);
  StoreSharedChoices(choices, host_mode, settings);
  settings.analyticsText = std::string("&cd6=") + (settings.usageStatistics ? "1" : "0") + "&cd5=" +
                           (auto_update ? "1" : "0");
  return settings;
}

}  // namespace orvo::telemetry
