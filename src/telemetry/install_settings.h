// The user's choices of the welcome page, kept where the suite's other programs read them: the install
// folder for the hub application, and the usage-statistics and file-association choices shared by the suite.
// A usage-statistics choice stored by an earlier run wins over the check box.
#pragma once

#include <optional>
#include <string>

#include "flow/run_services.h"

namespace orvo::telemetry {

inline constexpr const char* kLauncherKey = "SOFTWARE\\Orvo\\Orvo Launcher";
inline constexpr const char* kSuiteSharedKey = "Software\\Orvo\\Orvo 10\\Shared";

struct StoredInstallSettings {
  bool usageStatistics = false;               // what the run reports
  std::optional<bool> storedUsageStatistics;  // the earlier run's choice, when one was stored
  std::optional<bool> hostUseExtension;       // host mode: the stored file-association choice, when readable
  std::string analyticsText;                  // "&cd6=<0|1>&cd5=<0|1>"
};

// StoreInstallSettings, on HKLM in the process's view. Failures are logged and leave their value alone.
StoredInstallSettings StoreInstallSettings(const flow::UserChoices& choices, bool host_mode, bool auto_update);

}  // namespace orvo::telemetry
