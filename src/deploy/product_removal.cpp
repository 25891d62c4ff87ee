#include "deploy/product_removal.h"

#include <optional>
#include <string>
#include <vector>

#include "deploy/package_commands.h"
#include "deploy/package_layout.h"
#include "deploy/package_scripts.h"
#include "log/log.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/win_types.h"
#include "script/package_script.h"
#include "system/file_helpers.h"
#include "system/folders.h"
#include "system/installed_products.h"

namespace orvo::deploy {

namespace {

using platform::Hive;
namespace error = platform::error;

constexpr int kMaxEmptyParents = 3;

// The locations of the products still registered; nothing when the index cannot be read.
std::optional<std::vector<std::string>> RegisteredLocations() {
  std::vector<platform::RegValue> values;
  if (platform::Reg().ListValues(Hive::kLocalMachine, sys::kProductIndexKey, values) != error::kSuccess) {
    return std::nullopt;
  }
  std::vector<std::string> locations;
  for (const platform::RegValue& value : values) locations.push_back(value.name);
  return locations;
}

// A folder that holds another product, or the installer copy while products are left, is not this
// product's own: neither its scripts nor the folder are touched.
bool IsOwnFolder(const std::string& location) {
  if (IsProtectedFolder(location)) return false;
  const std::vector<std::string> others = RegisteredLocations().value_or(std::vector<std::string>());
  for (const std::string& other : others) {
    if (IsAtOrAbove(location, other)) return false;
  }
  return others.empty() || !IsAtOrAbove(location, sys::InstallerProgramFolder());
}

void RemoveProductFolder(const std::string& location) {
  if (!IsOwnFolder(location)) {
    log::Error("product folder kept, it is not the product's own: %s", location.c_str());
    return;
  }
  PackageScripts scripts;
  FindPackageScripts(location, scripts);
  for (const std::string& script : scripts.batch) RunBatchScript(script, " uninstall");
  for (const std::string& script : scripts.package) script::RunPackageScript(script, true, false);
  DeleteFolder(location);
}

bool NamesAProduct(std::string_view uninstall_id) {
  return uninstall_id.find_first_not_of('\\') != std::string_view::npos;
}

}  // namespace

int UninstallThreadProc(const plan::PlanStep& step, const PostResult& post) {
  log::Debug("UninstallThreadProc Enter");
  post(0, RemoveProduct(step.install_data.uninstallId) == error::kSuccess ? 0 : -1);
  log::Debug("UninstallThreadProc Leave");
  return 0;
}

std::uint32_t RemoveProduct(std::string_view uninstall_id) {
  // "Uninstall\" and "Uninstall\\" are the list of every program, not one product's entry.
  if (!NamesAProduct(uninstall_id)) return error::kFileNotFound;
  const std::string location = sys::GetInstallLocation(uninstall_id);
  platform::Registry& registry = platform::Reg();
  if (!location.empty()) {
    // A stale index entry would name a removed product for its old folder.
    const platform::WinError unindexed = registry.DeleteValue(Hive::kLocalMachine, sys::kProductIndexKey, location);
    if (unindexed != error::kSuccess && unindexed != error::kFileNotFound) {
      log::Error("The product index entry of %s cannot be deleted (error %u)", location.c_str(), unindexed);
    }
  }
  const std::uint32_t deleted = registry.DeleteTree(Hive::kLocalMachine, sys::UninstallKeyPath(uninstall_id));
  if (deleted != error::kSuccess) return deleted;
  if (!location.empty()) RemoveProductFolder(location);
  const std::optional<std::vector<std::string>> left = RegisteredLocations();
  const bool last_product = left && left->empty();
  if (last_product) DeleteFolder(sys::InstallerProgramFolder());
  if (!location.empty()) RemoveEmptyParents(location);
  // The copy's "Orvo" folder goes too once it is empty, wherever the last product lived.
  if (last_product) RemoveEmptyParents(sys::InstallerProgramFolder());
  return error::kSuccess;
}

void RemoveEmptyParents(std::string_view path) {
  std::string current = platform::WithoutTrailingBackslash(path);
  if (!sys::FolderExists(current)) current = sys::SplitPath(current).folder;
  for (int removed = 0; removed < kMaxEmptyParents; ++removed) {
    const bool named = current.find("Orvo") != std::string::npos || current.find("orvo") != std::string::npos;
    std::vector<platform::fs::FileInfo> entries;
    if (!named || IsProtectedFolder(current) ||
        platform::fs::ListFolder(current, entries) != error::kSuccess || !entries.empty()) {
      return;
    }
    if (platform::fs::RemoveEmptyFolder(current) != error::kSuccess) return;
    current = sys::SplitPath(current).folder;
  }
}

}  // namespace orvo::deploy
