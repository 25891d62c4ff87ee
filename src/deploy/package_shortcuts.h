// The shortcuts of a deployed zip package: which desktop and start-menu links and internet shortcuts its
// install step asks for, found in the unpacked folders, and their creation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "deploy/package_deploy.h"
#include "plan/plan_model.h"

namespace orvo::deploy {

enum class ShortcutPlace { kDesktop, kStartMenu };

struct ShortcutToMake {
  ShortcutPlace place = ShortcutPlace::kDesktop;
  std::string working_folder;  // the unpacked top-level folder that holds the target
  std::string name;
  std::string target;  // full path
};

// For each entry of `Shortcuts` (counted from 0 in key order) whose target is a file below one of the
// top-level entries (the first that has it): a desktop link when the item or the run asks for desktop
// shortcuts, the run does not forbid them and the entry's `ShortcutOptions` position (when it has one) is
// "yes"; a start-menu link when the item asks for one. Entries whose target is nowhere make nothing.
std::vector<ShortcutToMake> ShortcutsToMake(const plan::InstallData& data, std::string_view unzip_folder,
                                            const std::vector<std::string>& top_list, const DeployOptions& options);

struct InternetShortcutToMake {
  std::string name;
  std::string url;
  std::string icon;  // the full path when the icon is a file below a top-level entry, else as given
};

// Each `UrlShortcuts` text "name,address[,icon]"; a text with fewer than two parts makes nothing.
std::vector<InternetShortcutToMake> InternetShortcutsToMake(const plan::InstallData& data,
                                                            std::string_view unzip_folder,
                                                            const std::vector<std::string>& top_list);

// Creates them; a link's description is the text of its name's description id (none without one).
void CreateShortcuts(const plan::InstallData& data, const std::vector<ShortcutToMake>& links,
                     const std::vector<InternetShortcutToMake>& internet, const TextLookup& text);

}  // namespace orvo::deploy
