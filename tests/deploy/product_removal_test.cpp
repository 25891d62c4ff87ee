// Product removal on a fresh system root: products deployed by the deploy worker are removed in order
// (registry records, scripts in uninstall mode, folder, installer copy, empty parents), and folders that are
// not the product's own are left alone.
#include "deploy/product_removal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "deploy/package_fixture.h"
#include "deploy/uninstall_registration.h"
#include "platform/platform.h"
#include "support/recording_launcher.h"
#include "system/folders.h"
#include "system/installed_products.h"

namespace orvo::deploy {
namespace {

namespace stdfs = std::filesystem;
using test::Posted;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ProductRemovalTest : public test::PackageFixture {
 protected:
  // Deploys a product of one folder with a batch script, a package script that writes the value named
  // after the product, and the installer copy (a stand-in executable).
  void Install(const std::string& id, const std::string& folder_name) {
    plan::PlanStep step = ZipStep(WritePackage(id + ".zip", {{"Top/app.exe", "app"},
                                                            {"Top/orvopack.bat", "#!/bin/sh\nexit 0\n"},
                                                            {"Top/orvopack.bin", RegistryScript(id, "1")}}),
                                  id, folder_name);
    deploy::DeployOptions options;
    options.running_executable = "C:\\Downloads\\OrvoInstaller.exe";
    ASSERT_EQ(Deploy(step, options), (Posted{0, 0}));
    ASSERT_EQ(TestValue(id), "1");
  }

  static std::string Folder(const std::string& name) { return std::string(kSuite) + "\\" + name; }
  bool Exists(const std::string& windows_path) const { return stdfs::exists(Linux(windows_path)); }

  // Runs the removal worker; its one result.
  static Posted Uninstall(const std::string& id) {
    std::vector<Posted> posts;
    plan::PlanStep step(plan::StepType::Uninstall);
    step.install_data.uninstallId = id;
    EXPECT_EQ(UninstallThreadProc(step, [&](std::uintptr_t s, std::intptr_t c) { posts.push_back({s, c}); }), 0);
    EXPECT_EQ(posts.size(), 1u);
    return posts.empty() ? Posted{99, 99} : posts[0];
  }
};

TEST_F(ProductRemovalTest, RecordsGoFirstThenScriptsThenTheFolderTheCopyAndTheEmptyParents) {
  root_.WriteFile("C:\\Downloads\\OrvoInstaller.exe", "installer");
  Install("Orvo Photo", "Orvo Photo");
  Install("Orvo Video", "Orvo Video");
  ASSERT_TRUE(Exists(InstallerCopyPath()));

  // What the batch script sees when it starts: the records are gone, the folder is still there.
  auto launches = test::RecordingLauncher::Install();
  std::vector<std::string> seen;
  launches->answer = [&](const platform::SpawnRequest& request) -> long long {
    seen.push_back(request.command_line);
    seen.push_back(sys::GetInstallLocation("Orvo Photo").empty() ? "entry gone" : "entry there");
    seen.push_back(sys::FindProductByLocation(Folder("Orvo Photo")).empty() ? "index gone" : "index there");
    seen.push_back(Exists(Folder("Orvo Photo\\app.exe")) ? "folder there" : "folder gone");
    seen.push_back(TestValue("Orvo Photo") ? "script not yet run" : "script ran");
    return 0;
  };
  EXPECT_EQ(Uninstall("Orvo Photo"), (Posted{0, 0}));
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_THAT(seen[0], ::testing::HasSubstr(Folder("Orvo Photo\\orvopack.bat") + "\"  uninstall\""));
  EXPECT_THAT(std::vector<std::string>(seen.begin() + 1, seen.end()),
              ElementsAre("entry gone", "index gone", "folder there", "script not yet run"));
  EXPECT_FALSE(TestValue("Orvo Photo")) << "its package script ran in uninstall mode";
  EXPECT_FALSE(Exists(Folder("Orvo Photo")));
  EXPECT_FALSE(EntryValue("Orvo Photo", "DisplayName"));
  // Another product is left: the copy and the shared parents stay.
  EXPECT_TRUE(Exists(InstallerCopyPath()));
  EXPECT_TRUE(Exists(Folder("Orvo Video\\app.exe")));
  EXPECT_EQ(TestValue("Orvo Video"), "1");

  // The last product takes the installer copy's folder and the empty "Orvo" folders with it.
  EXPECT_EQ(Uninstall("Orvo Video"), (Posted{0, 0}));
  EXPECT_FALSE(Exists(sys::InstallerProgramFolder()));
  EXPECT_FALSE(Exists(kOrvo));
  EXPECT_TRUE(Exists("C:\\Program Files (x86)"));
  EXPECT_THAT(sys::ListInstalledProducts(), IsEmpty());
}

TEST_F(ProductRemovalTest, WhatIsNotThereIsReportedOrPassedOver) {
  // No uninstall entry: -1, nothing touched.
  root_.WriteFile(Folder("Orvo Photo\\app.exe"), "app");
  EXPECT_EQ(Uninstall("Orvo Photo"), (Posted{0, -1}));
  EXPECT_TRUE(Exists(Folder("Orvo Photo\\app.exe")));
  // Ids that name the list of programs itself are refused, and the list stays.
  const std::string key = sys::UninstallKeyPath("Orvo Photo");
  EXPECT_EQ(platform::Reg().CreateKey(platform::Hive::kLocalMachine, key), platform::error::kSuccess);
  for (const char* id : {"", "\\", "\\\\"}) EXPECT_EQ(Uninstall(id), (Posted{0, -1})) << id;
  EXPECT_EQ(platform::Reg().OpenKey(platform::Hive::kLocalMachine, key), 0u);
  // An entry without "InstallLocation": the entry goes, no script runs, no folder is deleted.
  auto launches = test::RecordingLauncher::Install();
  EXPECT_EQ(Uninstall("Orvo Photo"), (Posted{0, 0}));
  EXPECT_NE(platform::Reg().OpenKey(platform::Hive::kLocalMachine, key), 0u);
  EXPECT_THAT(launches->requests, IsEmpty());
  EXPECT_TRUE(Exists(Folder("Orvo Photo\\app.exe")));
}

TEST_F(ProductRemovalTest, AFolderThatIsNotTheProductsOwnIsKeptWithTheScriptsBelowIt) {
  Install("Orvo Video", "Orvo Video");
  // Broken registrations: one product "lives" in the suite's folder, another in the Windows folder.
  for (const auto& [id, location] : std::vector<std::pair<std::string, std::string>>{
           {"Broken", kSuite}, {"System", "C:\\Windows"}}) {
    const std::string key = sys::UninstallKeyPath(id);
    EXPECT_EQ(platform::Reg().CreateKey(platform::Hive::kLocalMachine, key), platform::error::kSuccess);
    EXPECT_EQ(platform::Reg().SetString(platform::Hive::kLocalMachine, key, "InstallLocation", location),
              platform::error::kSuccess);
    root_.WriteFile(location + "\\keep.txt", "keep");
    auto launches = test::RecordingLauncher::Install();
    EXPECT_EQ(Uninstall(id), (Posted{0, 0})) << id;
    EXPECT_THAT(launches->requests, IsEmpty()) << "no other product's script ran";
    EXPECT_TRUE(Exists(location + "\\keep.txt"));
    EXPECT_TRUE(log_.Contains(log::Level::kError, "product folder kept, it is not the product's own: " + location));
  }
  EXPECT_EQ(TestValue("Orvo Video"), "1");
  EXPECT_TRUE(Exists(Folder("Orvo Video\\app.exe")));
}

TEST(RemoveEmptyParentsTest, RemovesUpToThreeEmptyFoldersNamedLikeTheSuite) {
  test::TestRoot root;
  const std::string orvo = "C:\\Program Files (x86)\\Orvo";
  struct Case {
    std::vector<std::string> folders;  // created, all empty unless a file is named
    std::string start;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {{orvo + "\\Suite"}, orvo + "\\Suite\\Orvo Photo", {}},
      {{orvo + "\\Suite\\Orvo Video\\x.txt"}, orvo + "\\Suite\\Orvo Photo", {orvo + "\\Suite"}},
      {{orvo + "\\a\\b\\c"}, orvo + "\\a\\b\\c", {orvo}},
      {{"C:\\Games\\Photo"}, "C:\\Games\\Photo", {"C:\\Games\\Photo"}},
  };
  for (const Case& c : cases) {
    stdfs::remove_all(root.Linux(orvo));
    for (const std::string& folder : c.folders) {
      if (folder.ends_with(".txt")) {
        root.WriteFile(folder, "x");
      } else {
        stdfs::create_directories(root.Linux(folder));
      }
    }
    RemoveEmptyParents(c.start);
    for (const std::string& folder : c.left) EXPECT_TRUE(stdfs::exists(root.Linux(folder))) << c.start << ": " << folder;
    if (c.left.empty()) {
      EXPECT_FALSE(stdfs::exists(root.Linux(orvo))) << c.start;
    }
  }
  EXPECT_TRUE(stdfs::exists(root.Linux("C:\\Program Files (x86)")));
}

}  // namespace
}  // namespace orvo::deploy
