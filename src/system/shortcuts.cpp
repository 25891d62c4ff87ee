#include "system/shortcuts.h"

#include <array>

#include "log/log.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/shell_link.h"
#include "platform/system_drive.h"
#include "platform/win_types.h"
#include "system/file_helpers.h"
#include "system/folders.h"

namespace orvo::sys {

namespace {

namespace fs = platform::fs;
using platform::error::kSuccess;

struct DescribedProduct {
  std::string_view name;
  int string_id;
  bool matches_prefix;  // also names the editions and versions that follow the name
};

constexpr std::array<DescribedProduct, 18> kDescribedProducts = {{
    {"Orvo Start", 329, false},
    {"Orvo Video", 330, false},
    {"Orvo Photo", 331, false},
    {"Orvo Audio", 332, false},
    {"Orvo Video Converter", 333, false},
    {"Orvo Screen Recorder", 334, false},
    {"Orvo Slideshow Maker", 335, false},
    {"Orvo Media Player", 336, false},
    {"Orvo Disc Burner", 337, false},
    {"Orvo Audio Recorder", 338, false},
    {"Orvo Photo Collage", 339, false},
    {"Orvo Movie Maker", 340, false},
    {"Orvo Podcast Studio", 341, false},
    {"Orvo Backup", 342, false},
    {"Orvo Cloud Sync", 343, false},
    {"Orvo Showcase", 344, false},
    {"Orvo Bench", 378, true},
    {"Orvo USB Copy", 379, true},
}};

std::string Known(platform::KnownFolder folder) { return platform::Drive().KnownFolderPath(folder); }

// CopyFile with overwrite, but written beside the target and renamed over it, so the start menu never
// shows half a link.
bool CopyReplacing(std::string_view from, std::string_view to) {
  const auto bytes = fs::ReadFile(from);
  return bytes && fs::WriteFileAtomic(to, *bytes) == kSuccess;
}

}  // namespace

int ShortcutDescriptionId(std::string_view link_name) {
  for (const DescribedProduct& product : kDescribedProducts) {
    if (link_name == product.name || (product.matches_prefix && link_name.starts_with(product.name))) {
      return product.string_id;
    }
  }
  return 0;
}

std::string CreateShellLink(std::string_view folder, std::string_view link_name, std::string_view target,
                            std::string_view working_folder, std::string_view description,
                            std::string_view app_user_model_id, std::string_view activator_clsid) {
  if (folder.empty()) return {};
  auto link = platform::CreateShellLinkObject();
  if (!link) {
    log::Debug("Failed to create instance of CLSID_ShellLink");
    return {};
  }
  link->SetPath(target);
  link->SetWorkingDirectory(working_folder);
  // An existing link needs no removal first: the save replaces it in one step.
  const std::string path = platform::JoinPath(folder, std::string(link_name) + ".lnk");
  link->SetDescription(description);
  if (!app_user_model_id.empty()) {
    link->SetAppUserModelId(app_user_model_id);
    if (!activator_clsid.empty()) link->SetToastActivatorClsid(activator_clsid);
    // Committed with or without an activator, so the id alone is kept in the link too.
    if (link->CommitProperties() == kSuccess) log::Debug("Set AppUserModelID of StartMenu successfully!");
  }
  // A link that was not written is no link: the caller must not copy or report it.
  return link->Save(path) == kSuccess ? path : std::string();
}

std::string CreateDesktopShortcut(std::string_view working_folder, std::string_view link_name,
                                  std::string_view target, std::string_view description) {
  return CreateShellLink(Known(platform::KnownFolder::kCommonDesktop), link_name, target, working_folder,
                         description, {}, {});
}

bool CreateStartMenuShortcut(std::string_view working_folder, std::string_view link_name, std::string_view target,
                             std::string_view sub_folder, std::string_view description,
                             std::string_view app_user_model_id, std::string_view activator_clsid) {
  std::string folder = Known(platform::KnownFolder::kCommonStartMenuPrograms);
  if (!sub_folder.empty()) {
    folder = platform::JoinPath(folder, sub_folder);
    N_CreateFolder(folder);  // a folder that cannot be made fails the copy below
  }
  if (folder.empty()) return false;
  const std::string made = CreateShellLink(StartMenuWorkFolder(), link_name, target, working_folder, description,
                                           app_user_model_id, activator_clsid);
  if (made.empty()) return false;
  const bool copied = CopyReplacing(made, platform::JoinPath(folder, std::string(link_name) + ".lnk"));
  DeletePath(made);
  return copied;
}

bool CreateInternetShortcut(std::string_view name, std::string_view url, std::string_view icon_file) {
  auto shortcut = platform::CreateInternetShortcutObject();
  if (!shortcut) {
    log::Debug("Failed to create instance of CLSID_InternetShortcut");
    return false;
  }
  if (shortcut->SetUrl(url, true) != kSuccess) {
    log::Debug("Failed to SetURL for internet short cut");
    return false;
  }
  // As with a link, the save replaces a file that is there.
  const std::string path = platform::JoinPath(Known(platform::KnownFolder::kCommonDesktop), std::string(name) + ".url");
  shortcut->SetIcon(icon_file, 0);  // an icon that cannot be set leaves the default one
  if (shortcut->Save(path) != kSuccess) {
    log::Debug("Failed to save internet short cut");
    return false;
  }
  return true;
}

}  // namespace orvo::sys
