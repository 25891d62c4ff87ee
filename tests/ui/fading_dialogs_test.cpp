// The fading dialogs: the error dialog with its "Get help" link, the unsupported-Windows dialog and the
// restart question. Their fades are stepped by hand; QtDialogs' error dialog runs on Qt's own timers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "telemetry/report_form.h"
#include "ui/error_dialog.h"
#include "ui/qt_dialogs.h"
#include "ui/restart_dialog.h"
#include "strings/string_cache.h"
#include "ui/widget_harness.h"

namespace orvo::ui {
namespace {

using ::testing::ElementsAreArray;

constexpr std::chrono::milliseconds kTenMs{10};

ErrorDialogTexts RetryTexts(bool help_link = false, std::uint16_t language = strings::kLanguageEnglishUs) {
  return {"There was a problem downloading Orvo Photo. Please make sure you are connected to the internet.",
          "Orvo Installer", "Retry", "Cancel", help_link, language};
}

// Fires the timer until it stops (at most 100 ticks) and returns the alpha after each tick.
std::vector<int> RunFade(FadingDialog& dialog, test::SteppedDialogTimers& timers, int id) {
  std::vector<int> alphas;
  while (alphas.size() < 100 && timers.Fire(id)) alphas.push_back(dialog.Alpha());
  return alphas;
}

std::vector<int> Steps(int from, int to, int step) {
  std::vector<int> values;
  for (int value = from; step > 0 ? value <= to : value >= to; value += step) values.push_back(value);
  return values;
}

class FadingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { strings::LoadStrings(strings::kLanguageEnglishUs); }
};

TEST_F(FadingDialogTest, FadesInAndOutInStepsOfTenEveryTenMillisecondsAndEndsWithTheAnswer) {
  for (const int answer : {kIdOk, kIdCancel}) {
    CErrorDlg dialog(nullptr, RetryTexts());
    test::SteppedDialogTimers& timers = test::UseSteppedTimers(dialog);
    dialog.show();
    EXPECT_EQ(dialog.Alpha(), 0);
    EXPECT_EQ(timers.Period(FadingDialog::kFadeInTimer), kTenMs);
    std::vector<int> in = Steps(0, 240, 10);
    in.push_back(255);
    EXPECT_THAT(RunFade(dialog, timers, FadingDialog::kFadeInTimer), ElementsAreArray(in));

    test::Click(answer == kIdOk ? static_cast<QWidget&>(dialog.OkButton()) : dialog.CancelButton());
    const int fade_timer = answer == kIdOk ? FadingDialog::kOkFadeTimer : FadingDialog::kCancelFadeTimer;
    EXPECT_EQ(timers.Period(fade_timer), kTenMs);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog ends only after its fade";
    EXPECT_THAT(RunFade(dialog, timers, fade_timer), ElementsAreArray(Steps(255, 5, -10)));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), answer);
  }
}

// Escape and the close box answer Cancel, with its fade.
TEST_F(FadingDialogTest, EscapeAndTheCloseBoxAnswerCancel) {
  const std::vector<std::function<void(QDialog&)>> ways = {
      [](QDialog& d) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&d, &escape);
      },
      [](QDialog& d) { d.close(); },
  };
  for (const auto& way : ways) {
    CRestartDlg dialog(nullptr);
    test::SteppedDialogTimers& timers = test::UseSteppedTimers(dialog);
    dialog.show();
    way(dialog);
    RunFade(dialog, timers, FadingDialog::kCancelFadeTimer);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), kIdCancel) << "closing the restart question counts as later";
  }
}

TEST_F(FadingDialogTest, ASecondShowFadesInAgainFromZero) {
  for (int round = 0; round < 2; ++round) {
    CErrorDlg dialog(nullptr, RetryTexts());
    test::SteppedDialogTimers& timers = test::UseSteppedTimers(dialog);
    for (int show = 0; show < 2; ++show) {
      dialog.show();
      EXPECT_EQ(dialog.Alpha(), 0);
      EXPECT_EQ(RunFade(dialog, timers, FadingDialog::kFadeInTimer).size(), 26u);
      dialog.Command(kIdOk);
      EXPECT_EQ(RunFade(dialog, timers, FadingDialog::kOkFadeTimer).size(), 26u);
      EXPECT_EQ(dialog.result(), kIdOk);
    }
  }
}

