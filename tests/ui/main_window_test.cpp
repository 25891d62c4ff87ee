// The main window on Qt's offscreen platform: its pages as the page operations show them, and the real
// window driven by the install controller (a controller harness whose view calls reach the window, and whose
// window's clicks reach the controller as commands).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBrowser>

#include <future>
#include <set>

#include "flow/controller_ids.h"
#include "flow/page_texts.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "strings/string_cache.h"
#include "system/file_helpers.h"
#include "ui/custom_image_check.h"
#include "ui/custom_main_button.h"
#include "ui/custom_progress_bar.h"
#include "ui/link_label.h"
#include "ui/main_window_view.h"
#include "ui/resource_images.h"
#include "ui/widget_harness.h"
#include "ui/window_run.h"

namespace orvo::ui {
namespace {

namespace control = flow::control;
namespace page = flow::page;

// Every control a page may show.
const int kControls[] = {
    control::kInstallNow,     control::kCompletionButton,   control::kCustomize,       control::kLicenceArea,
    control::kLicenceLabel,   control::kLicenceBox,         part::kLicenceView,        control::kTitle,
    control::kDescription,    control::kProgressBar,        control::kStatusLine,      control::kPercentLabel,
    control::kCloseCountdownLabel, part::kCompletionLink,   control::kBottomLine,      control::kInstallToLabel,
    control::kFolderPath,     control::kBrowseFolder,       control::kFreeSpaceLabel,  control::kStatisticsBox,
    control::kStatisticsInfo, control::kAssociationBox,     control::kDesktopShortcutBox,
    control::kInstallationSettings, control::kSettingsHint, control::kLanguage,
};

const std::set<int> kWelcomeControls = {control::kInstallNow, control::kCustomize, control::kLicenceArea,
                                        control::kLicenceLabel, control::kLicenceBox, part::kLicenceView};
const std::set<int> kSettingsAreaControls = {control::kInstallToLabel, control::kFolderPath,
                                             control::kBrowseFolder,   control::kFreeSpaceLabel,
                                             control::kStatisticsBox,  control::kStatisticsInfo,
                                             control::kAssociationBox};

std::set<int> Shown(const MainWindowView& view) {
  std::set<int> shown;
  for (const int id : kControls) {
    if (view.Shows(id)) shown.insert(id);
  }
  return shown;
}

using test::SetupProduct;
using test::WindowRun;

TEST(MainWindowPageTest, EachPageShowsTheControlsOfItsTableAndHidesTheOthers) {
  strings::LoadStrings(strings::kLanguageEnglishUs);
  const struct {
    const char* name;
    int page;
    bool uninstall;
    std::set<int> shown;
  } cases[] = {
      {"welcome", page::kWelcome, false, kWelcomeControls},
      {"uninstall welcome", page::kUninstallWelcome, true,
       {control::kInstallNow, control::kCustomize, control::kLicenceArea, control::kLicenceLabel,
        control::kLicenceBox, control::kTitle, control::kDescription}},
      {"progress", page::kProgress, false,
       {control::kProgressBar, control::kStatusLine, control::kPercentLabel, control::kTitle,
        control::kDescription}},
      {"completion", page::kCompleted, false, {control::kCompletionButton, part::kCompletionLink, control::kBottomLine}},
      {"completion of a removal", page::kCompleted, true, {control::kCompletionButton, control::kCloseCountdownLabel}},
      {"failure and report result", page::kFailureOrReport, false,
       {control::kInstallNow, control::kTitle, control::kDescription}},
  };
  MainWindowView view;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.ShowPage(c.page, c.uninstall);
    EXPECT_EQ(view.Page(), c.page);
    EXPECT_EQ(Shown(view), c.shown);
    // The borderless window keeps its own close and minimise buttons on every page.
    EXPECT_TRUE(view.Shows(part::kCloseButton));
    EXPECT_TRUE(view.Shows(part::kMinimiseButton));
  }
  // The welcome pages' fixed texts, the uninstall page's own main button.
  view.ShowPage(page::kWelcome, false);
  EXPECT_EQ(view.Text(control::kInstallNow), "Install Now");
  EXPECT_EQ(view.Text(control::kLicenceBox), "I accept the terms in the license agreement *");
  view.ShowPage(page::kUninstallWelcome, true);
  EXPECT_EQ(view.Text(control::kInstallNow), "Uninstall Now");
  // The header: the uninstall image in a removal, the completion image on a completed install.
  EXPECT_EQ(view.HeaderImage(), kImageHeaderMaintenance);
  view.ShowPage(page::kCompleted, false);
  EXPECT_EQ(view.HeaderImage(), kImageCompletionHeader);
  view.ShowPage(page::kProgress, false);
  EXPECT_EQ(view.HeaderImage(), kImageHeader);
  // The progress page of the update check and of the installer's own download.
  view.SetSelfUpdateMode(true);
  EXPECT_EQ(view.HeaderImage(), kImageHeaderMaintenance);
  view.SetSelfUpdateMode(false);
  EXPECT_EQ(view.HeaderImage(), kImageHeader);
}

// The page renders check every text with this: a rich text that wraps past its label's height does not fit.
TEST(MainWindowPageTest, ALinkedTextTooLongForItsLabelDoesNotFit) {
  LinkLabel label;
  label.resize(300, 40);
  label.SetLinkedText("There was a problem installing Orvo Notes. <a>Check our online FAQs.</a>");
  EXPECT_TRUE(test::LabelTextFits(label));
  label.resize(120, 40);
  EXPECT_FALSE(test::LabelTextFits(label));
}

TEST(MainWindowPageTest, LeavingTheWelcomePageClosesTheSettingsArea) {
  MainWindowView view;
  view.ShowPage(page::kWelcome, false);
  view.ToggleSettings();
  ASSERT_TRUE(view.SettingsOpen());
  view.ShowPage(page::kProgress, false);
  EXPECT_FALSE(view.SettingsOpen());
  EXPECT_EQ(view.height(), layout::kHeight);
}

// An install as a person makes it: the licence box ticked, Install Now pressed, the progress page while the
// setup program runs, then the completed page.
TEST(MainWindowRunTest, AnInstallGoesFromTheWelcomePageThroughTheProgressPageToTheCompletedPage) {
  WindowRun run;
  run.h.options.product = SetupProduct(run, "Orvo Notes");
  std::promise<void> finish;
  run.h.workers->hold = finish.get_future().share();
  run.Start();
  ASSERT_TRUE(run.OnPage(page::kWelcome));
  EXPECT_EQ(Shown(run.view), kWelcomeControls);
  QWidget& install_now = *run.view.Control(control::kInstallNow);
  EXPECT_FALSE(install_now.isEnabled());

  test::Click(*run.view.Control(control::kLicenceBox));
  ASSERT_TRUE(run.h.PumpUntil([&] { return install_now.isEnabled(); }));
  EXPECT_TRUE(run.view.Checked(control::kLicenceBox));
  test::Click(install_now);
  ASSERT_TRUE(run.OnPage(page::kProgress));
  EXPECT_EQ(Shown(run.view), (std::set<int>{control::kProgressBar, control::kStatusLine, control::kPercentLabel,
                                            control::kTitle, control::kDescription}));
  EXPECT_EQ(run.view.Text(control::kTitle), "Welcome");
  EXPECT_EQ(run.view.Text(control::kDescription), strings::GetString(358));
  // An item list has no configuration and so no suite name: the installing texts name the package.
  // The update check writes its own status line first.
  ASSERT_TRUE(run.h.PumpUntil([&] { return run.view.Text(control::kStatusLine) == "(1/1) Installing Orvo Notes..."; }))
      << run.view.Text(control::kStatusLine);
  EXPECT_EQ(run.view.Text(control::kTitle), "Installing Orvo Notes");
  EXPECT_EQ(run.view.Text(control::kDescription),
            "Please wait while Orvo Installer is downloading and installing Orvo Notes, this may take several "
            "minutes.");

  finish.set_value();
  ASSERT_TRUE(run.OnPage(page::kCompleted));
  EXPECT_EQ(Shown(run.view), (std::set<int>{control::kCompletionButton, part::kCompletionLink, control::kBottomLine,
                                            control::kTitle, control::kDescription}));
  EXPECT_EQ(run.view.Text(control::kTitle), "Installation complete");
  EXPECT_EQ(run.view.Text(control::kCompletionButton), "Close");  // nothing to start
}

TEST(MainWindowRunTest, SetProgressShowsAtMostAHundredAndRepaintsOnlyANewValue) {
  WindowRun run;
  run.Start();
  run.h.Controller().SetProgress(120);
  const auto& bar = static_cast<const CCustomProgressBarCtrlT&>(*run.view.Control(control::kProgressBar));
  EXPECT_EQ(bar.value(), 100);
  EXPECT_EQ(run.view.Text(control::kPercentLabel), "100%");

  // The window's own guard, without the controller's in front of it.
  MainWindowView view;
  view.ShowPage(page::kProgress, false);
  view.show();
  QWidget& shown_bar = *view.Control(control::kProgressBar);
  int paints = 0;
  struct PaintCounter : QObject {
    int& count;
    explicit PaintCounter(int& c) : count(c) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count;
      return false;
    }
  } counter(paints);
  QApplication::processEvents();
  shown_bar.installEventFilter(&counter);
  view.SetProgress(0);
  QApplication::processEvents();
  EXPECT_EQ(paints, 0);
  view.SetProgress(57);
  QApplication::processEvents();
  EXPECT_GE(paints, 1);
  EXPECT_EQ(view.Text(control::kPercentLabel), "57%");
  view.SetProgress(-4);
  EXPECT_EQ(view.Text(control::kPercentLabel), "0%");
}

