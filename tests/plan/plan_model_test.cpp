/*
 * Checks the plan's log dump and the install selection made from a plan. PlanDumpLines gives each
 * step a "current step" header line, and package download and install steps also get one block
 * line with their fields. DumpPlan sends those lines to the log at debug level. SetPlanCopy keeps
 * the whole plan and picks the display names offered for choice. SetDeselectedNames then turns the
 * chosen names into uninstall ids.
 */
#include "plan/plan_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plan/install_selection.h"
#include "support/log_capture.h"

namespace orvo::plan {
namespace {

using ::testing::ElementsAre;

// Prerequisite steps get a header but no data block, so the URL set on the download step never
// appears. The header prints type 8 for PrerequisiteDownload and 12 for PrerequisiteInstall.
TEST(PlanDumpTest, PrerequisiteStepDumpsOnlyItsStepLine) {
  PlanStep download(StepType::PrerequisiteDownload);
  download.download_data.URL = "http://x/vc_redist.x86.exe";
  PlanStep install(StepType::PrerequisiteInstall);
  install.id = "vc";
  install.install_data.Name = "vc_redist.x86.exe";
  EXPECT_THAT(PlanDumpLines({download, install}),
              ElementsAre("current step:0 id: type:8 ", "current step:1 id:vc type:12 "));
}

// The expected strings fix the block layout byte for byte: a trailing space after each header, two
// spaces after the UpdateType and InstallType values, embedded newlines, and empty ReleaseNotes
// and Upgrade_code fields. ZipPackage prints as InstallType 3.
TEST(PlanDumpTest, PackageStepsDumpTheirBlocksExactly) {
  PlanStep download(StepType::PackageDownload);
  download.id = "7";
  download.download_data.UpdateType = "setup";
  download.download_data.URL = "https://cdn/app.zip";
  download.download_data.DisplayName = "Orvo App";
  download.download_data.ByteSize = 1234;
  download.download_data.Name = "app.zip";
  PlanStep install(StepType::PackageInstall);
  install.id = "7";
  InstallData& i = install.install_data;
  i.UpdateType = "setup";
  i.InstallType = InstallKind::ZipPackage;
  i.Name = "app.zip";
  i.FilePath = "C:\\work\\app.zip";
  i.DisplayName = "Orvo App";
  i.CommandLineParameter = "-q";
  i.InstallFolder = "Orvo\\App";
  i.checkVersionFile = "app.exe";
  i.uninstallId = "OrvoApp";
  i.version = "1.2.3.4";
  i.preexecfile = "pre.exe";
  // The Finish step prints only its header, with type 14.
  EXPECT_THAT(
      PlanDumpLines({download, install, PlanStep(StepType::Finish)}),
      ElementsAre("current step:0 id:7 type:9 ",
                  "----------------download_data-----------------\n UpdateType:setup  ReleaseNotes: "
                  "URL:https://cdn/app.zip DisplayName:Orvo App ByteSize:1234 Name:app.zip",
                  "current step:1 id:7 type:13 ",
                  "----------------install_data-----------------\n UpdateType:setup  InstallType:3  Name:app.zip "
                  "FilePath:C:\\work\\app.zip DisplayName:Orvo App Upgrade_code: \n CommandLineParameter:-q "
                  "InstallFolder:Orvo\\App checkVersionFile:app.exe \n uninstallId:OrvoApp version:1.2.3.4 "
                  "preexecfile:pre.exe",
                  "current step:2 id: type:14 "));
}

// ScopedCapture collects log entries while it lives, so the check sees what DumpPlan logged inside
// this test.
TEST(PlanDumpTest, DumpWritesEachLineAtDebugLevel) {
  log::ScopedCapture capture;
  DumpPlan({PlanStep(StepType::Finish)});
  EXPECT_TRUE(capture.Contains(log::Level::kDebug, "current step:0 id: type:14 "));
}

// Builds a PackageInstall step that carries only the fields SetPlanCopy and SetDeselectedNames
// read.
PlanStep Product(const std::string& name, const std::string& uninstall_id, bool top_level,
                 bool prerequisite = false) {
  PlanStep step(StepType::PackageInstall);
  step.install_data.DisplayName = name;
  step.install_data.uninstallId = uninstall_id;
  step.install_data.TopLevel = top_level;
  step.install_data.IsPrerequisite = prerequisite;
  return step;
}

// Five of the seven steps are kept out of ContentNames: the non-top-level codecs, the common
// files, the content pack, the prerequisite runtime and the nameless step. The two names left keep
// their plan order.
TEST(InstallSelectionTest, OffersTopLevelProductsOnlyInPlanOrder) {
  InstallSelection selection;
  const Plan plan = {Product("Orvo Video", "Video", true),
                     Product("Video Codecs", "Video", false),
                     Product("Orvo Common Files", kCommonUninstallId, true),
                     Product("Orvo Basic Content Pack", "Content", true),
                     Product("Runtime", "Runtime", true, true),
                     Product("", "Nameless", true),
                     Product("Orvo Audio", "Audio", true)};
  SetPlanCopy(selection, plan);
  EXPECT_THAT(selection.ContentNames, ElementsAre("Orvo Video", "Orvo Audio"));
  // PlanCopy keeps every step, including the ones that are not offered.
  EXPECT_EQ(selection.PlanCopy.size(), plan.size());
}

TEST(InstallSelectionTest, DeselectedNamesCollectTheUninstallIdsOfTheirSteps) {
  InstallSelection selection;
  SetPlanCopy(selection, {Product("Orvo Video", "Video", true), Product("Orvo Video", "VideoExtra", false),
                          Product("Orvo Audio", "Audio", true)});
  // Deselecting a name gathers the uninstall id of every step with that display name, top-level or
  // not, in plan order.
  SetDeselectedNames(selection, {"Orvo Video"});
  EXPECT_THAT(selection.DeselectedUninstallIds, ElementsAre("Video", "VideoExtra"));
}

TEST(InstallSelectionTest, ExcludedNamesAreNormalised) {
  // In these two cases the name is lower-cased and gets the prefix orvo unless it already starts
  // with it; the extension stays.
  EXPECT_EQ(NormaliseAppName("Foo"), "orvofoo");
  EXPECT_EQ(NormaliseAppName("OrvoBar.zip"), "orvobar.zip");
}

}  // namespace
}  // namespace orvo::plan
