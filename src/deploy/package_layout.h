// Where a zip package goes: the rules of the package deploy worker that decide the product's location, the
// folder the package is unpacked into and the name its top folder gets, without touching the disk.
// Paths are Windows paths in UTF-8; top-level names are those the extractors list (a folder with a
// trailing backslash, a file without; the seven-zip path lists folders without one).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo::deploy {

// The package's top level is not one single folder: two names or more, or one name without a backslash
// (a file, or a folder as the seven-zip path lists it). False for an empty list.
bool IsMultiFolder(const std::vector<std::string>& top_list);

// A product's location when it has none registered yet: below the common base when one is set (whatever
// the install folder says), else below the suite's folder, in the item's install folder or, without one,
// in a folder named after the product. Empty when the relative part would leave the folder it is joined
// to (an absolute path, a drive, a ".." component).
std::string NewInstallLocation(std::string_view suite_folder, std::string_view common_base,
                               std::string_view install_folder, std::string_view product_name);

// A registered location is only taken when it is an absolute path on a drive without "." or ".."
// components: the old folders below it are deleted.
bool IsPlainAbsolutePath(std::string_view path);

// One name, usable as a single folder or file name: not empty, no separator or drive colon, not "." or
// ".." (nor what Windows reads as those).
bool IsSingleName(std::string_view name);

struct UnzipTarget {
  std::string folder;                 // `unzipFolder`
  std::vector<std::string> top_list;  // `topList`
  std::string top_name;               // `topName`
};

// The unpack folder: the location itself; for a single-folder package of a single product its parent,
// with the location's last name as the one top-level name (so the top folder is renamed to it).
// top_name is the first top-level name without its trailing backslash.
UnzipTarget ChooseUnzipTarget(std::string_view location, std::vector<std::string> top_list, bool multi_folder,
                              bool multi_actions);

// An old folder that cannot be deleted is left where it is: top_name gets "_" and the suffix, and the
// package goes to a new sub-folder of that name (several entries) or into the old folder under that name
// (a single folder, which then is the one top-level name).
void MoveAside(UnzipTarget& target, bool multi_folder, std::string_view suffix);

// Whether folder is the other folder or one of its parents (compared without regard to case, at a
// separator).
bool IsAtOrAbove(std::string_view folder, std::string_view other);

}  // namespace orvo::deploy
