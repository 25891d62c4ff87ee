// The flat button and the main button: their looks in each state, the hover time, and pressing.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ui/custom_button.h"
#include "ui/custom_main_button.h"
#include "ui/widget_harness.h"

namespace orvo::ui {
namespace {

using std::chrono::milliseconds;
using test::ColourAt;

const QPointF kFace(6, 16);  // on the face, clear of the border and the text

class CustomButtonTest : public ::testing::Test {
 protected:
  CustomButtonTest() {
    button_.resize(120, 32);
    button_.setText("Cancel");
    button_.SetFontDescription({.points = 12, .weight = 700});
  }

  QColor Face() { return test::PixelAt(test::RenderWidget(button_), kFace); }

  CCustomButtonCtrlT button_;
  test::SteppedHoverTimer& timer_ = test::UseSteppedTimer(button_);
};

TEST_F(CustomButtonTest, HoverShowsOnlyOnceTheMouseHasRestedForTheHoverTime) {
  EXPECT_EQ(button_.HoverTime(), milliseconds(40));
  EXPECT_TRUE(button_.MouseLeft());
  test::MouseMove(button_, {30, 10});
  EXPECT_FALSE(button_.MouseLeft());
  timer_.Advance(milliseconds(30));
  test::MouseMove(button_, {31, 10});  // a move starts the wait again
  timer_.Advance(milliseconds(39));
  EXPECT_EQ(Face(), CCustomButtonCtrlT::kNormal.background);
  timer_.Advance(milliseconds(1));
  EXPECT_EQ(Face(), CCustomButtonCtrlT::kHover.background);

  test::MouseLeave(button_);
  EXPECT_TRUE(button_.MouseLeft());
  EXPECT_EQ(Face(), CCustomButtonCtrlT::kNormal.background);
}

TEST_F(CustomButtonTest, PressingShowsThePressedLookUntilTheReleaseEvenOutside) {
  QSignalSpy clicked(&button_, &QAbstractButton::clicked);
  test::Hover(button_, timer_);
  test::MousePress(button_, {30, 10});
  EXPECT_TRUE(button_.Pressed());
  EXPECT_EQ(Face(), CCustomButtonCtrlT::kPressed.background);

  // Neither the hover wait nor leaving changes the look while the button is held.
  test::MouseMove(button_, {30, 12}, Qt::LeftButton);
  timer_.Advance(milliseconds(40));
  test::MouseMove(button_, {200, 12}, Qt::LeftButton);
  test::MouseLeave(button_);
  EXPECT_EQ(Face(), CCustomButtonCtrlT::kPressed.background);

  test::MouseRelease(button_, {200, 12});
  EXPECT_FALSE(button_.Pressed());
  EXPECT_EQ(Face(), CCustomButtonCtrlT::kNormal.background);
  EXPECT_EQ(clicked.count(), 0) << "released outside: no click";

  test::Click(button_);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(Face(), CCustomButtonCtrlT::kNormal.background);

  // Disabled while held, the button hears no release.
  test::MousePress(button_, {30, 10});
  button_.setEnabled(false);
  EXPECT_FALSE(button_.Pressed());
  EXPECT_EQ(Face(), CCustomButtonCtrlT::kNormal.background);
}

TEST_F(CustomButtonTest, PaintsBorderAndTextAndGreysTheTextWhenDisabled) {
  const ControlColours loud{{255, 255, 255}, {173, 173, 173}, {200, 0, 0}};
  button_.SetColours(loud, loud, loud);
  QImage image = test::RenderWidget(button_);
  EXPECT_TRUE(ColourAt(image, {60, 0}, CCustomButtonCtrlT::kNormal.border));
  EXPECT_TRUE(ColourAt(image, {0, 16}, CCustomButtonCtrlT::kNormal.border));
  EXPECT_TRUE(ColourAt(image, {119, 16}, CCustomButtonCtrlT::kNormal.border));
  EXPECT_TRUE(ColourAt(image, {60, 31}, CCustomButtonCtrlT::kNormal.border));
  EXPECT_NE(test::PixelAt(image, {0, 0}), CCustomButtonCtrlT::kNormal.border) << "the corner is rounded off";
  EXPECT_TRUE(test::Contains(image, button_.TextArea(), {200, 0, 0}, 8));

  button_.setEnabled(false);
  image = test::RenderWidget(button_);
  EXPECT_TRUE(ColourAt(image, kFace, {255, 255, 255}));
  EXPECT_FALSE(test::Contains(image, button_.TextArea(), {200, 0, 0}, 60));
  const QColor text = test::DarkestPixel(image, button_.TextArea());
  EXPECT_NEAR(text.red(), 109, 6);
  EXPECT_NEAR(text.green(), 109, 6);
  EXPECT_NEAR(text.blue(), 109, 6);
}

TEST_F(CustomButtonTest, TheFocusFrameIsADottedBlackFrameInPlaceOfTheBorder) {
  button_.SetFocusFrame(true);
  const QImage image = test::RenderWidget(button_);
  EXPECT_TRUE(ColourAt(image, {0, 0}, Qt::black)) << "square corner, dotted frame starts there";
  EXPECT_TRUE(ColourAt(image, {1, 0}, CCustomButtonCtrlT::kNormal.background));
  EXPECT_TRUE(ColourAt(image, {2, 0}, Qt::black));
  EXPECT_FALSE(test::Contains(image, QRectF(0, 0, 120, 1), CCustomButtonCtrlT::kNormal.border, 2));
  EXPECT_TRUE(ColourAt(image, kFace, CCustomButtonCtrlT::kNormal.background));
}

TEST(HoverTimerTest, TheControlsOwnTimerShowsTheHoverLookFromQtsEventLoop) {
  CCustomButtonCtrlT button;
  button.resize(120, 32);
  test::MouseMove(button, {30, 10});
  EXPECT_EQ(button.Current().background, CCustomButtonCtrlT::kNormal.background);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return button.Current().background == CCustomButtonCtrlT::kHover.background; }, 10000));
}

