// The shortcuts a deployed package asks for: shell links on the common desktop and in the common start
// menu (optionally in a sub-folder, with an application user model id and a toast activator), and internet
// shortcuts on the common desktop. Paths are Windows paths. No failure here stops a deployment; the results
// say whether the shortcut was made.
#pragma once

#include <string>
#include <string_view>

namespace orvo::sys {

// The string id of a link name's one-sentence description (ids 329 to 344, 378, 379), 0 when the name is
// not in the table. Names compare exactly; two entries also match any link name that begins with them.
int ShortcutDescriptionId(std::string_view link_name);

// Each Create* takes the description text already looked up (the strings live above this layer; the caller
// resolves ShortcutDescriptionId through the string table; an empty text is no description).

// "<folder>\<link_name>.lnk", replacing a link that is there. The id and the activator (a brace-enclosed
// GUID text) go into the link's property store, the id also without an activator; an activator without an
// id is not used. Logs (Debug) "Set AppUserModelID of StartMenu successfully!" when they were committed.
// Returns the link's path, or an empty text when the folder is empty or the link could not be written.
std::string CreateShellLink(std::string_view folder, std::string_view link_name, std::string_view target,
                            std::string_view working_folder, std::string_view description,
                            std::string_view app_user_model_id, std::string_view activator_clsid);

// A link on the common desktop, without id and activator; its path or an empty text.
std::string CreateDesktopShortcut(std::string_view working_folder, std::string_view link_name,
                                  std::string_view target, std::string_view description);

// A link in the common start-menu programs folder, or in its sub-folder (created with its parents). The
// link is made in the temporary folder and copied over. False when it could not be made or copied.
bool CreateStartMenuShortcut(std::string_view working_folder, std::string_view link_name, std::string_view target,
                             std::string_view sub_folder, std::string_view description,
                             std::string_view app_user_model_id, std::string_view activator_clsid);

// "<common desktop>\<name>.url" for the address; one without a scheme gets "http://". The icon file is
// optional and its failures are passed over. False, after a Debug line, when the address is empty or the
// file could not be written.
bool CreateInternetShortcut(std::string_view name, std::string_view url, std::string_view icon_file);

}  // namespace orvo::sys
