// The installation settings dialog with its product list (the choice, the rows, the scrolling, and the plan
// the choice leads to) and the problem report's form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "plan/item_list.h"
#include "plan/plan_builder.h"
#include "support/test_root.h"
#include "telemetry/report_form.h"
#include "ui/install_settings_dialog.h"
#include "ui/report_dialog.h"
#include "ui/resource_images.h"
#include "strings/string_cache.h"
#include "ui/widget_harness.h"

namespace orvo::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Only the product names are set; every other field keeps its default, so nothing starts
// deselected.
plan::InstallSelection Offer(std::vector<std::string> names) {
  plan::InstallSelection selection;
  selection.ContentNames = std::move(names);
  return selection;
}

// One tick per row in row order; index 0 is the hub's row.
std::vector<bool> Ticks(CInstallSettingsDlg& dialog) {
  std::vector<bool> ticks;
  for (const auto* row : dialog.ProductList().Rows()) ticks.push_back(row->Checked());
  return ticks;
}

// A click on a row, and the change it posts.
void ClickRow(CInstallSettingsDlg& dialog, std::size_t row) {
  test::Click(*dialog.ProductList().Rows().at(row));
  // Running queued events lets the change that the click posts arrive before the test looks at the
  // radios.
  QApplication::processEvents();
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  // Each test loads the English strings, so the texts below can be compared word for word.
  void SetUp() override { strings::LoadStrings(strings::kLanguageEnglishUs); }
};

TEST_F(SettingsDialogTest, TheListHasTheHubRowFirstAndTheOfferedProductsTickedUnlessDeselected) {
  plan::InstallSelection selection = Offer({"Orvo Photo", "Orvo Video", "Orvo Notes"});
  selection.DeselectedNames = {"Orvo Video"};
  selection.CustomInstallation = true;
  CInstallSettingsDlg dialog(nullptr, selection);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Orvo Installer");
  EXPECT_EQ(dialog.FullRadio().text(), "Full Installation (Recommended)");
  EXPECT_EQ(dialog.CustomRadio().text(), "Custom Installation");
  EXPECT_TRUE(dialog.CustomRadio().isChecked());
  EXPECT_EQ(dialog.OkButton().text(), "OK");
  EXPECT_TRUE(dialog.FullRadio().font().bold());
  const auto& rows = dialog.ProductList().Rows();
  // Four rows: the hub's row and the three offered products.
  ASSERT_EQ(rows.size(), 4u);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    texts.push_back(rows[i]->text().toStdString());
    // Control ids rise by one per row, starting at 101.
    EXPECT_EQ(rows[i]->ControlId(), 101 + static_cast<int>(i));
    // Rows 15 pixels apart, their middles where the 13-pixel rows have theirs.
    EXPECT_EQ(rows[i]->geometry().center().y(), 15 + 28 * static_cast<int>(i) + 6);
    EXPECT_EQ(rows[i]->x(), 8);
    EXPECT_TRUE(test::ControlTextFits(*rows[i])) << texts.back();
  }
  EXPECT_THAT(texts, ElementsAre("* Orvo Start", "Orvo Photo", "Orvo Video", "Orvo Notes"));
  // Video is unticked because it is in DeselectedNames; the hub's row is always ticked.
  EXPECT_THAT(Ticks(dialog), ElementsAre(true, true, false, true));
  // The hub's row cannot be clicked and shows the ticked-but-disabled image.
  EXPECT_FALSE(rows[0]->isEnabled());
  EXPECT_EQ(rows[0]->CurrentImage(), kImageCheckedDisabled);
  // Each label's text has to fit inside its label, whether it wraps or is rich text.
  for (QLabel* label : {&dialog.FullText(), &dialog.CustomText(), &dialog.HubNote()}) {
    EXPECT_TRUE(test::LabelTextFits(*label)) << label->text().toStdString();
  }
}

