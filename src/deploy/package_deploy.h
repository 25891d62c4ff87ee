// The worker that installs one zip package: it decides where the product goes, skips a package that is not
// newer, removes the older version (its scripts in uninstall mode, then its folders), unpacks the package
// (the zip reader, else the seven-zip path), runs the package's scripts, registers the product and creates
// its shortcuts. It reports with exactly one WM_INSTALL_RESULT.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "deploy/installer_runner.h"
#include "plan/plan_model.h"

namespace orvo::deploy {

inline constexpr const char* kUnzipFailedTag = "Unzip failed";
inline constexpr const char* kCreateFolderFailedTag = "Create folder failed";

// A text of the string table by id in the run's language (shortcut descriptions).
using TextLookup = std::function<std::string(int id)>;

// The run's options the worker needs, read when the run starts.
struct DeployOptions {
  bool useExtension = true;
  bool createDesktopShortcuts = false;
  bool noDesktopShortcut = false;
  std::string installId;
  std::string running_executable;  // the installer's own path, for the copy that registration keeps
  TextLookup text;
};

// What the worker reads when it starts: a copy of the current step and the suite's folder.
struct PackageDeployInputs {
  plan::PlanStep step;
  std::string install_folder;
  DeployOptions options;
};

// Thread entry; returns 0 and posts exactly once: (0, -1) when the package is missing or its folder cannot
// be made (or its folder would leave the place it belongs to), (0, seven-zip code) when both extractors
// fail, (0, 0) when deployed or skipped as not newer, (2, 0) when deployed but a batch script failed.
int UnzipThreadProc(const PackageDeployInputs& inputs, const PostResult& post);

}  // namespace orvo::deploy
