/*
 * Tests two start-up decisions: whether the shared common component may be uninstalled, and that
 * every refused start returns 0. StartupTest writes products into the registry of the TestRoot
 * platform. Register adds a value to the product list and creates the product's uninstall key,
 * with a DisplayName only when asked.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "flow/working_folders.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace orvo::app {
namespace {

using platform::Hive;

// The product list maps value names to ids, and kUninstall plus an id is that product's uninstall
// key.
constexpr const char* kList = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\orvopack\\0";
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class StartupTest : public ::testing::Test {
 protected:
  platform::Registry& Reg() { return *root_.Platform().registry; }
  // Every registry call must return 0. The DisplayName is set to the id itself.
  void Register(const std::string& value_name, const std::string& id, bool with_display_name) {
    ASSERT_EQ(Reg().CreateKey(Hive::kLocalMachine, kList), 0u);
    ASSERT_EQ(Reg().SetString(Hive::kLocalMachine, kList, value_name, id), 0u);
    ASSERT_EQ(Reg().CreateKey(Hive::kLocalMachine, kUninstall + id), 0u);
    if (with_display_name) {
      ASSERT_EQ(Reg().SetString(Hive::kLocalMachine, kUninstall + id, "DisplayName", id), 0u);
    }
  }
  test::TestRoot root_;
};

// Only another product whose uninstall entry has a name keeps the component. The steps add, in
// turn, no list, the component alone, an unnamed product and a named one.
TEST_F(StartupTest, CommonComponentIsNeededOnlyByAnotherRegisteredProduct) {
  EXPECT_FALSE(CommonComponentStillNeeded());  // no product list at all
  Register("0", "Orvo Common", true);
  EXPECT_FALSE(CommonComponentStillNeeded());  // only itself
  Register("1", "Orvo Photo", false);
  EXPECT_FALSE(CommonComponentStillNeeded());  // its uninstall entry has no name
  Register("2", "Orvo Video", true);
  EXPECT_TRUE(CommonComponentStillNeeded());
}

// Counts message boxes instead of showing them.
class RecordingMessageBoxes : public platform::MessageBoxes {
 public:
  // Answers OK so that the code goes on as if the user confirmed. The texts and captions are kept
  // for the checks.
  int MessageBox(std::string_view text, std::string_view caption, std::uint32_t) override {
    texts.emplace_back(text);
    captions.emplace_back(caption);
    return platform::kIdOk;
  }
  std::vector<std::string> texts, captions;
};

// Three refusals, all returning 0: uninstall with no product named, uninstall of the common
// component while a named product still needs it (exactly one message box), and a daemon whose
// host window does not exist (no message box).
TEST_F(StartupTest, RefusalsEndWithZero) {
  auto* ui = new RecordingMessageBoxes;
  root_.Platform().message_boxes.reset(ui);
  flow::RunOptions uninstall_nothing;
  uninstall_nothing.uninstall = true;
  EXPECT_EQ(RunInstaller(uninstall_nothing), 0);

  Register("0", "Orvo Common", true);
  Register("1", "Orvo Video", true);
  flow::RunOptions common = uninstall_nothing;
  common.product = "Orvo Common";
  EXPECT_EQ(RunInstaller(common), 0);
  ASSERT_EQ(ui->texts.size(), 1u);
  EXPECT_EQ(ui->texts[0],
            "Couldn't uninstall Orvo Start. You still have Orvo applications installed on your computer that "
            "require it.");
  EXPECT_EQ(ui->captions[0], "Orvo Installer");

  flow::RunOptions gone_host;
  gone_host.daemon = gone_host.silent = true;
  gone_host.hostWindow = 123456789;
  EXPECT_EQ(RunInstaller(gone_host), 0);
  EXPECT_EQ(ui->texts.size(), 1u);  // no message for a host that is gone
}

TEST_F(StartupTest, APlantedWorkingFolderIsRefused) {
  const std::string temp = root_.Platform().drive.KnownFolderPath(platform::KnownFolder::kTemp);
  std::filesystem::create_directories(root_.Root() / "planted");
  // The working folder under the temp folder is made a link to a folder elsewhere, which
  // PrepareWorkingFolders must refuse and log as an error.
  std::filesystem::create_directory_symlink(root_.Root() / "planted", root_.Linux(temp) / "OrvoInstaller");
  flow::RunOptions options;
  options.silent = true;  // no display needed: the refusal is the working folder's alone
  flow::WorkingFolders folders;
  log::ScopedCapture capture;
  EXPECT_FALSE(flow::PrepareWorkingFolders(options, folders));
  ASSERT_FALSE(capture.Entries().empty());
  EXPECT_EQ(capture.Entries().back().level, log::Level::kError);
  // A refused start ends with 0, like the other refusals.
  EXPECT_EQ(RunInstaller(options), 0);
}

}  // namespace
}  // namespace orvo::app