TEST_F(SettingsDialogTest, UncheckingSwitchesToCustomAndTickingEveryRowAgainBackToFull) {
  plan::InstallSelection selection = Offer({"Orvo Photo", "Orvo Video"});
  CInstallSettingsDlg dialog(nullptr, selection);
  dialog.show();
  EXPECT_TRUE(dialog.FullRadio().isChecked());
  // Rows are hub, Photo, Video: unticking Video switches the choice to custom.
  ClickRow(dialog, 2);
  EXPECT_TRUE(dialog.CustomRadio().isChecked());
  ClickRow(dialog, 1);
  EXPECT_TRUE(dialog.CustomRadio().isChecked()) << "a second unticked row keeps it custom";
  ClickRow(dialog, 1);
  EXPECT_TRUE(dialog.CustomRadio().isChecked()) << "not every row is ticked yet";
  // Ticking Video again leaves no row unticked, so the choice goes back to full.
  ClickRow(dialog, 2);
  EXPECT_TRUE(dialog.FullRadio().isChecked());
  ClickRow(dialog, 0);
  EXPECT_THAT(Ticks(dialog), ElementsAre(true, true, true)) << "the hub's row cannot be unticked";
}

TEST_F(SettingsDialogTest, FullInstallationTicksEveryRowAndOkLeavesNothingDeselected) {
  plan::InstallSelection selection = Offer({"Orvo Photo", "Orvo Video"});
  selection.CustomInstallation = true;
  selection.DeselectedNames = {"Orvo Photo", "Orvo Video"};
  CInstallSettingsDlg dialog(nullptr, selection);
  dialog.show();
  EXPECT_THAT(Ticks(dialog), ElementsAre(true, false, false));
  // Choosing full ticks each row, whatever was deselected before.
  dialog.FullRadio().click();
  EXPECT_THAT(Ticks(dialog), ElementsAre(true, true, true));
  test::Click(dialog.OkButton());
  EXPECT_EQ(dialog.result(), kIdOk);
  // OK writes the choice back into `selection`: not custom, and no product deselected.
  EXPECT_FALSE(selection.CustomInstallation);
  EXPECT_THAT(selection.DeselectedNames, IsEmpty());
}

TEST_F(SettingsDialogTest, CancelAfterUncheckingLeavesTheSelectionAsItWas) {
  plan::InstallSelection selection = Offer({"Orvo Photo", "Orvo Video"});
  selection.DeselectedNames = {"Orvo Video"};
  // Runs once closing with Escape and once with close().
  for (const bool escape : {true, false}) {
    CInstallSettingsDlg dialog(nullptr, selection);
    dialog.show();
    // Unticks Photo, a change that must be thrown away.
    ClickRow(dialog, 1);
    if (escape) {
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      dialog.close();
    }
    EXPECT_EQ(dialog.result(), kIdOk) << "the dialog always ends with 1";
    EXPECT_FALSE(selection.CustomInstallation);
    // The deselection passed in is kept, and nothing is added to it.
    EXPECT_THAT(selection.DeselectedNames, ElementsAre("Orvo Video"));
  }
}

TEST_F(SettingsDialogTest, AnEmptyOfferShowsAnEmptyList) {
  plan::InstallSelection selection;
  CInstallSettingsDlg dialog(nullptr, selection);
  dialog.show();
  EXPECT_THAT(dialog.ProductList().Rows(), IsEmpty());
  // With no rows there is nothing to scroll, so the vertical bar stays hidden.
  EXPECT_FALSE(dialog.ProductList().VerticalBar().isVisible());
  test::Click(dialog.OkButton());
  EXPECT_THAT(selection.DeselectedNames, IsEmpty());
}

