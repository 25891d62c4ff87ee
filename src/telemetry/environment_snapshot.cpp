#include "telemetry/environment_snapshot.h"

#include "flow/controller_ids.h"
#include "telemetry/install_settings.h"
#include "telemetry/snapshot_lines.h"

namespace orvo::telemetry {

void EnvironmentSnapshotService::WriteToLog() { WriteEnvironmentSnapshot(); }

void EnvironmentSnapshotService::RememberChoices(const flow::UserChoices& choices) {
  const StoredInstallSettings stored = StoreInstallSettings(choices, options_.daemon, options_.autoUpdate);
  if (stored.storedUsageStatistics) view_.SetCheck(flow::control::kStatisticsBox, *stored.storedUsageStatistics);
  if (stored.hostUseExtension) options_.useExtension = *stored.hostUseExtension;
  tracker_.SetInstallSettingsText(stored.analyticsText);
}

}  // namespace orvo::telemetry
