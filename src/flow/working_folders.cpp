/*
 * Derives a run's folder paths and opens its log in the work folder. PrepareWorkingFolders must
 * succeed before OpenRunLog, which writes into workFolder. The shared base is created before the
 * per-install folder inside it, and the first refusal ends the walk.
 */
#include "flow/working_folders.h"

#include "log/log.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/system_drive.h"

namespace orvo::flow {

bool PrepareWorkingFolders(const RunOptions& options, WorkingFolders& folders) {
  const std::string executable = platform::OwnExecutablePath();
  const std::size_t slash = executable.find_last_of('\\');
  // With no backslash in the path, the module folder is empty and localConfigFolder is built on an
  // empty base.
  const std::string module_folder = slash == std::string::npos ? std::string() : executable.substr(0, slash);
  folders.localConfigFolder = platform::JoinPath(module_folder, "OrvoInstaller");
  const std::string base =
      platform::JoinPath(platform::Drive().KnownFolderPath(platform::KnownFolder::kTemp), "OrvoInstaller");
  folders.workFolder = platform::JoinPath(base, options.installId);
  // Downloads run from here with full rights: a folder that someone else planted must not be used.
  for (const std::string& folder : {base, folders.workFolder}) {
    const std::uint32_t error = platform::fs::CreatePrivateFolder(folder);
    if (error != platform::error::kSuccess) {
      log::Error("The working folder is refused (error %u): %s", error, folder.c_str());
      return false;
    }
  }
  return true;
}

bool OpenRunLog(const RunOptions& options, WorkingFolders& folders) {
  const bool opened = log::Open(folders.workFolder);
  log::Debug("%s", platform::OwnCommandLine().c_str());
  if (!options.howToAppName.empty()) {
    log::Debug("Get Start Info from how to web, appName: %s, usecaseId: %s, startApp: %s.",
               options.howToAppName.c_str(), options.howToUseCaseId.c_str(), options.howToStartApp.c_str());
  }
  // msiLogPath is set even when the log failed to open. Its name uses the same time stamp form as
  // the log file, followed by "_ISM.Log".
  folders.msiLogPath =
      platform::JoinPath(folders.workFolder, platform::FileTimeStamp(platform::LocalTimeNow()) + "_ISM.Log");
  return opened;
}

}  // namespace orvo::flow