// The expander opens the settings area, the window grows by it and the free space of the install folder's
// drive is written; a second click closes it again.
TEST(MainWindowRunTest, TheCustomizeButtonGrowsTheWindowByTheSettingsAreaAndShrinksItAgain) {
  WindowRun run;
  run.Start();
  ASSERT_TRUE(run.OnPage(page::kWelcome));
  EXPECT_EQ(run.view.height(), layout::kHeight);

  test::Click(*run.view.Control(control::kCustomize));
  ASSERT_TRUE(run.h.PumpUntil([&] { return run.view.SettingsOpen(); }));
  EXPECT_EQ(run.view.height(), layout::kHeight + layout::kSettingsHeight);
  std::set<int> expected = kWelcomeControls;
  expected.insert(kSettingsAreaControls.begin(), kSettingsAreaControls.end());
  if (flow::OffersDesktopShortcutBox(run.h.options)) expected.insert(control::kDesktopShortcutBox);
  EXPECT_EQ(Shown(run.view), expected);
  std::uint64_t free_gib = 0, total_gib = 0;
  sys::FreeDiskSpace(run.h.Controller().InstallFolder(), free_gib, total_gib);
  EXPECT_EQ(run.view.Text(control::kFreeSpaceLabel),
            std::to_string(free_gib) + " GB free of " + std::to_string(total_gib) + " GB");
  EXPECT_EQ(run.view.Text(control::kFolderPath), run.h.Controller().InstallFolder());

  test::Click(*run.view.Control(control::kCustomize));
  ASSERT_TRUE(run.h.PumpUntil([&] { return !run.view.SettingsOpen(); }));
  EXPECT_EQ(run.view.height(), layout::kHeight);
  EXPECT_EQ(Shown(run.view), kWelcomeControls);
}