// A countdown that presses Retry while the user's Cancel fades out does not turn the answer into Retry.
TEST_F(FadingDialogTest, TheFirstAnswerHolds) {
  CErrorDlg dialog(nullptr, RetryTexts());
  test::SteppedDialogTimers& timers = test::UseSteppedTimers(dialog);
  dialog.show();
  timers.Fire(FadingDialog::kFadeInTimer);
  test::Click(dialog.CancelButton());
  timers.Fire(FadingDialog::kCancelFadeTimer);
  dialog.Command(kIdOk);
  EXPECT_FALSE(timers.Running(FadingDialog::kOkFadeTimer));
  EXPECT_FALSE(timers.Running(FadingDialog::kFadeInTimer)) << "the fade-in stops once the dialog fades out";
  RunFade(dialog, timers, FadingDialog::kCancelFadeTimer);
  EXPECT_EQ(dialog.result(), kIdCancel);
}

TEST_F(FadingDialogTest, TheErrorDialogShowsTheCallersTextsAndHidesTheLinkUnlessAsked) {
  CErrorDlg dialog(nullptr, RetryTexts());
  dialog.show();
  EXPECT_EQ(dialog.Message().text(), RetryTexts().message);
  EXPECT_EQ(dialog.windowTitle(), "Orvo Installer");
  EXPECT_EQ(dialog.OkButton().text(), "Retry");
  EXPECT_EQ(dialog.CancelButton().text(), "Cancel");
  EXPECT_FALSE(dialog.HelpLink().isVisible());
  EXPECT_TRUE(test::LabelTextFits(dialog.Message()));
  EXPECT_TRUE(test::ControlTextFits(dialog.OkButton()));
}

TEST_F(FadingDialogTest, TheHelpLinkOpensTheGermanArticleOnlyForAGermanUserInterface) {
  orvo::test::ScopedEnv help("ORVO_HELP_SITE", "https://help.example/");
  struct Case {
    std::uint16_t language;
    const char* target;
  };
  for (const Case& c : {Case{1031, "https://help.example/?p=42685&lang=de"},
                        Case{1033, "https://help.example/?p=42683"}, Case{1036, "https://help.example/?p=42683"}}) {
    CErrorDlg dialog(nullptr, RetryTexts(true, c.language));
    std::vector<std::string> opened;
    dialog.SetOpener([&](const std::string& target) { opened.push_back(target); });
    dialog.show();
    ASSERT_TRUE(dialog.HelpLink().isVisible());
    EXPECT_EQ(dialog.HelpLink().text(), "Get help");
    EXPECT_TRUE(dialog.HelpLink().Font().underline);
    test::Click(dialog.HelpLink());
    EXPECT_THAT(opened, ElementsAreArray({std::string(c.target)})) << c.language;
    EXPECT_TRUE(dialog.isVisible()) << "the link does not answer the dialog";
  }
}

TEST_F(FadingDialogTest, TheUnsupportedWindowsDialogHasOneCentredCloseButton) {
  CErrorDlg_OS dialog(nullptr);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Orvo Installer");
  EXPECT_EQ(dialog.OkButton().text(), "Close");
  EXPECT_FALSE(dialog.CancelButton().isVisible());
  EXPECT_FALSE(dialog.HelpLink().isVisible());
  EXPECT_EQ(dialog.Message().text().toStdString(), strings::GetString(143));
  EXPECT_NE(dialog.Message().text().indexOf("Orvo Installer requires"), -1);
  const QRect ok = dialog.OkButton().geometry();
  EXPECT_LE(std::abs(ok.left() - (dialog.width() - ok.right() - 1)), 1);
  EXPECT_TRUE(test::LabelTextFits(dialog.Message()));
}

