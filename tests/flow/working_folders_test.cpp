/*
 * Checks that PrepareWorkingFolders makes the work folder under the temporary folder, named by
 * install id, and fills the config and MSI log paths. It also checks that OpenRunLog opens the run
 * log inside that work folder and logs the how-to start info.
 */
#include "flow/working_folders.h"

#include <gtest/gtest.h>

#include "log/log.h"
#include "platform/file_system.h"
#include "platform/system_drive.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace orvo::flow {
namespace {

TEST(WorkingFoldersTest, AreMadeInTheTemporaryFolderAndHoldTheLog) {
  RunOptions options;
  options.installId = "orvo365_test";
  options.howToAppName = "Orvo Photo";
  options.howToUseCaseId = "7";
  options.howToStartApp = "photo";
  test::TestRoot root;
  WorkingFolders folders;
  log::ScopedCapture capture;
  ASSERT_TRUE(PrepareWorkingFolders(options, folders));
  const std::string temp = root.Platform().drive.KnownFolderPath(platform::KnownFolder::kTemp);
  EXPECT_EQ(folders.workFolder, temp + "\\OrvoInstaller\\orvo365_test");
  EXPECT_TRUE(platform::fs::IsFolder(folders.workFolder));
  EXPECT_EQ(folders.localConfigFolder.substr(folders.localConfigFolder.size() - 14), "\\OrvoInstaller");
  ASSERT_TRUE(OpenRunLog(options, folders));
  log::Close();
  // rfind at position 0 is a prefix test: the log path must start with the work folder and a
  // backslash.
  EXPECT_EQ(log::GetPath().rfind(folders.workFolder + "\\", 0), 0u);
  EXPECT_TRUE(capture.Contains(log::Level::kDebug,
                               "Get Start Info from how to web, appName: Orvo Photo, usecaseId: 7, startApp: photo."));
  EXPECT_EQ(folders.msiLogPath.substr(folders.msiLogPath.size() - 8), "_ISM.Log");
}

}  // namespace
}  // namespace orvo::flow