// Timer 6 is ticked by the test, one tick for each second: the text reads 30 first and the run ends on the
// tick after 0.
TEST(MainWindowRunTest, TheCloseCountdownReadsThirtyFirstAndTheWindowClosesOneTickAfterZero) {
  WindowRun run;
  run.h.options.uninstall = true;
  run.h.options.product = "Orvo Video";
  run.Start();
  test::Click(*run.view.Control(control::kInstallNow));
  ASSERT_TRUE(run.OnPage(page::kCompleted));
  EXPECT_TRUE(run.view.Shows(control::kCloseCountdownLabel));
  EXPECT_EQ(run.view.Text(control::kCloseCountdownLabel), "The window will close automatically after 30 seconds.");
  ASSERT_TRUE(run.h.loop.KillTimer(run.h.Window(), flow::timer::kCloseCountdown));  // the page armed it
  for (int left = 29; left >= 0; --left) {
    run.h.loop.Post(run.h.Window(), platform::kWmTimer, flow::timer::kCloseCountdown);
    const std::string text = "after " + std::to_string(left) + " seconds.";
    ASSERT_TRUE(run.h.PumpUntil([&] { return run.view.Text(control::kCloseCountdownLabel).find(text) != std::string::npos; }))
        << left;
  }
  EXPECT_TRUE(run.h.loop.IsWindow(run.h.Window()));
  run.h.loop.Post(run.h.Window(), platform::kWmTimer, flow::timer::kCloseCountdown);
  EXPECT_EQ(run.h.RunToEnd(), 0);
}

