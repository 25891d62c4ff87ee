// The environment snapshot of Install Now: the machine's facts written to the log, and the user's choices
// stored for the suite's other programs. What the stored choices change in this run goes back where it
// belongs: the statistics check box, the host-mode file-association choice and the "installNow" event.
#pragma once

#include "flow/main_view.h"
#include "flow/run_options.h"
#include "flow/run_services.h"
#include "telemetry/ga_tracker.h"

namespace orvo::telemetry {

class EnvironmentSnapshotService final : public flow::EnvironmentSnapshot {
 public:
  EnvironmentSnapshotService(flow::RunOptions& options, flow::MainView& view, CGATracker& tracker)
      : options_(options), view_(view), tracker_(tracker) {}

  // WriteEnvironmentSnapshot
  void WriteToLog() override;
  // StoreInstallSettings
  void RememberChoices(const flow::UserChoices& choices) override;

 private:
  flow::RunOptions& options_;
  flow::MainView& view_;
  CGATracker& tracker_;
};

}  // namespace orvo::telemetry
