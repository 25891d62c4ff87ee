// The finish step, the completed page and its button: restart offer, product start, product page, end.
#include "flow/completion.h"
#include "flow/main_controller.h"
#include "flow/page_texts.h"
#include "log/log.h"
#include "platform/text.h"
#include "strings/string_cache.h"
#include "system/file_helpers.h"
#include "system/service_addresses.h"
#include "system/installed_products.h"

namespace orvo::flow {

namespace {

constexpr int kCloseCountdownSeconds = 30;

std::string CountdownText(int seconds) {
  return platform::ReplaceAll(strings::Text(356), "[30]", std::to_string(seconds));
}

}  // namespace

void CMainDlg::OnStepFinish() {
  services_.statistic->Send();
  TakeFrontStep();
  ShowCompletedPage();
  std::string title;
  std::string description;
  if (options_.uninstall) {
    title = strings::Text(354);
    description = LinkedTo(strings::Text(355), sys::SupportSiteBase());
  } else if (traits_.hubOnly) {
    title = platform::ReplaceAll(strings::Text(349), "[ORVOSTART]", "Orvo Start");
    description = LinkedTo(strings::Text(348), ProductPageUrl(ProductPage::kGeneral));
  } else {
    title = strings::Text(350);
    if (traits_.benchmark || traits_.managedDeployment) {
      description = strings::Text(371);
    } else if (suite_.startAppId == -1 || suite_.startAppId == 213) {
      description = strings::Text(351);
    } else {
      description = platform::ReplaceAll(strings::Text(383), "[APPNAME]", suite_.productName);
    }
  }
  view_.SetText(control::kTitle, title);
  view_.SetText(control::kDescription, description);
  view_.Show(control::kTitle, true);
  view_.Show(control::kDescription, true);
  view_.Repaint();
  log::Debug("All finished.\r\n");
  Dispatch();
}

void CMainDlg::ShowCompletedPage() {
  services_.analytics->ScreenView("installCompleted");
  phase_ = phase::kCompleted;
  page_ = page::kCompleted;
  view_.ShowPage(page_, options_.uninstall);
  if (options_.uninstall) {
    view_.SetText(control::kCompletionButton, strings::Text(142));
    closeCountdown_ = kCloseCountdownSeconds;
    view_.SetText(control::kCloseCountdownLabel, CountdownText(closeCountdown_));
    view_.Show(control::kCloseCountdownLabel, true);
    window_->Loop().SetTimer(handle_, timer::kCloseCountdown, 1000);
  } else {
    const bool launches = !suite_.launchFile.empty() || suite_.startAppId >= 0;
    view_.SetText(control::kCompletionButton, strings::Text(launches ? 149 : 142));
    if (!Silent() && !HostMode() && !run_.installFolder.empty()) UpdateHubSettings(run_.installFolder);
  }
  view_.Show(control::kCompletionButton, true);
  view_.Show(control::kTitle, false);
  view_.Show(control::kDescription, false);
  if (Silent()) window_->Loop().Post(handle_, platform::kWmCommand, control::kCompletionButton);
}

void CMainDlg::OnCloseCountdown() {
  if (closeCountdown_ == 0) {
    window_->Loop().KillTimer(handle_, timer::kCloseCountdown);
    EndRun(0);
    return;
  }
  --closeCountdown_;
  view_.SetText(control::kCloseCountdownLabel, CountdownText(closeCountdown_));
}

// True when the computer restarts now (the run has ended then).
bool CMainDlg::OfferRestart() {
  if (!dialogs_.AskRestart()) return false;
  services_.restart->Restart();
  EndRun(0);
  return true;
}

void CMainDlg::OnCompletionButton() {
  ReportToHost(host_status::kRunEnding, nullptr);
  if (run_.restartRequired && !Silent() && OfferRestart()) return;
  StartProduct();
  if (OpensProductPages()) {
    if (const auto page = CompletedRunPage(options_.uninstall, options_.product)) OpenProductPage(*page);
  }
  EndRun(0);
}

void CMainDlg::StartProduct() {
  const HowToStart how_to{options_.howToAppName, options_.howToUseCaseId, options_.howToStartApp};
  bool started = false;
  if (suite_.startAppId > 0) {
    const std::string path = sys::NewestRegisteredFile(suite_.startAppId);
    log::Debug("Get application path by launchid : %s", path.c_str());
    if (!path.empty() && sys::FileExists(path)) started = LaunchApplication(path, how_to);
  }
  if (started || suite_.launchFile.empty()) return;
  std::string location;
  const std::string base = LaunchSearchFolder(run_.installFolder, &location);
  log::Debug("Installed path: %s, customInstallFolder: %s", location.c_str(), run_.installFolder.c_str());
  const std::string path = FindLaunchFile(base, suite_.launchFile);
  log::Debug("Launch application path is : %s", path.c_str());
  LaunchApplication(path, how_to);
}

}  // namespace orvo::flow
