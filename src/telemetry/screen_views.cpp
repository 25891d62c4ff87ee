#include "telemetry/screen_views.h"

#include "flow/controller_ids.h"

namespace orvo::telemetry {

std::string ScreenNameOfPage(int page_id) {
  switch (page_id) {
    case flow::page::kWelcome:
    case flow::page::kUninstallWelcome: return "newInstall";
    case flow::page::kProgress: return "installProgress";
    default: return {};
  }
}

void ScreenViews::ShowPage(int page_id, bool uninstall) {
  if (const std::string screen = ScreenNameOfPage(page_id); !screen.empty()) tracker_.ScreenView(screen);
  view_.ShowPage(page_id, uninstall);
}

}  // namespace orvo::telemetry
