#include "deploy/package_layout.h"

#include <algorithm>

#include "deploy/zip_extract.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "system/file_helpers.h"

namespace orvo::deploy {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool ReadsAsDots(std::string_view part) {
  return !part.empty() && part.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

bool IsMultiFolder(const std::vector<std::string>& top_list) {
  return top_list.size() >= 2 || (top_list.size() == 1 && top_list[0].find('\\') == std::string::npos);
}

std::string NewInstallLocation(std::string_view suite_folder, std::string_view common_base,
                               std::string_view install_folder, std::string_view product_name) {
  const bool common = !common_base.empty();
  const std::string_view base = common ? common_base : suite_folder;
  const std::string_view relative = !common && !install_folder.empty() ? install_folder : product_name;
  if (!IsSafeEntryName(relative)) return {};
  return platform::JoinPath(base, relative);
}

bool IsPlainAbsolutePath(std::string_view path) {
  const bool drive = path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]) &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!drive) return false;
  std::size_t start = 3;
  for (std::size_t at = 3; at <= path.size(); ++at) {
    if (at < path.size() && !IsSeparator(path[at])) continue;
    if (ReadsAsDots(path.substr(start, at - start))) return false;
    start = at + 1;
  }
  return true;
}

bool IsSingleName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos && !ReadsAsDots(name);
}

UnzipTarget ChooseUnzipTarget(std::string_view location, std::vector<std::string> top_list, bool multi_folder,
                              bool multi_actions) {
  UnzipTarget target{platform::WithoutTrailingBackslash(location), std::move(top_list), {}};
  if (!multi_folder && !multi_actions) {
    sys::PathParts parts = sys::SplitPath(target.folder);
    target.folder = std::move(parts.folder);
    target.top_list = {std::move(parts.name)};
  }
  if (!target.top_list.empty()) target.top_name = platform::WithoutTrailingBackslash(target.top_list.front());
  return target;
}

void MoveAside(UnzipTarget& target, bool multi_folder, std::string_view suffix) {
  const std::string old_folder = platform::JoinPath(target.folder, target.top_name);
  target.top_name += "_" + std::string(suffix);
  if (multi_folder) {
    target.folder = platform::JoinPath(target.folder, target.top_name);
  } else {
    target.folder = old_folder;
    target.top_list = {target.top_name};
  }
}

bool IsAtOrAbove(std::string_view folder, std::string_view other) {
  const std::string a = platform::FoldCase(platform::WithoutTrailingBackslash(folder));
  const std::string b = platform::FoldCase(platform::WithoutTrailingBackslash(other));
  if (a.empty() || !b.starts_with(a)) return false;
  return b.size() == a.size() || IsSeparator(b[a.size()]);
}

}  // namespace orvo::deploy
