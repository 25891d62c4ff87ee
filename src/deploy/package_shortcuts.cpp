#include "deploy/package_shortcuts.h"

#include <optional>

#include "platform/system_drive.h"
#include "platform/text.h"
#include "system/file_helpers.h"
#include "system/shortcuts.h"

namespace orvo::deploy {

namespace {

struct FoundFile {
  std::string folder;
  std::string path;
};

// The first top-level entry below which the relative file exists.
std::optional<FoundFile> FindBelowTopLevel(std::string_view unzip_folder, const std::vector<std::string>& top_list,
                                           std::string_view file) {
  for (const std::string& name : top_list) {
    const std::string folder = platform::JoinPath(unzip_folder, name);
    const std::string path = platform::JoinPath(folder, file);
    if (sys::FileExists(path)) return FoundFile{folder, path};
  }
  return std::nullopt;
}

bool DesktopLinkAllowed(const plan::InstallData& data, std::size_t position) {
  return position >= data.ShortcutOptions.size() || data.ShortcutOptions[position] == "yes";
}

}  // namespace

std::vector<ShortcutToMake> ShortcutsToMake(const plan::InstallData& data, std::string_view unzip_folder,
                                            const std::vector<std::string>& top_list, const DeployOptions& options) {
  std::vector<ShortcutToMake> links;
  const bool desktop = (data.CreateShortcut || options.createDesktopShortcuts) && !options.noDesktopShortcut;
  std::size_t position = 0;
  for (const auto& [name, target] : data.Shortcuts) {
    const std::size_t count = position++;
    const std::optional<FoundFile> found = FindBelowTopLevel(unzip_folder, top_list, target);
    if (!found) continue;
    if (desktop && DesktopLinkAllowed(data, count)) {
      links.push_back({ShortcutPlace::kDesktop, found->folder, name, found->path});
    }
    if (data.StartMenu) links.push_back({ShortcutPlace::kStartMenu, found->folder, name, found->path});
  }
  return links;
}

std::vector<InternetShortcutToMake> InternetShortcutsToMake(const plan::InstallData& data,
                                                            std::string_view unzip_folder,
                                                            const std::vector<std::string>& top_list) {
  std::vector<InternetShortcutToMake> shortcuts;
  if (!data.HasUrlShortcuts) return shortcuts;
  for (const std::string& text : data.UrlShortcuts) {
    const std::vector<std::string> parts = platform::Split(text, ',');
    if (parts.size() < 2) continue;
    InternetShortcutToMake shortcut{parts[0], parts[1], parts.size() > 2 ? parts[2] : std::string()};
    if (parts.size() > 2) {
      if (const std::optional<FoundFile> icon = FindBelowTopLevel(unzip_folder, top_list, parts[2])) {
        shortcut.icon = icon->path;
      }
    }
    shortcuts.push_back(std::move(shortcut));
  }
  return shortcuts;
}

void CreateShortcuts(const plan::InstallData& data, const std::vector<ShortcutToMake>& links,
                     const std::vector<InternetShortcutToMake>& internet, const TextLookup& text) {
  for (const ShortcutToMake& link : links) {
    const int id = sys::ShortcutDescriptionId(link.name);
    const std::string description = id != 0 && text ? text(id) : std::string();
    if (link.place == ShortcutPlace::kDesktop) {
      sys::CreateDesktopShortcut(link.working_folder, link.name, link.target, description);
    } else {
      sys::CreateStartMenuShortcut(link.working_folder, link.name, link.target, data.StartMenuFolder, description,
                                   data.AppUserModelId, data.ActivatorId);
    }
  }
  for (const InternetShortcutToMake& shortcut : internet) {
    sys::CreateInternetShortcut(shortcut.name, shortcut.url, shortcut.icon);
  }
}

}  // namespace orvo::deploy
