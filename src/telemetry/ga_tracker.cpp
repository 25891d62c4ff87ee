#include "telemetry/ga_tracker.h"

namespace orvo::telemetry {

namespace {

void AppendWhenSet(std::string& hit, std::string_view name, const std::string& value) {
  if (value.empty()) return;
  hit += name;
  hit += value;
}

}  // namespace

std::string CGATracker::Prefix() const {
  std::string hit = "v=1&tid=" + dimensions_.trackingId;
  AppendWhenSet(hit, "&cid=", dimensions_.clientId);
  hit += "&an=Savebox_StubInstaller&aid=com.orvo.savebox.stubinstaller";
  AppendWhenSet(hit, "&av=", dimensions_.appVersion);
  hit += dimensions_.suffixA;
  hit += dimensions_.suffixB;
  return hit;
}

// Screen views name the first dimension "cd1", events "ta".
std::string CGATracker::Dimensions(std::string_view first_name) const {
  std::string text;
  AppendWhenSet(text, first_name, dimensions_.dimension1);
  AppendWhenSet(text, "&cd2=", dimensions_.appVersion);
  AppendWhenSet(text, "&cd3=", dimensions_.dimension3);
  AppendWhenSet(text, "&cd4=", dimensions_.dimension4);
  return text;
}

void CGATracker::TrackScreen(std::string_view screen, std::string_view extra) {
  std::string hit = Prefix() + "&t=screenview&cd=";
  hit += screen;
  hit += Dimensions("&cd1=");
  hit += extra;
  Append(std::move(hit));
}

void CGATracker::TrackEvent(std::string_view action, std::string_view extra) {
  std::string hit = Prefix() + "&t=event&ec=StubInstaller&el=StubInstaller&ea=";
  hit += action;
  hit += Dimensions("&ta=");
  hit += extra;
  Append(std::move(hit));
}

std::vector<std::string> CGATracker::Queue() const {
  const std::lock_guard<std::mutex> lock(queueLock_);
  return queue_;
}

void CGATracker::Event(std::string_view name) {
  if ((name == "installPrereq" || name == "installApp") && stepVersion_) dimensions_.dimension3 = stepVersion_();
  TrackEvent(name, name == "installNow" ? std::string_view(installSettingsText_) : std::string_view());
}

void CGATracker::Append(std::string hit) {
  const std::lock_guard<std::mutex> lock(queueLock_);
  queue_.push_back(std::move(hit));
}

}  // namespace orvo::telemetry
