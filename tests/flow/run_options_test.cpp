/*
 * Checks how InstallerIdTraits reads flags from parts of an installer id in any letter case, how
 * ConfigurationId shortens an id, and when OffersDesktopShortcutBox allows the desktop shortcut
 * box.
 */
#include "flow/run_options.h"

#include <gtest/gtest.h>

namespace orvo::flow {
namespace {

TEST(InstallerIdTraits, SubstringTestsWithoutRegardToCase) {
  const InstallerIdTraits settings("ORVO365_abc");
  EXPECT_TRUE(settings.installationSettingsOffered);
  EXPECT_FALSE(settings.managedDeployment);
  EXPECT_TRUE(InstallerIdTraits("x_orvo20").installationSettingsOffered);
  EXPECT_TRUE(InstallerIdTraits("DidiReza1").hubOnly);
  EXPECT_TRUE(InstallerIdTraits("vuriviRAV").benchmark);
  EXPECT_TRUE(InstallerIdTraits("abcVL9").managedDeployment);
  // An id is cut before its first underscore, so orvo365_de_x gives orvo365; an id with no
  // underscore comes back whole.
  EXPECT_EQ(ConfigurationId("orvo365_de_x"), "orvo365");
  EXPECT_EQ(ConfigurationId("uqe9137"), "uqe9137");
}

TEST(InstallerIdTraits, DesktopShortcutBoxOnlyForInteractiveInstalls) {
  RunOptions options;
  EXPECT_TRUE(OffersDesktopShortcutBox(options));
  options.installId = "didireza";
  EXPECT_FALSE(OffersDesktopShortcutBox(options));
  options = RunOptions{};
  options.uninstall = true;
  EXPECT_FALSE(OffersDesktopShortcutBox(options));
}

}  // namespace
}  // namespace orvo::flow
