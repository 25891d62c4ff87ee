// Every page of the main window as a run shows it, in English, German, Japanese and Russian (the user's UI
// language of the system profile): rendered to ui-renders/main-window-<page>-<language>.png in the build
// folder, checked at probe pixels against the window's colours, and every text of the page checked to fit its
// control. docs/images holds the English renderings.
#include <gtest/gtest.h>

#include <QLabel>

#include <functional>
#include <future>

#include <nlohmann/json.hpp>

#include "flow/controller_ids.h"
#include "strings/string_cache.h"
#include "ui/custom_control_base.h"
#include "ui/main_window_layout.h"
#include "ui/resource_images.h"
#include "ui/widget_harness.h"
#include "ui/window_run.h"

namespace orvo::ui {
namespace {

namespace control = flow::control;
namespace page = flow::page;
using test::ColourAt;
using test::WindowRun;

const QColor kBackground(250, 250, 250);
const QColor kSeparator(201, 201, 201);
const QColor kGreen(42, 171, 111);
const QColor kDisabledGrey(204, 204, 204);
const QColor kProgressFill(0, 151, 74);

struct Language {
  std::uint16_t id;
  const char* tag;
};
const Language kLanguages[] = {{1033, "en"}, {1031, "de"}, {1041, "ja"}, {1049, "ru"}};

flow::test::HarnessOptions InLanguage(std::uint16_t language) {
  flow::test::HarnessOptions options;
  options.profile = "{\"uiLanguage\": " + std::to_string(language) + "}";
  return options;
}

QPointF FaceOf(const QWidget& button) { return {button.geometry().left() + 5.0, button.geometry().center().y() + 0.0}; }

// Renders the window, saves it and checks what every page shares: the background, and that each text shown
// fits its control.
QImage Screen(WindowRun& run, const std::string& name, const Language& language) {
  const QImage image = test::RenderWidget(run.view);
  test::SaveRendering(image, QString::fromStdString("main-window-" + name + "-" + language.tag));
  SCOPED_TRACE(name + " " + language.tag);
  EXPECT_TRUE(ColourAt(image, {4, 250}, kBackground));
  for (QLabel* label : run.view.Labels()) {
    if (label->isVisible()) {
      EXPECT_TRUE(test::LabelTextFits(*label));
    }
  }
  for (CustomControlBase* custom : run.view.CustomControls()) {
    if (custom->isVisible()) {
      EXPECT_TRUE(test::ControlTextFits(*custom));
    }
  }
  return image;
}

void ExpectSeparator(const QImage& image) {
  EXPECT_TRUE(ColourAt(image, {320, 420}, kSeparator));
  EXPECT_TRUE(ColourAt(image, {320, 421}, Qt::white));
}

void Click(WindowRun& run, int id, const std::function<bool()>& until) {
  test::Click(*run.view.Control(id));
  ASSERT_TRUE(run.h.PumpUntil(until));
}

TEST(MainWindowScreensTest, AnInstallsPagesInFourLanguages) {
  for (const Language& language : kLanguages) {
    WindowRun run(InLanguage(language.id));
    run.h.options.product = test::SetupProduct(run, "Orvo Photo");
    std::promise<void> finish;
    run.h.workers->hold = finish.get_future().share();
    run.Start();
    ASSERT_TRUE(run.OnPage(page::kWelcome));
    EXPECT_EQ(strings::CurrentStringsLanguage(), language.id);
    const QWidget& install_now = *run.view.Control(control::kInstallNow);

    QImage image = Screen(run, "welcome", language);
    ExpectSeparator(image);
    EXPECT_TRUE(ColourAt(image, FaceOf(install_now), kDisabledGrey));  // until the licence box is ticked

    Click(run, control::kCustomize, [&] { return run.view.SettingsOpen(); });
    image = Screen(run, "welcome-settings", language);
    ExpectSeparator(image);  // at 0.6 of the grown window
    Click(run, control::kCustomize, [&] { return !run.view.SettingsOpen(); });

    Click(run, control::kLicenceBox, [&] { return install_now.isEnabled(); });
    EXPECT_TRUE(ColourAt(test::RenderWidget(run.view), FaceOf(install_now), kGreen));
    Click(run, control::kInstallNow, [&] { return run.h.Controller().PageId() == page::kProgress; });
    // The first product's status line ("(1/1) ..."), after what the update check writes.
    ASSERT_TRUE(run.h.PumpUntil([&] { return run.view.Text(control::kStatusLine).rfind("(1/1) ", 0) == 0; }))
        << run.view.Text(control::kStatusLine);
    run.h.Controller().SetProgress(42);
    image = Screen(run, "progress", language);
    const QRect bar = run.view.Control(control::kProgressBar)->geometry();
    EXPECT_TRUE(ColourAt(image, {bar.left() + 3.0, bar.center().y() + 0.0}, kProgressFill));
    EXPECT_TRUE(ColourAt(image, {bar.right() - 3.0, bar.center().y() + 0.0}, Qt::white));

    finish.set_value();
    ASSERT_TRUE(run.OnPage(page::kCompleted));
    image = Screen(run, "completion", language);
    EXPECT_TRUE(ColourAt(image, FaceOf(*run.view.Control(control::kCompletionButton)), kGreen));
  }
  strings::LoadStrings(strings::kLanguageEnglishUs);
}

TEST(MainWindowScreensTest, TheUninstallWelcomePageInFourLanguages) {
  for (const Language& language : kLanguages) {
    WindowRun run(InLanguage(language.id));
    run.h.options.uninstall = true;
    run.h.options.product = "Orvo Video";
    run.Start();
    ASSERT_TRUE(run.OnPage(page::kUninstallWelcome));
    const QImage image = Screen(run, "uninstall-welcome", language);
    ExpectSeparator(image);
    EXPECT_TRUE(ColourAt(image, FaceOf(*run.view.Control(control::kInstallNow)), kGreen));
  }
  strings::LoadStrings(strings::kLanguageEnglishUs);
}

// No configuration is served for the installer id: the failure page; its "Send report" sends the form's
// report, which finds no helpdesk here: the report result page says so.
TEST(MainWindowScreensTest, TheFailureAndReportResultPagesInFourLanguages) {
  for (const Language& language : kLanguages) {
    WindowRun run(InLanguage(language.id));
    run.Start();
    Click(run, control::kLicenceBox, [&] { return run.view.Control(control::kInstallNow)->isEnabled(); });
    Click(run, control::kInstallNow, [&] { return run.h.Controller().PageId() == page::kFailureOrReport; });
    QImage image = Screen(run, "failure", language);
    EXPECT_TRUE(ColourAt(image, FaceOf(*run.view.Control(control::kInstallNow)), kGreen));

    run.h.dialogs.report = plan::ReportData{"Ann", "ann@mail.example", "Install", "It stopped."};
    Click(run, control::kInstallNow, [&] { return run.h.Controller().Phase() == flow::phase::kReportFinished; });
    image = Screen(run, "report-result", language);
    EXPECT_EQ(run.view.Text(control::kDescription), strings::Text(319));
    EXPECT_TRUE(ColourAt(image, FaceOf(*run.view.Control(control::kInstallNow)), kGreen));
  }
  strings::LoadStrings(strings::kLanguageEnglishUs);
}

// The progress page while the installer checks for its own update and while it downloads it (both answers
// held back by the service): the update header and the texts of the two modes.
TEST(MainWindowScreensTest, TheSelfUpdatePagesInFourLanguages) {
  for (const Language& language : kLanguages) {
    flow::test::HarnessOptions options = InLanguage(language.id);
    options.updateCheck = true;
    WindowRun run(options);
    const std::string package = run.h.Publish("OrvoInstaller.zip", "held back");
    const nlohmann::json offer = {{"appid", "0"}, {"isForce", true}, {"version", "9.9.9.9"}, {"url", package}};
    run.h.service->AddFile("update.json", nlohmann::json{{"code", 0}, {"result", {offer}}}.dump());
    run.h.service->AddFault({{"path", "/api/update/check"}, {"delay_ms", 2000}, {"times", 1}});
    run.h.service->AddFault({{"path", "/files/OrvoInstaller.zip"}, {"delay_ms", 2000}});
    run.Start();

    ASSERT_TRUE(run.h.PumpUntil([&] { return run.view.Text(control::kStatusLine) == strings::Text(376); }));
    Screen(run, "self-update-check", language);
    EXPECT_EQ(run.view.Page(), page::kProgress);
    EXPECT_EQ(run.view.HeaderImage(), kImageHeaderMaintenance);

    ASSERT_TRUE(run.h.PumpUntil(
        [&] { return run.view.Text(control::kStatusLine) == strings::ProductNamed(147, "Orvo Installer"); }));
    Screen(run, "self-update-download", language);
    EXPECT_EQ(run.view.HeaderImage(), kImageHeaderMaintenance);
  }
  strings::LoadStrings(strings::kLanguageEnglishUs);
}

// At a device pixel ratio of 2 the window keeps its layout in device-independent pixels: the one-pixel
// separator is two device pixels at twice its place.
TEST(MainWindowScreensTest, TheWelcomePageAtADevicePixelRatioOfTwo) {
  WindowRun run(InLanguage(1033));
  run.Start();
  ASSERT_TRUE(run.OnPage(page::kWelcome));
  const QImage image = test::RenderWidget(run.view, 2);
  test::SaveRendering(image, "main-window-welcome-en@2x");
  EXPECT_EQ(image.size(), QSize(2 * layout::kWidth, 2 * layout::kHeight));
  for (const int row : {840, 841}) EXPECT_TRUE(ColourAt(image, {320, row / 2.0}, kSeparator)) << row;
  for (const int row : {842, 843}) EXPECT_TRUE(ColourAt(image, {320, row / 2.0}, Qt::white)) << row;
}

}  // namespace
}  // namespace orvo::ui
