// The texts of the run that the welcome and progress pages show beside their fixed ones, and where the
// links of the page messages go.
#pragma once

#include <string>

#include "flow/main_view.h"

namespace orvo::flow {

// Every "<a>" of the text becomes a link to the address.
std::string LinkedTo(std::string text, const std::string& address);
// The support site's solutions page: the failure page's link.
std::string SupportSolutionsPage();

// The uninstall welcome page: title 314 naming the product, message 352.
void WriteUninstallWelcomeTexts(MainView& view, const std::string& product);

struct ProgressPageFacts {
  bool uninstall = false;
  bool configurationFetched = false;  // the work folder holds an ".ini" file
  bool benchmark = false;             // the installer id contains "vurivirav"
};
// The progress page: title 353 for a removal, else 345 with message 358 while the configuration is still
// to be fetched, 346 (372 for the benchmark installer) once it is there.
void WriteProgressTexts(MainView& view, const ProgressPageFacts& facts);

}  // namespace orvo::flow