TEST(MainWindowRunTest, TheFailurePagesLinkGoesToTheSupportSitesSolutions) {
  WindowRun run;  // no configuration is served for the installer id: the run ends on the failure page
  run.Start();
  test::Click(*run.view.Control(control::kLicenceBox));
  ASSERT_TRUE(run.h.PumpUntil([&] { return run.view.Control(control::kInstallNow)->isEnabled(); }));
  test::Click(*run.view.Control(control::kInstallNow));
  ASSERT_TRUE(run.OnPage(page::kFailureOrReport));
  EXPECT_EQ(run.view.Text(control::kInstallNow), "Send report");
  const std::string message = run.view.Text(control::kDescription);
  // No configuration, so no suite name: the text names the installer.
  EXPECT_EQ(message, "There was a problem installing Orvo Installer. <a href=\"" + flow::SupportSolutionsPage() +
                         "\">Check our online FAQs.</a>");
  auto& label = static_cast<QLabel&>(*run.view.Control(control::kDescription));
  emit label.linkActivated(QString::fromStdString(flow::SupportSolutionsPage()));
  EXPECT_EQ(run.opened, std::vector<std::string>{flow::SupportSolutionsPage()});
}

// The window's close (Alt+F4) and Escape are the controller's to decide: on the welcome page it asks first.
TEST(MainWindowRunTest, ClosingTheWindowAsksTheControllerWhichAsksTheUser) {
  WindowRun run;
  run.Start();
  ASSERT_TRUE(run.OnPage(page::kWelcome));
  EXPECT_FALSE(run.view.close());
  ASSERT_TRUE(run.h.PumpUntil([&] { return run.h.dialogs.confirms.size() == 1; }));
  EXPECT_EQ(run.h.dialogs.confirms[0], "Are you sure you want to cancel the installation?");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&run.view, &escape);
  ASSERT_TRUE(run.h.PumpUntil([&] { return run.h.dialogs.confirms.size() == 2; }));
  EXPECT_TRUE(run.view.isVisible());  // Cancel: the run goes on

  run.h.dialogs.confirmAnswer = flow::kAnswerRetry;  // OK
  test::Click(*run.view.Control(part::kCloseButton));
  EXPECT_EQ(run.h.RunToEnd(), 0);
}

