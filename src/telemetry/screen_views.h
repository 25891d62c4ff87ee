// The page operations' screen views: a MainView that tells the analytics tracker about each page it is
// asked to show, then hands every call to the view it wraps.
#pragma once

#include <string>

#include "flow/main_view.h"
#include "flow/run_services.h"

namespace orvo::telemetry {

// The screen name of a page shown; empty for pages without one (the failure and report pages) and for the
// completed page, whose screen view the controller sends itself when it shows that page.
std::string ScreenNameOfPage(int page_id);

class ScreenViews final : public flow::MainView {
 public:
  ScreenViews(flow::MainView& view, flow::AnalyticsTracker& tracker) : view_(view), tracker_(tracker) {}

  void ShowPage(int page_id, bool uninstall) override;

  void SetWindowTitle(const std::string& title) override { view_.SetWindowTitle(title); }
  void ShowWindow(bool visible) override { view_.ShowWindow(visible); }
  int Page() const override { return view_.Page(); }
  void SetText(int control, const std::string& text) override { view_.SetText(control, text); }
  std::string Text(int control) const override { return view_.Text(control); }
  void Show(int control, bool shown) override { view_.Show(control, shown); }
  void Enable(int control, bool enabled) override { view_.Enable(control, enabled); }
  void SetCheck(int control, bool checked) override { view_.SetCheck(control, checked); }
  bool Checked(int control) const override { return view_.Checked(control); }
  void SetMessageLink(const std::string& text) override { view_.SetMessageLink(text); }
  void SetProgress(int percent) override { view_.SetProgress(percent); }
  void Focus(int control) override { view_.Focus(control); }
  bool SettingsOpen() const override { return view_.SettingsOpen(); }
  void ToggleSettings() override { view_.ToggleSettings(); }
  void MarkShortOfSpace(bool short_of_space) override { view_.MarkShortOfSpace(short_of_space); }
  void SetSelfUpdateMode(bool updating) override { view_.SetSelfUpdateMode(updating); }
  void SelectLanguage(int position) override { view_.SelectLanguage(position); }
  int SelectedLanguage() const override { return view_.SelectedLanguage(); }
  void LoadLicenceText(std::uint16_t language) override { view_.LoadLicenceText(language); }
  void Repaint() override { view_.Repaint(); }
  void Minimise() override { view_.Minimise(); }

 private:
  flow::MainView& view_;
  flow::AnalyticsTracker& tracker_;
};

}  // namespace orvo::telemetry