// The choice reaches the plan: a product unticked in the dialog has no steps in the plan built afterwards.
TEST_F(SettingsDialogTest, TheChoiceChangesThePlanThatIsBuilt) {
  orvo::test::TestRoot root;
  const std::string config = "C:\\Work\\install.ini";
  // The configuration uses CRLF line ends, and each of the actions a, b and c has an id, file,
  // address, uninstall id, display name and main file built from its letter.
  std::string ini = "[setup]\r\nproductionname=Orvo Suite\r\n\r\n";
  for (const char* letter : {"a", "b", "c"}) {
    ini += std::string("[action_") + letter + "]\r\nid=" + letter + "\r\nfilename=" + letter +
           ".zip\r\nurl=https://files.example/" + letter + ".zip\r\nuninstallid=U" + letter +
           "\r\ndisplayname=Product " + letter + "\r\nmainfile=" + letter + ".exe\r\n";
  }
  root.WriteFile(config, ini);
  plan::BuildInputs inputs;
  inputs.workFolder = "C:\\Work";
  inputs.localConfigFolder = "C:\\Local";
  plan::SuiteSettings suite;
  plan::InstallSelection selection;
  // The lambda captures `selection` by reference, so every build reads the choice as it stands at
  // that moment.
  const auto build = [&] { return plan::PlanBuilder(inputs, selection, suite, plan::MachineRuntimeChecks(), plan::RegisteredProducts())
        .BuildPlanFromFile(config);
  };
  // Copying the first plan into the selection fills ContentNames with the display names in file
  // order, which the dialog then offers.
  plan::SetPlanCopy(selection, build());
  ASSERT_THAT(selection.ContentNames, ElementsAre("Product a", "Product b", "Product c"));

  CInstallSettingsDlg dialog(nullptr, selection);
  dialog.show();
  // Row 2 is Product b because row 0 is the hub's.
  ClickRow(dialog, 2);  // Product b
  test::Click(dialog.OkButton());
  EXPECT_TRUE(selection.CustomInstallation);
  // The deselection is recorded by uninstall id: "U" followed by the letter.
  EXPECT_THAT(selection.DeselectedUninstallIds, ElementsAre("Ub"));
  std::vector<std::string> steps;
  for (const plan::PlanStep& step : build()) {
    // A step's name is its install display name, or its download display name when that is empty.
    steps.push_back(step.install_data.DisplayName.empty() ? step.download_data.DisplayName
                                                          : step.install_data.DisplayName);
  }
  // Products a and c give two steps each, b gives none, and the last step carries no display name.
  EXPECT_THAT(steps, ElementsAre("Product a", "Product a", "Product c", "Product c", ""));
}

// ---------------------------------------------------------------------------------------------------------
// Scrolling

TEST(ProductListScrollTest, TheBarsFollowTheContentAndTheClientTheyLeave) {
  struct Case {
    QSize content;
    bool vertical, horizontal;
    int v_max, h_max;
  };
  // A 166 x 243 client with bars 15 pixels thick.
  const QSize client(166, 243);
  const int bar = 15;
  // A bar shows when the content is larger than the client left after the other bar: 160 x 351
  // needs a vertical bar, which leaves a width of 151, too narrow, so a horizontal bar shows as
  // well; each maximum is the content minus the client left, 351 - 228 = 123 and 160 - 151 = 9.
  for (const Case& c : {Case{{120, 239}, false, false, 0, 0}, Case{{120, 351}, true, false, 108, 0},
                        Case{{160, 351}, true, true, 123, 9}, Case{{200, 100}, false, true, 0, 34},
                        Case{{200, 235}, true, true, 7, 49}}) {
    const ScrollLayout layout = LayOutScrollBars(client, c.content, bar, bar);
    EXPECT_EQ(layout.vertical.shown, c.vertical) << c.content.width() << "x" << c.content.height();
    EXPECT_EQ(layout.horizontal.shown, c.horizontal) << c.content.width() << "x" << c.content.height();
    EXPECT_EQ(layout.vertical.maximum, c.v_max);
    EXPECT_EQ(layout.horizontal.maximum, c.h_max);
    EXPECT_EQ(layout.client, QSize(client.width() - (c.vertical ? bar : 0), client.height() - (c.horizontal ? bar : 0)));
    if (c.vertical) {
      // For 120 x 351 the page is 243 * 108 / 351 = 74, in integer arithmetic.
      EXPECT_EQ(layout.vertical.page, layout.client.height() * c.v_max / c.content.height());
    }
  }
}