class CustomMainButtonTest : public ::testing::Test {
 protected:
  CustomMainButtonTest() {
    button_.resize(160, 40);
    button_.setText("Install Now");
    button_.SetFontDescription({.face = kOpenSans, .points = 12, .weight = 700});
  }

  QColor Face() { return test::PixelAt(test::RenderWidget(button_), {8, 20}); }

  CCustomMainButtonCtrlT button_;
  test::SteppedHoverTimer& timer_ = test::UseSteppedTimer(button_);
};

TEST_F(CustomMainButtonTest, GreenWhenEnabledDarkerWhenHoveredOrPressedGreyWhenDisabled) {
  QImage image = test::RenderWidget(button_);
  EXPECT_TRUE(ColourAt(image, {8, 20}, {42, 171, 111}));
  EXPECT_TRUE(ColourAt(image, {0, 0}, {250, 250, 250})) << "the window background shows in the corner";
  EXPECT_TRUE(test::Contains(image, button_.TextArea(), {255, 255, 255}, 4));

  test::MouseMove(button_, {20, 20});
  timer_.Advance(milliseconds(99));
  EXPECT_EQ(Face(), QColor(42, 171, 111)) << "the main button waits 100 ms";
  timer_.Advance(milliseconds(1));
  EXPECT_EQ(Face(), QColor(31, 153, 96));
  EXPECT_EQ(button_.CurrentText(), QColor(233, 233, 233));
  test::MouseLeave(button_);
  EXPECT_EQ(Face(), QColor(42, 171, 111));

  test::MousePress(button_, {20, 20});
  EXPECT_EQ(Face(), QColor(31, 153, 96));
  test::MouseRelease(button_, {20, 20});
  EXPECT_EQ(Face(), QColor(42, 171, 111));

  button_.setEnabled(false);
  image = test::RenderWidget(button_);
  EXPECT_TRUE(ColourAt(image, {8, 20}, {204, 204, 204}));
  EXPECT_TRUE(test::Contains(image, button_.TextArea(), {233, 233, 233}, 4));
  button_.setEnabled(true);
  EXPECT_EQ(Face(), QColor(42, 171, 111));
}

TEST_F(CustomMainButtonTest, AButtonDisabledDuringItsClickOrItsHoverWaitKeepsTheDisabledLook) {
  // The owner disables the button when it hears of the click (Install Now starts the install).
  QObject::connect(&button_, &QAbstractButton::clicked, [this] { button_.setEnabled(false); });
  test::Click(button_);
  EXPECT_EQ(Face(), QColor(204, 204, 204));

  button_.setEnabled(true);
  test::MouseMove(button_, {20, 20});
  button_.setEnabled(false);
  timer_.Advance(milliseconds(100));
  EXPECT_EQ(Face(), QColor(204, 204, 204));
}

TEST_F(CustomMainButtonTest, TheFocusFrameIsRoyalBlueOverTheGreenFace) {
  button_.SetFocusFrame(true);
  const QImage image = test::RenderWidget(button_);
  EXPECT_TRUE(test::Contains(image, QRectF(3, 3, 154, 3), {65, 105, 225}));
  EXPECT_FALSE(test::Contains(image, QRectF(0, 0, 160, 3), {65, 105, 225}, 10)) << "inset by 3 pixels";
  EXPECT_TRUE(ColourAt(image, {80, 1}, {42, 171, 111}));
  EXPECT_TRUE(ColourAt(image, {12, 20}, {42, 171, 111}));
  EXPECT_TRUE(test::Contains(image, button_.TextArea(), {255, 255, 255}, 4)) << "the text stays readable";
}

}  // namespace
}  // namespace orvo::ui