// The dialog's copy of the strings is taken when it opens: a language change afterwards leaves its texts.
TEST_F(FadingDialogTest, TheRestartQuestionKeepsTheTextsOfItsOwnCopyOfTheStrings) {
  CRestartDlg dialog(nullptr);
  strings::LoadStrings(1031);  // the process changes language (no German table yet: empty texts)
  dialog.show();
  strings::LoadStrings(strings::kLanguageEnglishUs);
  EXPECT_EQ(dialog.NowButton().text(), "Restart Now");
  EXPECT_EQ(dialog.LaterButton().text(), "Restart Later");
  EXPECT_TRUE(dialog.Message().text().startsWith("A restart is required"));
  EXPECT_EQ(dialog.windowTitle(), "");
  EXPECT_TRUE(test::LabelTextFits(dialog.Message()));
}

// A message longer than the template's three lines moves the buttons down instead of being cut.
TEST_F(FadingDialogTest, ALongMessageGrowsTheDialog) {
  ErrorDialogTexts texts = RetryTexts();
  texts.message = QString::fromStdString(strings::GetString(150));
  CErrorDlg dialog(nullptr, texts);
  const int height = dialog.height();
  const int buttons = dialog.OkButton().y();
  dialog.show();
  EXPECT_TRUE(test::LabelTextFits(dialog.Message()));
  EXPECT_GT(dialog.height(), height);
  EXPECT_EQ(dialog.OkButton().y() - buttons, dialog.height() - height);
  EXPECT_GT(dialog.OkButton().y(), dialog.Message().geometry().bottom());
}

// The Retry countdown on Qt's timers: the controller's timer 7 rewrites the button and, after 0, presses it.
TEST_F(FadingDialogTest, TheCountdownRewritesRetryAndPressesItAfterZero) {
  QtDialogs dialogs(nullptr, "uqe9137", telemetry::CanSendReport);
  std::vector<QString> texts;
  int countdown = 2;
  QTimer tick;  // stands in for the main window's timer 7
  QObject::connect(&tick, &QTimer::timeout, [&] {
    flow::OpenErrorDialog* open = dialogs.CurrentErrorDialog();
    ASSERT_NE(open, nullptr);
    if (countdown >= 0) {
      open->SetRetryText("Retry (" + std::to_string(countdown--) + "s)");
      texts.push_back(qobject_cast<CErrorDlg*>(QApplication::activeModalWidget())->OkButton().text());
      return;
    }
    tick.stop();
    open->PressRetry();
  });
  tick.start(30);
  flow::ErrorDialogRequest request{"Download failed", "Orvo Installer", "Retry", "Cancel", true, false};
  request.countdown_seconds = 2;
  EXPECT_EQ(dialogs.ShowErrorDialog(request), flow::kAnswerRetry);
  EXPECT_THAT(texts, ElementsAreArray({QString("Retry (2s)"), QString("Retry (1s)"), QString("Retry (0s)")}));
  EXPECT_EQ(dialogs.CurrentErrorDialog(), nullptr);
}

TEST_F(FadingDialogTest, QtDialogsMapsTheButtonsToTheControllersAnswers) {
  QtDialogs dialogs(nullptr, "uqe9137", telemetry::CanSendReport);
  for (const bool ok : {true, false}) {
    QTimer::singleShot(50, [&] {
      auto* dialog = qobject_cast<CErrorDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->OkButton().text(), "OK");
      test::Click(ok ? static_cast<QWidget&>(dialog->OkButton()) : dialog->CancelButton());
    });
    EXPECT_EQ(dialogs.ShowConfirmDialog("Are you sure?", "Orvo Installer", "OK", "Cancel"),
              ok ? flow::kAnswerRetry : flow::kAnswerCancel);
  }
  QTimer::singleShot(50, [] {
    auto* dialog = qobject_cast<CRestartDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    test::Click(dialog->NowButton());
  });
  EXPECT_TRUE(dialogs.AskRestart());
}

}  // namespace
}  // namespace orvo::ui
