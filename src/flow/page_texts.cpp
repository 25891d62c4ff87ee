#include "flow/page_texts.h"

#include "flow/controller_ids.h"
#include "platform/text.h"
#include "strings/string_cache.h"
#include "system/service_addresses.h"

namespace orvo::flow {

std::string LinkedTo(std::string text, const std::string& address) {
  return platform::ReplaceAll(std::move(text), "<a>", "<a href=\"" + address + "\">");
}

std::string SupportSolutionsPage() { return sys::SupportSiteBase() + "/en/support/solutions"; }

void WriteUninstallWelcomeTexts(MainView& view, const std::string& product) {
  view.SetText(control::kTitle, strings::ProductNamed(314, product));
  view.SetMessageLink(strings::Text(352));
}

void WriteProgressTexts(MainView& view, const ProgressPageFacts& facts) {
  if (facts.uninstall) {
    view.SetText(control::kTitle, strings::Text(353));
    view.SetMessageLink("");
    return;
  }
  view.SetText(control::kTitle, strings::Text(345));
  if (!facts.configurationFetched) {
    view.SetMessageLink(strings::Text(358));
  } else {
    view.SetMessageLink(strings::Text(facts.benchmark ? 372 : 346));
  }
}

}  // namespace orvo::flow
