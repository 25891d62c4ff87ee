// The image check box (with its link mode) and the expander.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/control_painting.h"
#include "ui/custom_image_button.h"
#include "ui/custom_image_check.h"
#include "ui/resource_images.h"
#include "ui/widget_harness.h"

namespace orvo::ui {
namespace {

using std::chrono::milliseconds;
using test::ColourAt;

const QColor kWindow(250, 250, 250);
const QColor kText(29, 29, 31);

class ImageCheckTest : public ::testing::Test {
 protected:
  ImageCheckTest() {
    check_.resize(300, 24);
    check_.setText("I accept the terms in the license agreement *");
    check_.SetColours({kWindow, kWindow, kText});
  }

  // A point on the box's face in the image's own 20 x 20 pixels, clear of the tick.
  QPointF OnBox() const {
    const double scale = ImageScale(check_);
    return {4.5 * scale, (check_.height() - 20 * scale) / 2 + 4.5 * scale};
  }

  CCustomImageCheckCtrlT check_;
  test::SteppedHoverTimer& timer_ = test::UseSteppedTimer(check_);
};

TEST_F(ImageCheckTest, AClickTogglesTheStateAndTheImageBeforeTheOwnerHearsOfIt) {
  bool checked_at_click = false;
  QObject::connect(&check_, &QAbstractButton::clicked, [&] { checked_at_click = check_.Checked(); });
  QSignalSpy toggled(&check_, &QAbstractButton::toggled);
  EXPECT_EQ(check_.CurrentImage(), kImageUnchecked);
  EXPECT_TRUE(ColourAt(test::RenderWidget(check_), OnBox(), {255, 255, 255}));

  test::Click(check_);
  EXPECT_TRUE(check_.Checked());
  EXPECT_TRUE(checked_at_click);
  EXPECT_EQ(toggled.count(), 1);
  EXPECT_EQ(check_.CurrentImage(), kImageChecked);
  EXPECT_TRUE(ColourAt(test::RenderWidget(check_), OnBox(), {42, 171, 111}, 4));

  test::Click(check_);
  EXPECT_FALSE(check_.Checked());
  EXPECT_EQ(check_.CurrentImage(), kImageUnchecked);
}

TEST_F(ImageCheckTest, ReleasingOutsideTheBoxLeavesItsStateAlone) {
  QSignalSpy clicked(&check_, &QAbstractButton::clicked);
  test::MousePress(check_, {5, 12});
  test::MouseMove(check_, {5, 80}, Qt::LeftButton);
  test::MouseRelease(check_, {5, 80});
  EXPECT_FALSE(check_.Checked()) << "the owner hears of no click, so the box must not change";
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_FALSE(check_.Pressed());
}

TEST_F(ImageCheckTest, HoverShowsTheHoveredImageOfTheState) {
  test::MouseMove(check_, {5, 12});
  timer_.Advance(milliseconds(39));
  EXPECT_EQ(check_.CurrentImage(), kImageUnchecked);
  timer_.Advance(milliseconds(1));
  EXPECT_EQ(check_.CurrentImage(), kImageUncheckedHovered);
  EXPECT_TRUE(ColourAt(test::RenderWidget(check_), OnBox(), {242, 250, 246}, 4));
  test::MouseLeave(check_);
  EXPECT_EQ(check_.CurrentImage(), kImageUnchecked);

  check_.SetChecked(true);
  test::Hover(check_, timer_);
  EXPECT_EQ(check_.CurrentImage(), kImageCheckedHovered);
  EXPECT_TRUE(ColourAt(test::RenderWidget(check_), OnBox(), {31, 153, 96}, 4));
  test::MouseLeave(check_);
  EXPECT_EQ(check_.CurrentImage(), kImageChecked);
}

TEST_F(ImageCheckTest, DisablingShowsTheDisabledImageOnlyOnceTheStateIsSetAgain) {
  check_.SetChecked(true);
  check_.setEnabled(false);
  EXPECT_EQ(check_.CurrentImage(), kImageChecked);
  const QImage before = test::RenderWidget(check_);
  const QColor text = test::DarkestPixel(before, check_.TextArea());
  EXPECT_NEAR(text.red(), 109, 6) << "the text greys at once";

  check_.SetChecked(true);
  EXPECT_EQ(check_.CurrentImage(), kImageCheckedDisabled);
  EXPECT_TRUE(ColourAt(test::RenderWidget(check_), OnBox(), {204, 204, 204}, 4));
  check_.SetChecked(false);
  EXPECT_EQ(check_.CurrentImage(), kImageUnchecked);
}

TEST_F(ImageCheckTest, DoesNotToggleLeavesTheStateToTheOwner) {
  check_.SetDoesNotToggle(true);
  QSignalSpy clicked(&check_, &QAbstractButton::clicked);
  test::Click(check_);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_FALSE(check_.Checked());
  EXPECT_EQ(check_.CurrentImage(), kImageUnchecked);
}

TEST_F(ImageCheckTest, TheTextStartsAfterTheScaledImageAndThePreferredWidthHoldsBoth) {
  const double scale = ImageScale(check_);
  EXPECT_DOUBLE_EQ(scale, 2.0 / 3.0) << "96 dpi";
  EXPECT_DOUBLE_EQ(check_.TextArea().left(), 20 * scale + 10);
  const double text_width = QFontMetricsF(check_.Font().ToFont()).horizontalAdvance(check_.text());
  EXPECT_EQ(check_.PreferredWidth(), static_cast<int>(std::ceil(text_width + 20 * scale + 10)));
  EXPECT_TRUE(test::ControlTextFits(check_));
  check_.resize(check_.PreferredWidth() - 2, 24);
  EXPECT_FALSE(test::ControlTextFits(check_));

  // Nothing is drawn left of the text but the box.
  const QImage image = test::RenderWidget(check_);
  EXPECT_TRUE(ColourAt(image, {20 * scale + 5, 12}, kWindow));
  EXPECT_TRUE(test::Contains(image, check_.TextArea(), kText, 8));
}

TEST_F(ImageCheckTest, AFocusFrameInCheckBoxModeFramesTheTextBand) {
  check_.SetFocusFrame(true);
  const QImage image = test::RenderWidget(check_);
  const double scale = ImageScale(check_);
  const double band = 20 * scale * 1.2;
  const QColor frame = CCustomImageCheckCtrlT::kFocusFrame;
  EXPECT_TRUE(ColourAt(image, {20 * scale + 10, 12 - band / 2}, frame));
  EXPECT_FALSE(test::Contains(image, QRectF(0, 0, 300, 12 - band / 2 - 0.5), frame, 8)) << "nothing above the band";
}

class LinkTest : public ImageCheckTest {
 protected:
  LinkTest() {
    check_.SetLinkMode(true);
    check_.setText("Open the log");
  }
};

TEST_F(LinkTest, ALinkHasNoHoverLookAndIgnoresSetChecked) {
  test::MouseMove(check_, {20, 12});
  EXPECT_FALSE(timer_.Waiting());
  EXPECT_TRUE(check_.MouseLeft());
  check_.SetChecked(true);
  EXPECT_FALSE(check_.Checked());
  const QImage image = test::RenderWidget(check_);
  EXPECT_TRUE(ColourAt(image, OnBox(), kWindow)) << "no box";
  EXPECT_DOUBLE_EQ(check_.TextArea().left(), 10);
}

TEST_F(LinkTest, TheLinkColourIsBlueBlackWhenPlainAndRedForTheCountdown) {
  const struct {
    bool plain;
    int id;
    QColor colour;
  } cases[] = {{false, 1004, {7, 107, 206}}, {true, 1004, {0, 0, 0}}, {false, 1068, {255, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    check_.SetPlainLink(c.plain);
    check_.SetControlId(c.id);
    check_.setEnabled(false);  // a link keeps its colour when disabled
    const QImage image = test::RenderWidget(check_);
    EXPECT_TRUE(test::Contains(image, check_.TextArea(), c.colour, 8));
    const QColor darkest = test::DarkestPixel(image, check_.TextArea());
    EXPECT_GE(darkest.lightness(), c.colour.lightness() - 4);
  }
}

TEST_F(LinkTest, AClickAsksTheOwnerForTheLogOrTheProgramInformation) {
  QSignalSpy log(&check_, &CCustomImageCheckCtrlT::openLogRequested);
  QSignalSpy info(&check_, &CCustomImageCheckCtrlT::programInfoRequested);
  test::Click(check_);
  EXPECT_EQ(log.count() + info.count(), 0) << "a link with neither flag only clicks";

  check_.SetOpensProgramInfo(true);
  test::Click(check_);
  ASSERT_EQ(info.count(), 1);
  const auto font = info.at(0).at(0).value<FontDescription>();
  EXPECT_EQ(font.points, 8);
  EXPECT_EQ(font.weight, 400);

  check_.SetOpensLog(true);  // the log wins over the program information
  test::Click(check_);
  EXPECT_EQ(log.count(), 1);
  EXPECT_EQ(info.count(), 1);
}

TEST_F(LinkTest, ACentredLinkPlacesItsMeasuredLineInTheMiddleAndFramesOnlyIt) {
  check_.resize(300, 40);
  check_.SetCentreVertically(true);
  check_.SetExtraTextFlags(Qt::AlignHCenter);
  check_.SetFocusFrame(true);
  const QRectF line = check_.TextArea();
  const QFontMetricsF metrics(check_.Font().ToFont());
  EXPECT_NEAR(line.width(), metrics.horizontalAdvance(check_.text()), 1);
  EXPECT_NEAR(line.center().x(), 150, 1);
  EXPECT_NEAR(line.center().y(), 20, 1);
  const QImage image = test::RenderWidget(check_);
  const QColor frame = CCustomImageCheckCtrlT::kFocusFrame;
  EXPECT_TRUE(test::Contains(image, QRectF(line.left() - 1, line.top() - 1, 3, 3), frame));
  EXPECT_TRUE(test::Contains(image, QRectF(line.right() - 2, line.bottom() - 2, 3, 3), frame));
  EXPECT_TRUE(ColourAt(image, {0, 0}, kWindow)) << "the client edge is not framed";
}

class ExpanderTest : public ::testing::Test {
 protected:
  ExpanderTest() {
    expander_.resize(160, 24);
    expander_.setText("Customize");
  }

  CCustomImageButtonCtrlT expander_;
  test::SteppedHoverTimer& timer_ = test::UseSteppedTimer(expander_);
};

TEST_F(ExpanderTest, EachClickTogglesTheFlagAndTheArrowBeforeTheOwnerReadsIt) {
  std::vector<bool> seen;
  QObject::connect(&expander_, &QAbstractButton::clicked, [&] { seen.push_back(expander_.Expanded()); });
  EXPECT_FALSE(expander_.Expanded());
  EXPECT_EQ(expander_.CurrentArrow(), kImageArrowDown);

  test::Click(expander_);
  EXPECT_EQ(expander_.CurrentArrow(), kImageArrowUp);
  test::Hover(expander_, timer_);
  EXPECT_EQ(expander_.CurrentArrow(), kImageArrowUpHovered);
  test::Click(expander_);
  EXPECT_EQ(expander_.CurrentArrow(), kImageArrowDown);
  test::Hover(expander_, timer_);
  EXPECT_EQ(expander_.CurrentArrow(), kImageArrowDownHovered);
  test::MouseLeave(expander_);
  EXPECT_EQ(expander_.CurrentArrow(), kImageArrowDown);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));

  // Released outside: no click, so the flag stays with what the owner last saw.
  test::MousePress(expander_, {5, 12});
  test::MouseRelease(expander_, {5, 90});
  EXPECT_FALSE(expander_.Expanded());

  expander_.SetExpanded(true);  // the owner closes or opens the area itself
  EXPECT_EQ(expander_.CurrentArrow(), kImageArrowUp);
}

TEST_F(ExpanderTest, DrawsTheArrowAndTheTextBesideItInBothStates) {
  const double scale = ImageScale(expander_);
  EXPECT_DOUBLE_EQ(expander_.TextArea().left(), 20 * scale + 2);
  const QRectF arrow(0, 12 - 10 * scale, 20 * scale, 20 * scale);
  for (bool expanded : {false, true}) {
    SCOPED_TRACE(expanded);
    expander_.SetExpanded(expanded);
    // At 2x the arrow's stroke covers whole pixels in its own colour.
    const QImage image = test::RenderWidget(expander_, 2);
    EXPECT_TRUE(ColourAt(image, {150, 2}, {255, 255, 255}));
    EXPECT_TRUE(test::Contains(image, arrow, {109, 109, 109}, 10));
    EXPECT_TRUE(test::Contains(image, expander_.TextArea(), {29, 29, 31}, 8));
    EXPECT_TRUE(test::ControlTextFits(expander_));
    // The point of the arrow: low while collapsed, high while expanded.
    const QRectF upper(arrow.left(), arrow.top(), arrow.width(), arrow.height() * 0.45);
    EXPECT_EQ(test::Contains(image, QRectF(upper.center().x() - 1, upper.top(), 2, upper.height()),
                             {109, 109, 109}, 40),
              expanded);
  }
  expander_.SetExpanded(false);
  test::Hover(expander_, timer_);
  EXPECT_TRUE(test::Contains(test::RenderWidget(expander_, 2), arrow, {42, 171, 111}, 10));
}

TEST_F(ExpanderTest, TwoExpandersKeepTheirOwnArrows) {
  CCustomImageButtonCtrlT other;
  other.resize(160, 24);
  test::Hover(expander_, timer_);
  test::Click(other);
  EXPECT_EQ(expander_.CurrentArrow(), kImageArrowDownHovered);
  EXPECT_EQ(other.CurrentArrow(), kImageArrowUp);
}

}  // namespace
}  // namespace orvo::ui