// The language list is shown when the shared settings ask for it; choosing German rewrites the page, the
// list's own names and the licence, and Install Now still waits for the licence box. Danish and Turkish show
// the English licence.
TEST(MainWindowRunTest, ALanguageChangeRewritesTheTextsAndTheLicence) {
  WindowRun run;
  ASSERT_EQ(platform::Reg().CreateKey(platform::Hive::kCurrentUser, "Software\\Orvo\\Shared"), 0u);
  ASSERT_EQ(platform::Reg().SetDword(platform::Hive::kCurrentUser, "Software\\Orvo\\Shared", "SelectLanguage", 1), 0u);
  run.Start();
  ASSERT_TRUE(run.OnPage(page::kWelcome));
  ASSERT_TRUE(run.view.Shows(control::kLanguage));
  auto& list = static_cast<QComboBox&>(*run.view.Control(control::kLanguage));
  EXPECT_EQ(list.currentIndex(), 5);  // the profile's English
  EXPECT_EQ(list.itemText(8).toStdString(), "Deutsch");
  EXPECT_EQ(run.view.LicenceLanguage(), 1033);

  list.setCurrentIndex(8);
  emit list.activated(8);  // as the user's choice reaches the window
  ASSERT_TRUE(run.h.PumpUntil([&] { return run.view.Text(control::kInstallNow) == "Jetzt installieren"; }));
  EXPECT_EQ(strings::CurrentStringsLanguage(), 1031);
  EXPECT_EQ(run.view.Text(control::kLicenceBox), "Ich akzeptiere die Bedingungen des Lizenzvertrags *");
  EXPECT_EQ(run.view.Text(control::kCustomize), "Anpassen");
  EXPECT_EQ(list.itemText(5).toStdString(), "Englisch (USA)");
  EXPECT_EQ(list.currentIndex(), 8);
  EXPECT_EQ(run.view.LicenceLanguage(), 1031);
  const auto& licence = static_cast<const QTextBrowser&>(*run.view.Control(part::kLicenceView));
  EXPECT_TRUE(licence.toPlainText().startsWith("Endbenutzer-Lizenzvertrag"));
  EXPECT_FALSE(run.view.Control(control::kInstallNow)->isEnabled());  // the licence box is not ticked

  test::Click(*run.view.Control(control::kLicenceBox));
  ASSERT_TRUE(run.h.PumpUntil([&] { return run.view.Control(control::kInstallNow)->isEnabled(); }));
  list.setCurrentIndex(12);
  emit list.activated(12);
  ASSERT_TRUE(run.h.PumpUntil([&] { return run.view.LicenceLanguage() == 1041; }));
  EXPECT_EQ(run.view.Text(control::kInstallNow), "今すぐインストール");
  EXPECT_TRUE(run.view.Control(control::kInstallNow)->isEnabled());

  // Danish and Turkish have no licence of their own: the English one, under the language's own texts.
  for (const auto& [position, language] : {std::pair{3, 1030}, std::pair{22, 1055}}) {
    list.setCurrentIndex(position);
    emit list.activated(position);
    ASSERT_TRUE(run.h.PumpUntil([&, language = language] { return run.view.LicenceLanguage() == language; }));
    EXPECT_TRUE(licence.toPlainText().startsWith("Orvo End-User License Agreement")) << language;
    EXPECT_NE(run.view.Text(control::kInstallNow), "Install Now") << language;
  }
  strings::LoadStrings(strings::kLanguageEnglishUs);
}

TEST(MainWindowPageTest, APressOnTheBackgroundDragsTheBorderlessWindow) {
  MainWindowView view;
  view.ShowPage(page::kWelcome, false);
  view.show();
  view.move(100, 100);
  const QPoint start = view.pos();
  test::MousePress(view, {300, 100});
  test::MouseMove(view, {340, 130}, Qt::LeftButton);
  EXPECT_EQ(view.pos(), start + QPoint(40, 30));
  test::MouseRelease(view, {340, 130});
  test::MouseMove(view, {400, 200});
  EXPECT_EQ(view.pos(), start + QPoint(40, 30));  // released: the window stays
}

}  // namespace
}  // namespace orvo::ui
