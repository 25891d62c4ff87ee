#include "flow/page_texts.h"

#include "flow/controller_ids.h"
#include "flow/ui_texts.h"
#include "platform/text.h"
#include "system/deployment.h"

namespace orvo::flow {

std::string LinkedTo(std::string text, const std::string& address) {
  return platform::ReplaceAll(std::move(text), "<a>", "<a href=\"" + address + "\">");
}

std::string SupportSolutionsPage() { return sys::SupportSiteBase() + "/en/support/solutions"; }

void WriteUninstallWelcomeTexts(MainView& view, const std::string& product) {
  view.SetText(control::kTitle, ProductNamed(314, product));
  view.SetMessageLink(UiText(352));
}

void WriteProgressTexts(MainView& view, const ProgressPageFacts& facts) {
  if (facts.uninstall) {
    view.SetText(control::kTitle, UiText(353));
    view.SetMessageLink("");
    return;
  }
  view.SetText(control::kTitle, UiText(345));
  if (!facts.configurationFetched) {
    view.SetMessageLink(UiText(358));
  } else {
    view.SetMessageLink(UiText(facts.benchmark ? 372 : 346));
  }
}

}  // namespace orvo::flow