TEST(ProductListScrollTest, LineStepsMoveAFifthOfTheRangeVerticallyAndTheWholeRangeAcross) {
  using I = ScrollInput;
  struct Case {
    bool vertical;
    ScrollInput input;
    int position, maximum, expected;
  };
  // With maximum 99 the range is 100, so a vertical line or page moves 20; horizontally a line
  // moves the whole range of 50. Page back from 30 goes to -20, and the end is maximum + 1.
  for (const Case& c : {Case{true, I::kLineForward, 0, 99, 20}, Case{true, I::kPageForward, 20, 99, 40},
                        Case{true, I::kLineBack, 40, 99, 20}, Case{true, I::kLineForward, 1, 3, 5},
                        Case{false, I::kLineForward, 0, 49, 50}, Case{false, I::kPageBack, 30, 49, -20},
                        Case{true, I::kStart, 70, 99, 0}, Case{true, I::kEnd, 0, 99, 100}}) {
    EXPECT_EQ(ScrollPosition(c.vertical, c.input, c.position, c.maximum), c.expected);
  }
  // Maps the position 50 with maximum 99 to the offset 49.
  EXPECT_EQ(ScrollOffset(50, 99), 49);
}

// With more rows than fit, every row can be scrolled into view, by the bar and by the wheel.
TEST_F(SettingsDialogTest, ManyRowsScrollByAFifthPerLineAndByTheWheelDelta) {
  // Twelve products plus the hub's row make 13 rows, more than the list shows at once.
  std::vector<std::string> names;
  for (int i = 1; i <= 12; ++i) names.push_back("Orvo Product " + std::to_string(i));
  plan::InstallSelection selection = Offer(names);
  CInstallSettingsDlg dialog(nullptr, selection);
  dialog.show();
  CSubSettingsDlg& list = dialog.ProductList();
  QScrollBar& bar = list.VerticalBar();
  ASSERT_TRUE(bar.isVisible());
  EXPECT_FALSE(list.HorizontalBar().isVisible());
  // 15 + 28 * 13 = 379 pixels.
  EXPECT_EQ(list.ContentSize().height(), 15 + 28 * 13);
  // Positions run from 0 to the maximum, so the range counts one more.
  const int range = bar.maximum() + 1;
  bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(bar.value(), range / 5);
  // The list's offset follows the bar's value through ScrollOffset.
  EXPECT_EQ(list.Offset().y(), ScrollOffset(range / 5, bar.maximum()));

  bar.setValue(0);
  const QPointF inside(20, 20);
  // An angle delta of -120 is one notch toward the end of the list.
  QWheelEvent notch(inside, list.mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&list, &notch);
  // One notch moves the bar 120, or only to its maximum when less is left.
  EXPECT_EQ(bar.value(), std::min(120, bar.maximum()));

  bar.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(bar.value(), bar.maximum());
  // Row geometry is in content coordinates; moving it back by the offset gives where the row sits
  // in view.
  const QRect last = list.Rows().back()->geometry().translated(-list.Offset());
  EXPECT_LE(last.bottom(), bar.height()) << "the last row comes into view";
}

// ---------------------------------------------------------------------------------------------------------
// The report form

class ReportFormTest : public SettingsDialogTest {
 protected:
  // Fills all four fields, with only the address varying between cases.
  void Fill(CReportDlg& form, const char* email) {
    form.NameEdit().setText("Ann");
    form.EmailEdit().setText(email);
    form.SubjectEdit().setText("Install failed");
    form.MessageEdit().setPlainText("It stopped.\nTwice now.");
  }
};

