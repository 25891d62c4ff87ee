// Every dialog rendered in English at 2x, checked at probe pixels, and saved as ui-renders/dialog-<name>.png
// (the copies in docs/images/dialogs show the dialogs).
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <string>

#include "ui/error_dialog.h"
#include "ui/install_settings_dialog.h"
#include "ui/learn_more_dialog.h"
#include "ui/process_check_dialog.h"
#include "ui/report_dialog.h"
#include "ui/restart_dialog.h"
#include "strings/string_cache.h"
#include "ui/welcome_splash.h"
#include "ui/widget_harness.h"

namespace orvo::ui {
namespace {

const QColor kWhite(255, 255, 255);
const QColor kBorder(173, 173, 173);       // the dialog buttons' rounded border
const QColor kHeaderGreen(0x1F, 0x99, 0x60);  // the header picture's top left

QImage Render(QWidget& dialog, const char* name) {
  dialog.show();
  const QImage image = test::RenderWidget(dialog, 2);
  test::SaveRendering(image, QString("dialog-") + name);
  return image;
}

// The top border of a dialog button, in its middle.
QPointF TopBorder(const QWidget& button) { return QPointF(button.geometry().center().x(), button.y() + 0.5); }

class DialogRenderTest : public ::testing::Test {
 protected:
  void SetUp() override { strings::LoadStrings(strings::kLanguageEnglishUs); }
};

TEST_F(DialogRenderTest, ErrorDialogWithItsHelpLink) {
  CErrorDlg dialog(nullptr, {QString::fromStdString(strings::GetString(254)).replace("[COMPONENT]", "Orvo Photo"),
                             "Orvo Installer", "Retry (27s)", "Cancel", true, strings::kLanguageEnglishUs});
  const QImage image = Render(dialog, "error");
  EXPECT_TRUE(test::ColourAt(image, {3, 3}, kWhite));
  EXPECT_TRUE(test::ColourAt(image, TopBorder(dialog.OkButton()), kBorder, 12));
  EXPECT_TRUE(test::Contains(image, dialog.HelpLink().geometry(), CCustomImageCheckCtrlT::kLinkBlue, 40));
  EXPECT_LT(test::DarkestPixel(image, dialog.Message().geometry()).lightness(), 80) << "the message is drawn";
}

TEST_F(DialogRenderTest, UnsupportedWindowsAndRestartDialogs) {
  CErrorDlg_OS old_windows(nullptr);
  const QImage os = Render(old_windows, "unsupported-windows");
  EXPECT_TRUE(test::ColourAt(os, TopBorder(old_windows.OkButton()), kBorder, 12));
  EXPECT_TRUE(test::ColourAt(os, {old_windows.width() * 0.8, old_windows.OkButton().geometry().center().y() + 0.0},
                             kWhite))
      << "no second button";
  CRestartDlg restart(nullptr);
  const QImage image = Render(restart, "restart");
  EXPECT_TRUE(test::ColourAt(image, TopBorder(restart.NowButton()), kBorder, 12));
  EXPECT_TRUE(test::ColourAt(image, TopBorder(restart.LaterButton()), kBorder, 12));
}

TEST_F(DialogRenderTest, ApplicationCheck) {
  CProcessCheckDlg dialog(nullptr);
  dialog.Fill({"Showcase.exe", "Viewfinder.exe", "Savebox.exe"});
  const QImage image = Render(dialog, "application-check");
  EXPECT_TRUE(test::ColourAt(image, {3, 3}, kWhite));
  EXPECT_TRUE(test::ColourAt(image, TopBorder(dialog.CancelButton()), kBorder, 12));
  EXPECT_LT(test::DarkestPixel(image, dialog.List().geometry().adjusted(4, 4, -4, -40)).lightness(), 80);
}

TEST_F(DialogRenderTest, ProgramInformation) {
  CLearnMoreDlg dialog(nullptr, FontDescription{.points = 8, .weight = 400}, "uqe9137", 1033);
  const QImage image = Render(dialog, "program-information");
  const double header = dialog.HeaderHeight();
  EXPECT_TRUE(test::ColourAt(image, {1, 1}, kHeaderGreen, 8));
  EXPECT_TRUE(test::Contains(image, QRectF(5, header / 3, 200, header / 3), kWhite, 20)) << "the white title";
  EXPECT_TRUE(test::ColourAt(image, {dialog.width() / 2.0, std::floor(dialog.height() * 0.85) + 0.5},
                             CLearnMoreDlg::kLine, 3));
  EXPECT_LT(test::DarkestPixel(image, QRectF(5, header + 10, dialog.width() - 15, 44)).lightness(), 60);
  EXPECT_TRUE(test::ColourAt(image, TopBorder(dialog.PrivacyButton()), kBorder, 12));
}

TEST_F(DialogRenderTest, InstallationSettings) {
  plan::InstallSelection selection;
  selection.ContentNames = {"Orvo Photo Studio", "Orvo Video Editor", "Orvo Notes"};
  selection.DeselectedNames = {"Orvo Notes"};
  selection.CustomInstallation = true;
  CInstallSettingsDlg dialog(nullptr, selection);
  const QImage image = Render(dialog, "installation-settings");
  EXPECT_TRUE(test::ColourAt(image, {1, 1}, kHeaderGreen, 8));
  EXPECT_TRUE(test::Contains(image, QRectF(15, dialog.HeaderHeight() / 3.0, 200, 25), kWhite, 20));
  const QRect list = dialog.ProductList().geometry();
  EXPECT_TRUE(test::ColourAt(image, list.topLeft() - QPointF(0.5, 0.5), CInstallSettingsDlg::kListFrame, 3));
  EXPECT_TRUE(test::ColourAt(image, QPointF(list.right() - 4, list.bottom() - 4), CSubSettingsDlg::kBackground));
  // The hub's row shows the disabled check mark, a ticked row the green one, the unticked row none.
  const auto box = [&](std::size_t row) {
    return QRectF(dialog.ProductList().Rows()[row]->geometry().translated(list.topLeft())).adjusted(0, 0, -180, 0);
  };
  EXPECT_TRUE(test::Contains(image, box(1), QColor(42, 171, 111), 30));
  EXPECT_FALSE(test::Contains(image, box(3), QColor(42, 171, 111), 30));
  EXPECT_TRUE(test::ColourAt(image, {dialog.width() / 2.0, std::floor(dialog.height() * 0.85) + 0.5},
                             CInstallSettingsDlg::kLine, 3));
}

TEST_F(DialogRenderTest, ReportForm) {
  CReportDlg dialog(nullptr, "C:\\Temp\\Installer.log", [](const plan::ReportData&) { return false; });
  dialog.NameEdit().setText("Ann Lee");
  dialog.EmailEdit().setText("ann.lee@mail.com");
  const QImage image = Render(dialog, "report");
  EXPECT_TRUE(test::ColourAt(image, {3, 3}, CReportDlg::kBackground));
  EXPECT_TRUE(test::Contains(image, dialog.LogLink().geometry(), CCustomImageCheckCtrlT::kLinkBlue, 40));
  EXPECT_EQ(test::DarkestPixel(image, dialog.SendButton().geometry().adjusted(8, 6, -8, -6)), kDisabledText)
      << "Send is disabled";
}

TEST_F(DialogRenderTest, Splash) {
  CWelcomeDlg splash(nullptr, true);
  test::UseSteppedTimers(splash);
  splash.Start();
  const QImage image = test::RenderWidget(splash, 2);
  test::SaveRendering(image, "dialog-splash");
  EXPECT_TRUE(test::ColourAt(image, {0.5, 0.5}, CWelcomeDlg::kFrame));
  EXPECT_TRUE(test::ColourAt(image, {4, 4}, CWelcomeDlg::kFill));
  EXPECT_TRUE(test::Contains(image, splash.Picture().geometry(), kWhite, 10));
  EXPECT_EQ(splash.Picture().geometry().center(), splash.rect().center());
}

}  // namespace
}  // namespace orvo::ui
