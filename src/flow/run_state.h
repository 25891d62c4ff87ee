// What a run has found out and decided so far: its folders, what succeeded and what failed, and the flags the
// step handlers pass on to each other. The controller owns one; the handlers read and write it, and the
// exit code is judged from it.
#pragma once

#include <optional>
#include <string>

namespace orvo::flow {

struct RunState {
  // Folders and files.
  std::string workFolder;         // downloads, the fetched configuration, the run's log
  std::string localConfigFolder;  // where a configuration beside the executable is looked for
  std::string installFolder;      // the suite's install root; the plan builder extends it
  std::string msiLogPath;
  std::string configPath;         // the configuration the plan is built from

  // What the install steps did: the display names, each list as the completion page shows it.
  std::string succeededList;
  std::string failedList;

  bool succeeded = false;
  std::optional<bool> succeededAtClose;  // the success flag when the window went: the exit code follows it
  bool endedShortOfSpace = false;
  bool restartRequired = false;
  bool prerequisiteFailed = false;
  bool localConfigFound = false;
  bool settingsConfigReady = false;
  bool fetchTexts = true;  // the progress page still shows the configuration-fetch texts

  int installStepTotal = 0;   // install, prerequisite and uninstall steps of the plan as it was built
  int configRetryCount = 0;   // retries of the configuration download the user has asked for
};

}  // namespace orvo::flow