TEST_F(ReportFormTest, SendIsEnabledOnTheCheckTimerOnlyForAFullFormWithAGoodAddress) {
  CReportDlg form(nullptr, "C:\\Temp\\Installer.log", telemetry::CanSendReport);
  // The stepped timers are put in before show, so the check timer the dialog starts is one of
  // them.
  test::SteppedDialogTimers& timers = test::UseSteppedTimers(form);
  form.show();
  EXPECT_EQ(form.windowTitle(), "Error Report");
  EXPECT_EQ(timers.Period(CReportDlg::kCheckTimer), std::chrono::milliseconds(100));
  EXPECT_FALSE(form.SendButton().isEnabled());
  struct Case {
    const char* email;
    bool enabled;
  };
  // Filling the form alone must leave the button as the last tick set it.
  bool previous = false;
  for (const Case& c : {Case{"ann.lee@mail.com", true}, Case{"ann@mail.co.uk", true}, Case{"ann@mailcom", false},
                        Case{"ann@Mail.com", false}, Case{"ann@mail.com", true}, Case{"", false}}) {
    Fill(form, c.email);
    EXPECT_EQ(form.SendButton().isEnabled(), previous) << "only the timer changes it";
    timers.Fire(CReportDlg::kCheckTimer);
    EXPECT_EQ(form.SendButton().isEnabled(), c.enabled) << c.email;
    previous = c.enabled;
  }
  form.SubjectEdit().clear();
  Fill(form, "ann@mail.com");
  // Only the message is empty now, and that alone keeps Send disabled.
  form.MessageEdit().clear();
  timers.Fire(CReportDlg::kCheckTimer);
  EXPECT_FALSE(form.SendButton().isEnabled()) << "every field is needed";
}

// Send looks at the form once more when it is clicked: a field emptied since the last check is not sent.
TEST_F(ReportFormTest, AFieldEmptiedAfterTheLastCheckIsNotSent) {
  CReportDlg form(nullptr, "C:\\Temp\\Installer.log", telemetry::CanSendReport);
  test::SteppedDialogTimers& timers = test::UseSteppedTimers(form);
  form.show();
  Fill(form, "ann@mail.com");
  timers.Fire(CReportDlg::kCheckTimer);
  ASSERT_TRUE(form.SendButton().isEnabled());
  // The address is emptied after the last tick, so Send is still enabled when it is clicked.
  form.EmailEdit().clear();
  test::Click(form.SendButton());
  EXPECT_FALSE(form.Sent().has_value());
  // Nothing is sent, and the form stays open for the user to finish.
  EXPECT_TRUE(form.isVisible());
}

TEST_F(ReportFormTest, SendKeepsTheFourTextsWithWindowsLineBreaksAndCloseKeepsNothing) {
  CReportDlg form(nullptr, "C:\\Temp\\Installer.log", telemetry::CanSendReport);
  test::SteppedDialogTimers& timers = test::UseSteppedTimers(form);
  std::vector<std::string> opened;
  // The opener records each target instead of opening it.
  form.SetOpener([&](const std::string& target) { opened.push_back(target); });
  form.show();
  EXPECT_EQ(form.LogLink().text(), "Installer.log");
  EXPECT_EQ(form.LogLink().Font().face, "Open Sans");
  test::Click(form.LogLink());
  // The link shows only the file name but opens the full path.
  EXPECT_THAT(opened, ElementsAre("C:\\Temp\\Installer.log"));
  Fill(form, "ann@mail.com");
  timers.Fire(CReportDlg::kCheckTimer);
  test::Click(form.SendButton());
  ASSERT_TRUE(form.Sent().has_value());
  EXPECT_EQ(form.result(), kIdOk);
  EXPECT_EQ(form.Sent()->name, "Ann");
  EXPECT_EQ(form.Sent()->email, "ann@mail.com");
  EXPECT_EQ(form.Sent()->subject, "Install failed");
  // The plain-text line break comes back as CRLF.
  EXPECT_EQ(form.Sent()->message, "It stopped.\r\nTwice now.");
  // Sending stops the check timer.
  EXPECT_FALSE(timers.Running(CReportDlg::kCheckTimer));

  // A second form without stepped timers: closing it sends nothing and does not end with OK.
  CReportDlg closed(nullptr, "C:\\Temp\\Installer.log", telemetry::CanSendReport);
  closed.show();
  Fill(closed, "ann@mail.com");
  closed.close();
  EXPECT_FALSE(closed.Sent().has_value());
  EXPECT_NE(closed.result(), kIdOk);
}

}  // namespace
}  // namespace orvo::ui
