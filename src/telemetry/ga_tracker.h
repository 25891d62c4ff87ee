// Usage hits in the measurement-protocol form (version 1): a screen view for each page the main window
// shows and an event for a few user actions and install steps. Hits are queued in creation order and kept
// until the process ends; delivering them is no part of this program, so nothing takes them from the queue.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "flow/run_services.h"

namespace orvo::telemetry {

// The values every hit may carry. Nothing in this program sets them (so hits leave them out), apart from
// custom dimension 3, the version of the package whose install step runs.
struct TrackerDimensions {
  std::string trackingId;   // "tid"
  std::string clientId;     // "cid"
  std::string dimension1;   // "cd1" of screen views, "ta" of events
  std::string appVersion;   // "av", and "cd2"
  std::string dimension3;   // "cd3"
  std::string dimension4;   // "cd4"
  std::string suffixA;      // appended raw to every hit
  std::string suffixB;
};

class CGATracker final : public flow::AnalyticsTracker {
 public:
  explicit CGATracker(TrackerDimensions dimensions = {}) : dimensions_(std::move(dimensions)) {}

  // Both take UTF-8 texts, appended as they are (no URL encoding); extra goes last when not empty.
  void TrackScreen(std::string_view screen, std::string_view extra);
  void TrackEvent(std::string_view action, std::string_view extra);
  // The hits queued so far, oldest first.
  std::vector<std::string> Queue() const;

  // The custom dimensions of the user's install settings ("&cd6=...&cd5=..."), carried by the "installNow"
  // event.
  void SetInstallSettingsText(std::string text) { installSettingsText_ = std::move(text); }
  // Where custom dimension 3 comes from: the version of the step that runs, read when an install step's
  // event is tracked.
  void SetStepVersionSource(std::function<std::string()> source) { stepVersion_ = std::move(source); }

  // flow::AnalyticsTracker
  void Event(std::string_view name) override;
  void ScreenView(std::string_view name) override { TrackScreen(name, {}); }
  void ApplicationClosing() override {}  // the queue is never delivered, so there is nothing to flush

 private:
  std::string Prefix() const;
  std::string Dimensions(std::string_view first_name) const;
  void Append(std::string hit);

  TrackerDimensions dimensions_;  // read and written on the main window's thread only
  std::string installSettingsText_;
  std::function<std::string()> stepVersion_;
  mutable std::mutex queueLock_;
  std::vector<std::string> queue_;
};

}  // namespace orvo::telemetry
