// The working folders of a run and the run log in them.
#pragma once

#include <string>

#include "flow/run_options.h"

namespace orvo::flow {

struct WorkingFolders {
  std::string localConfigFolder;  // the executable's folder + "OrvoInstaller": a local configuration
  std::string workFolder;         // temporary folder + "OrvoInstaller" + installer id
  std::string msiLogPath;         // workFolder + stamp + "_ISM.Log"
};
// Computes the folders and creates the working folder owner-only; false (and an Error line) when it is
// refused, for instance because it is a symbolic link or belongs to another user.
bool PrepareWorkingFolders(const RunOptions& options, WorkingFolders& folders);
// Opens the log in the working folder and writes its first lines (the command line, the start information).
bool OpenRunLog(const RunOptions& options, WorkingFolders& folders);

}  // namespace orvo::flow
