// What the deploy workers run and delete: the command lines of batch scripts and programs, their exit codes,
// and DeleteFolder, which removes a product folder with everything in it but never a system folder and
// never what a link inside points to.
#include "deploy/package_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "deploy/zip_fixtures.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/win_types.h"
#include "support/log_capture.h"
#include "support/recording_launcher.h"
#include "support/test_root.h"

namespace orvo::deploy {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;

constexpr const char* kScript = R"(C:\Program Files (x86)\Orvo\Suite\Orvo Photo\orvopack.bat)";

TEST(PackageCommandsTest, BatchScriptsRunThroughTheCommandInterpreterAndProgramsDirectly) {
  test::TestRoot root;
  auto launches = test::RecordingLauncher::Install();
  launches->answer = [](const platform::SpawnRequest& request) -> long long {
    if (request.command_line.find("still-running") != std::string::npos) return platform::kStillActive;
    if (request.command_line.find("missing") != std::string::npos) return -2;
    return 7;
  };
  EXPECT_EQ(BatchScriptParameters(kScript, " uninstall"), std::string("/c \"\"") + kScript + "\"  uninstall\"");
  EXPECT_EQ(RunBatchScript(kScript, " install ext 2> \"C:\\t.log\""), 7);
  EXPECT_EQ(RunProgram("C:\\Temp\\pre.exe", "\"C:\\Suite\" /x"), 7);
  EXPECT_EQ(RunProgram("C:\\Temp\\still-running.exe", ""), static_cast<int>(platform::kStillActive));
  EXPECT_EQ(RunProgram("C:\\Temp\\missing.exe", ""), -1);
  ASSERT_EQ(launches->requests.size(), 4u);
  EXPECT_EQ(launches->requests[0].command_line,
            std::string("cmd.exe /c \"\"") + kScript + "\"  install ext 2> \"C:\\t.log\"\"");
  EXPECT_EQ(launches->requests[1].command_line, "C:\\Temp\\pre.exe \"C:\\Suite\" /x");
  for (const auto& request : launches->requests) EXPECT_TRUE(request.hidden);
}

class DeleteFolderTest : public ::testing::Test {
 protected:
  // A folder with a file in it, so its removal shows.
  void Fill(const std::string& windows_path) const { root_.WriteFile(windows_path + "\\keep.txt", "keep"); }
  bool Kept(const std::string& windows_path) const {
    return stdfs::exists(root_.Linux(windows_path + "\\keep.txt"));
  }

  test::TestRoot root_;
  log::ScopedCapture log_;
};

TEST_F(DeleteFolderTest, RemovesTheFolderWithReadOnlyFilesAndOnlyTheLinksInside) {
  const std::string product = R"(C:\Program Files (x86)\Orvo\Suite\Orvo Photo)";
  root_.WriteFile(product + "\\bin\\app.exe", "app");
  ASSERT_EQ(platform::fs::SetReadOnly(product + "\\bin\\app.exe", true), 0u);
  Fill("C:\\Users\\Public\\Documents\\Photos");
  stdfs::create_directory_symlink(root_.Linux("C:\\Users\\Public\\Documents\\Photos"),
                                  root_.Linux(product) / "bin" / "photos");
  DeleteFolder(product + "\\");
  EXPECT_FALSE(stdfs::exists(root_.Linux(product)));
  EXPECT_TRUE(Kept("C:\\Users\\Public\\Documents\\Photos"));

  // A product folder that is itself a link: the link goes, not what it points to.
  stdfs::create_directories(root_.Linux(product).parent_path());
  stdfs::create_directory_symlink(root_.Linux("C:\\Users\\Public\\Documents\\Photos"), root_.Linux(product));
  DeleteFolder(product);
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root_.Linux(product))));
  EXPECT_TRUE(Kept("C:\\Users\\Public\\Documents\\Photos"));
}

TEST_F(DeleteFolderTest, NeverRemovesADriveASystemFolderOrAUsersFolder) {
  const std::string user = "C:\\Users\\" + root_.Platform().drive.UserName();
  const std::vector<std::string> protected_folders = {
      "C:\\Program Files (x86)", "C:\\Program Files", "C:\\Program Files (x86)\\Common Files",
      "C:\\Program Files\\Common Files", "C:\\ProgramData", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu",
      "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs", "C:\\Windows", "C:\\Windows\\SysWOW64",
      "C:\\Windows\\System32", "C:\\Windows\\Fonts", "C:\\Users", user, "C:\\Users\\Someone", "C:\\Users\\Public",
      "C:\\Users\\Public\\Desktop", user + "\\Desktop", user + "\\AppData", user + "\\AppData\\Roaming",
      user + "\\AppData\\Local\\Temp", "C:\\Orvo"};
  for (const std::string& folder : protected_folders) Fill(folder);
  std::vector<std::string> removed;
  for (const std::string& folder : protected_folders) {
    DeleteFolder(folder);
    if (!Kept(folder)) removed.push_back(folder);
    EXPECT_TRUE(log_.Contains(log::Level::kError, "delete folder refused, it is no product folder: " + folder))
        << folder;
  }
  EXPECT_THAT(removed, ::testing::IsEmpty());

  // Spelled otherwise, or reached through a link or "..": the same folders.
  stdfs::create_directories(root_.Linux("C:\\Program Files (x86)\\Orvo"));
  stdfs::create_directory_symlink(root_.Linux(user), root_.Linux("C:\\Program Files (x86)\\Orvo\\Home"));
  stdfs::create_directory_symlink("/", root_.Linux("C:\\Program Files (x86)\\Orvo\\Root"));
  for (const char* path : {"", "C:", "C:\\", "c:\\windows\\", "C:/Users/Public", "C:\\Program Files (x86)\\Orvo\\Home",
                           "C:\\Program Files (x86)\\Orvo\\..\\..\\Windows", "C:\\Program Files (x86)\\Orvo\\Root",
                           "Z:\\", "Z:\\tmp", "relative\\folder", "D:\\Games\\Photo", "\\\\server\\share\\Photo"}) {
    EXPECT_TRUE(IsProtectedFolder(path)) << path;
  }
  DeleteFolder("C:\\Program Files (x86)\\Orvo\\Home");
  EXPECT_TRUE(Kept(user));
  EXPECT_TRUE(stdfs::is_symlink(root_.Linux("C:\\Program Files (x86)\\Orvo\\Home")));

  for (const char* path : {"C:\\Program Files (x86)\\Orvo", "C:\\Program Files (x86)\\Common Files\\Orvo\\Photo",
                           "C:\\ProgramData\\Orvo", "C:\\Users\\Public\\Documents\\Orvo"}) {
    EXPECT_FALSE(IsProtectedFolder(path)) << path;
  }
}

}  // namespace
}  // namespace orvo::deploy
