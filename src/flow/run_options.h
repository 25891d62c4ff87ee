// The run's options, as the entry parsed them from the command line and the clipboard: the record the
// controller and the run's services are built from. Nothing below the entry reads the process's command
// line itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace orvo::flow {

inline constexpr const char* kDefaultInstallId = "uqe9137";

struct RunOptions {
  bool uninstall = false;
  std::string product;
  bool acceptEula = false;
  bool autoUpdate = false;
  bool appTracking = false;
  bool silent = false;
  bool daemon = false;
  platform::WindowHandle hostWindow = platform::kNoWindow;
  std::string installPath;
  bool useExtension = true;
  bool noDesktopShortcut = false;
  bool createDesktopShortcuts = false;
  bool selfUpdate = true;
  bool mutexCheck = true;
  std::string installId = kDefaultInstallId;
  std::string howToAppName;
  std::string howToUseCaseId;
  std::string howToStartApp;
};

// The id traits, each a case-insensitive substring test on the id.
struct InstallerIdTraits {
  explicit InstallerIdTraits(std::string_view install_id);
  bool installationSettingsOffered = false;  // "orvo365" or "orvo20"
  bool hubOnly = false;                      // "didireza"
  bool benchmark = false;                    // "vurivirav"
  bool managedDeployment = false;            // "vl"
};

// The part of the id the configuration request uses: before the first "_".
std::string ConfigurationId(std::string_view install_id);
// The desktop-shortcut check box is offered.
bool OffersDesktopShortcutBox(const RunOptions& options);

}  // namespace orvo::flow
