// The scripts a zip package carries: "orvopack.bat" (run through the command interpreter) and the encrypted
// "orvopack.bin" (the package script runner). The deploy worker runs the old version's scripts in uninstall
// mode before it removes them, and the new version's in install mode after unpacking.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan_model.h"

namespace orvo::deploy {

inline constexpr std::string_view kBatchScriptName = "orvopack.bat";
inline constexpr std::string_view kPackageScriptName = "orvopack.bin";
// How deep the searches for scripts and the main file go below a product folder or top-level entry.
inline constexpr int kSearchDepth = 6;

struct PackageScripts {
  std::vector<std::string> batch;    // files ending in "orvopack.bat"
  std::vector<std::string> package;  // files ending in "orvopack.bin"
};

// The scripts below one folder (or the folder itself when it is a file), kSearchDepth levels deep.
void FindPackageScripts(std::string_view folder, PackageScripts& scripts);

// The old version's scripts in uninstall mode, each logged "run old orvopack uninstall path: %s": every
// batch script with " uninstall" (300 ms apart), then every package script. Before the batch script of the
// "Orvo Info" product older than 24.5 (old_version, when known), its "infoagent.exe" is deleted.
void RunOldScripts(const PackageScripts& scripts, std::string_view uninstall_id, std::string_view old_version);

// "temporvopack-<display name>.log" in the temporary folder, where a batch script's error output goes. A
// separator or drive colon in the name becomes "_", so the file stays in that folder.
std::string BatchErrorFile(std::string_view display_name);

// The arguments of a new batch script: " install ext" (or "noext"), the item's parameter, and the error
// output redirected to the error file.
std::string BatchInstallArguments(const plan::InstallData& data, bool use_extension, std::string_view error_file);

// Runs every new batch script in install mode; a script that reports errors is run once more with the
// system folder appended to PATH (for the rest of the run) unless PATH already ends with it. The status
// word of the result: 2 when any first run ended with a non-zero code, else 0.
std::uintptr_t RunNewBatchScripts(const std::vector<std::string>& scripts, const plan::InstallData& data,
                                  bool use_extension);

}  // namespace orvo::deploy
