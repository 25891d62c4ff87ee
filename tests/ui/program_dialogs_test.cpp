// The application check, the program information with its privacy address, and the start-up splash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTimer>

#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "ui/learn_more_dialog.h"
#include "ui/locale_names.h"
#include "ui/process_check_dialog.h"
#include "strings/string_cache.h"
#include "ui/welcome_splash.h"
#include "ui/widget_harness.h"

namespace orvo::ui {
namespace {

using ::testing::ElementsAre;

class ProgramDialogsTest : public ::testing::Test {
 protected:
  // Every test in this fixture loads US English first, so the English texts it expects hold
  // whatever language an earlier test left loaded.
  void SetUp() override { strings::LoadStrings(strings::kLanguageEnglishUs); }
};

// ---------------------------------------------------------------------------------------------------------
// The application check

std::vector<std::string> ListTexts(QListWidget& list) {
  std::vector<std::string> texts;
  for (int row = 0; row < list.count(); ++row) {
    // Each row carries its own index as user data, checked for every list read here; the duplicate
    // "Showcase.exe" entries are therefore two rows that can be told apart.
    EXPECT_EQ(list.item(row)->data(Qt::UserRole).toULongLong(), static_cast<qulonglong>(row));
    texts.push_back(list.item(row)->text().toStdString());
  }
  return texts;
}

// The dialog opens with the automatic option checked, yet AutomaticClose() reports false until OK
// ends it with kIdOk. Duplicate names are listed as given, and the 8-point heading must fit its
// label.
TEST_F(ProgramDialogsTest, TheApplicationCheckShowsItsTextsAndTheListWithAutomaticClosingSelected) {
  CProcessCheckDlg dialog(nullptr);
  dialog.Fill({"Showcase.exe", "Showcase.exe", "Savebox.exe"});
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Orvo Installer");
  EXPECT_EQ(dialog.Heading().text(),
            "The following applications need to be closed before continuing the installation:");
  EXPECT_EQ(dialog.AutomaticRadio().text(), "Automatically close applications.");
  EXPECT_EQ(dialog.ManualRadio().text(), "I already closed these applications manually.");
  EXPECT_EQ(dialog.OkButton().text(), "OK");
  EXPECT_EQ(dialog.CancelButton().text(), "Cancel");
  EXPECT_TRUE(dialog.AutomaticRadio().isChecked());
  EXPECT_FALSE(dialog.AutomaticClose());
  EXPECT_EQ(dialog.Heading().font().pointSizeF(), 8);
  EXPECT_THAT(ListTexts(dialog.List()), ElementsAre("Showcase.exe", "Showcase.exe", "Savebox.exe"));
  EXPECT_TRUE(test::LabelTextFits(dialog.Heading()));

  test::Click(dialog.OkButton());
  EXPECT_EQ(dialog.result(), kIdOk);
  EXPECT_TRUE(dialog.AutomaticClose());
}

// Each question runs while the prompt waits for its answer; the test answers from inside it.
sys::CloseChoice AskAndAnswer(QtCloseApplicationsPrompt& prompt, const std::vector<std::string>& names,
                              std::function<void(CProcessCheckDlg&)> answer) {
  // The zero-delay timer runs the answer once Ask's wait has started, so the test acts on the open
  // dialog. The by-reference captures stay valid because this function does not return before Ask
  // does.
  QTimer::singleShot(0, [&] { answer(*prompt.Dialog()); });
  return prompt.Ask(names);
}

// A manual answer returns kClosedManually but leaves the same dialog visible. The next Ask refills
// it with only the new list. Close then ends it with kIdOk and clears Dialog() to nullptr.
TEST_F(ProgramDialogsTest, ManualClosingKeepsThePromptUpWithTheNewListUntilItCloses) {
  QtCloseApplicationsPrompt prompt;
  CProcessCheckDlg* first = nullptr;
  EXPECT_EQ(AskAndAnswer(prompt, {"Showcase.exe", "Savebox.exe"},
                         [&](CProcessCheckDlg& dialog) {
                           first = &dialog;
                           dialog.ManualRadio().click();
                           test::Click(dialog.OkButton());
                         }),
            sys::CloseChoice::kClosedManually);
  ASSERT_NE(prompt.Dialog(), nullptr);
  EXPECT_TRUE(prompt.Dialog()->isVisible());
  EXPECT_EQ(AskAndAnswer(prompt, {"Savebox.exe"},
                         [&](CProcessCheckDlg& dialog) {
                           EXPECT_EQ(&dialog, first) << "the same dialog stays up";
                           EXPECT_THAT(ListTexts(dialog.List()), ElementsAre("Savebox.exe"));
                           test::Click(dialog.OkButton());
                         }),
            sys::CloseChoice::kClosedManually);
  CProcessCheckDlg* dialog = prompt.Dialog();
  int ended = -1;
  // Connected before Close, so the result that Close ends the dialog with is recorded.
  QObject::connect(dialog, &QDialog::finished, [&](int result) { ended = result; });
  prompt.Close();  // nothing runs any more
  EXPECT_EQ(ended, kIdOk);
  EXPECT_EQ(prompt.Dialog(), nullptr);
}

// Three ways of ending map to two answers. OK with the default automatic option gives
// kCloseAutomatically. Cancel and closing the window both give kCancel. Each case uses a fresh
// prompt and closes it, so no dialog carries over.
TEST_F(ProgramDialogsTest, ThePromptAnswersAutomaticOrCancelAsTheDialogEnds) {
  struct Case {
    std::function<void(CProcessCheckDlg&)> answer;
    sys::CloseChoice choice;
  };
  const Case cases[] = {
      {[](CProcessCheckDlg& d) { test::Click(d.OkButton()); }, sys::CloseChoice::kCloseAutomatically},
      {[](CProcessCheckDlg& d) { test::Click(d.CancelButton()); }, sys::CloseChoice::kCancel},
      {[](CProcessCheckDlg& d) { d.close(); }, sys::CloseChoice::kCancel},
  };
  for (const Case& c : cases) {
    QtCloseApplicationsPrompt prompt;
    EXPECT_EQ(AskAndAnswer(prompt, {"Showcase.exe"}, c.answer), c.choice);
    prompt.Close();
  }
}

// ---------------------------------------------------------------------------------------------------------
// The program information

TEST(LocaleNameTest, ThePrivacyAddressAsksForTheLanguagePartOfTheLocaleName) {
  struct Case {
    std::uint16_t language;
    const char* name;
    const char* vlang;
  };
  // vlang is the locale name up to its first hyphen: "es-ES_tradnl" gives "es", "en-029" gives
  // "en", "prs-AF" gives "prs". The "enu" path segment stays fixed for every language. Both 0x7F
  // and 0 give an empty name and an empty vlang.
  for (const Case& c : {Case{1033, "en-US", "en"}, Case{1031, "de-DE", "de"}, Case{2052, "zh-CN", "zh"},
                        Case{1028, "zh-TW", "zh"}, Case{9225, "en-029", "en"}, Case{1034, "es-ES_tradnl", "es"},
                        Case{1164, "prs-AF", "prs"}, Case{0x7F, "", ""}, Case{0, "", ""}}) {
    EXPECT_EQ(LocaleName(c.language), c.name) << c.language;
    EXPECT_EQ(PrivacyStatementAddress("https://www.example", c.language),
              std::string("https://www.example/enu/corp-legal/privacy.php?vlang=") + c.vlang);
  }
}

TEST_F(ProgramDialogsTest, TheProgramInformationOpensThePrivacyStatementInTheUsersLanguage) {
  // The site variable supplies the same base as the locale test above, so language 1031 leads to
  // the address ending in vlang=de.
  orvo::test::ScopedEnv site("ORVO_WEB_SITE", "https://www.example");
  CLearnMoreDlg dialog(nullptr, FontDescription{.points = 8, .weight = 400}, "uqe9137", 1031);
  std::vector<std::string> opened;
  // The opener records the target instead of opening it, so the click can be checked directly.
  dialog.SetOpener([&](const std::string& target) { opened.push_back(target); });
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Orvo Installer");
  EXPECT_EQ(dialog.PrivacyButton().text(), "Privacy Statement");
  EXPECT_EQ(dialog.OkButton().text(), "OK");
  EXPECT_TRUE(test::ControlTextFits(dialog.PrivacyButton()));
  // The privacy button's left edge sits at horizontal dialog unit 9, converted to pixels by
  // FromDialogUnits.
  EXPECT_EQ(dialog.PrivacyButton().x(), CPopupDialogBase::FromDialogUnits(9, 195, 0, 0).x());
  test::Click(dialog.PrivacyButton());
  EXPECT_THAT(opened, ElementsAre("https://www.example/enu/corp-legal/privacy.php?vlang=de"));
  test::Click(dialog.OkButton());
  EXPECT_EQ(dialog.result(), kIdOk);

  // Closing the window instead of pressing OK also ends with kIdOk.
  CLearnMoreDlg closed(nullptr, FontDescription{.points = 8}, "uqe9137", 1033);
  closed.show();
  closed.close();
  EXPECT_EQ(closed.result(), kIdOk) << "closing it ends with 1 as well";
}

TEST_F(ProgramDialogsTest, AManagedDeploymentHasNoPrivacyButton) {
  // Each of these ids contains "VL" in some letter case, and each hides the privacy button. The
  // ordinary id below shows it.
  for (const char* id : {"orvoVL365", "abcvl", "VL"}) {
    CLearnMoreDlg dialog(nullptr, FontDescription{.points = 8}, id, 1033);
    dialog.show();
    EXPECT_FALSE(dialog.PrivacyButton().isVisible()) << id;
  }
  CLearnMoreDlg dialog(nullptr, FontDescription{.points = 8}, "uqe9137", 1033);
  dialog.show();
  EXPECT_TRUE(dialog.PrivacyButton().isVisible());
}

// ---------------------------------------------------------------------------------------------------------
// The splash

TEST_F(ProgramDialogsTest, TheSplashFadesInByFivesWaitsASecondAndFadesOutToTheEnd) {
  // The splash runs once shown and once hidden, with its timers stepped by hand. Fade-in takes 51
  // ticks from alpha 0 up to 250 in steps of 5. The hold timer fires once after 1000 ms and stops.
  // Fade-out takes 51 ticks from 255 down to 5, after which the splash has ended with result 0.
  for (const bool visible : {true, false}) {
    CWelcomeDlg splash(nullptr, visible);
    test::SteppedDialogTimers& timers = test::UseSteppedTimers(splash);
    splash.Start();
    EXPECT_EQ(splash.isVisible(), visible);
    EXPECT_EQ(timers.Period(CWelcomeDlg::kFadeInTimer), std::chrono::milliseconds(10));
    std::vector<int> alphas;
    while (timers.Fire(CWelcomeDlg::kFadeInTimer)) alphas.push_back(splash.Alpha());
    ASSERT_EQ(alphas.size(), 51u);
    EXPECT_EQ(alphas[1], 5);
    EXPECT_EQ(alphas.back(), 250);
    EXPECT_EQ(timers.Period(CWelcomeDlg::kHoldTimer), std::chrono::milliseconds(1000));
    EXPECT_TRUE(timers.Fire(CWelcomeDlg::kHoldTimer));
    EXPECT_FALSE(timers.Running(CWelcomeDlg::kHoldTimer));
    alphas.clear();
    while (timers.Fire(CWelcomeDlg::kFadeOutTimer)) alphas.push_back(splash.Alpha());
    ASSERT_EQ(alphas.size(), 51u);
    // Fade-out starts at full 255, even though fade-in stopped at 250.
    EXPECT_EQ(alphas.front(), 255);
    EXPECT_EQ(alphas.back(), 5);
    EXPECT_TRUE(splash.Ended());
    EXPECT_EQ(splash.result(), 0);
  }
}

TEST_F(ProgramDialogsTest, CancelEndsTheSplashAtOnceAndRunReturnsZero) {
  CWelcomeDlg splash(nullptr, true);
  // Rejecting after 20 ms ends Run early, and it still returns 0.
  QTimer::singleShot(20, &splash, [&] { splash.reject(); });
  EXPECT_EQ(splash.Run(), 0);
  EXPECT_TRUE(splash.Ended());
  // On Qt's own timers it ends by itself.
  CWelcomeDlg unseen(nullptr, false);
  // Here the splash runs on real timers: it goes through every phase, never becomes visible, and
  // still returns 0.
  EXPECT_EQ(unseen.Run(), 0);
  EXPECT_TRUE(unseen.Ended());
  EXPECT_FALSE(unseen.isVisible());
}

}  // namespace
}  // namespace orvo::ui
