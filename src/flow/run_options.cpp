#include "flow/run_options.h"

#include "platform/text.h"

namespace orvo::flow {

InstallerIdTraits::InstallerIdTraits(std::string_view install_id) {
  const std::string id = platform::LowerCase(install_id);
  const auto has = [&](const char* part) { return id.find(part) != std::string::npos; };
  installationSettingsOffered = has("orvo365") || has("orvo20");
  hubOnly = has("didireza");
  benchmark = has("vurivirav");
  managedDeployment = has("vl");
}

std::string ConfigurationId(std::string_view install_id) {
  return std::string(install_id.substr(0, install_id.find('_')));
}

bool OffersDesktopShortcutBox(const RunOptions& options) {
  return !InstallerIdTraits(options.installId).hubOnly && !options.silent && !options.daemon && !options.uninstall;
}

}  // namespace orvo::flow
