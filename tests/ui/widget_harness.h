// Widget tests on Qt's offscreen platform: rendering a widget to an image (at 1x or 2x) and saving it under
// the build folder to be looked at, reading probe pixels, synthetic mouse input, a hover timer stepped by hand,
// and the check that a text fits its control.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "ui/dialog_timers.h"
#include "ui/hover_timer.h"

class QLabel;
class QWidget;

namespace orvo::ui {
class CustomControlBase;
}

namespace orvo::test {

// The widget as it paints itself, at `scale` device pixels per device-independent pixel.
QImage RenderWidget(QWidget& widget, double scale = 1);
// Writes the image as <name>.png into the build folder's ui-renders/ and returns the path.
QString SaveRendering(const QImage& image, const QString& name);

// The colour at a point given in device-independent pixels.
QColor PixelAt(const QImage& image, QPointF point);
::testing::AssertionResult ColourAt(const QImage& image, QPointF point, const QColor& expected, int tolerance = 2);
// Whether some pixel of `area` (device-independent pixels) has the colour.
bool Contains(const QImage& image, const QRectF& area, const QColor& colour, int tolerance = 2);
// The darkest pixel of `area`: on a light face, the full colour of the text drawn there.
QColor DarkestPixel(const QImage& image, const QRectF& area);

// Single-line text in `font` within `area`.
::testing::AssertionResult TextFits(const QString& text, const QFont& font, const QRectF& area);
// A label's text within its contents, wrapped when the label wraps; rich text laid out as rich text.
::testing::AssertionResult LabelTextFits(const QLabel& label);
::testing::AssertionResult ControlTextFits(const ui::CustomControlBase& control);

// Mouse input delivered straight to the widget, as the window system would.
void MouseMove(QWidget& widget, QPointF at, Qt::MouseButtons held = Qt::NoButton);
void MousePress(QWidget& widget, QPointF at);
void MouseRelease(QWidget& widget, QPointF at);
void MouseLeave(QWidget& widget);
void Click(QWidget& widget);

// A hover timer that fires when the test says enough time has passed.
class SteppedHoverTimer final : public ui::HoverTimer {
 public:
  void Start(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void Stop() override { waiting_ = false; }
  bool Waiting() const override { return waiting_; }
  void Advance(std::chrono::milliseconds step);
  std::chrono::milliseconds Delay() const { return delay_; }

 private:
  std::chrono::milliseconds delay_{0};
  std::chrono::milliseconds elapsed_{0};
  std::function<void()> fire_;
  bool waiting_ = false;
};

// A dialog's timers fired by the test: nothing runs until Fire.
class SteppedDialogTimers final : public ui::DialogTimers {
 public:
  void Set(int id, std::chrono::milliseconds period) override { periods_[id] = period; }
  void Kill(int id) override { periods_.erase(id); }
  bool Running(int id) const override { return periods_.count(id) != 0; }
  std::chrono::milliseconds Period(int id) const;
  // One tick of the timer, when it runs; false when it does not.
  bool Fire(int id);

 private:
  std::map<int, std::chrono::milliseconds> periods_;
};

// Gives the dialog stepped timers and returns them (the dialog owns them).
template <typename Dialog>
SteppedDialogTimers& UseSteppedTimers(Dialog& dialog) {
  auto timers = std::make_unique<SteppedDialogTimers>();
  SteppedDialogTimers& stepped = *timers;
  dialog.SetTimers(std::move(timers));
  return stepped;
}

// Gives the control a stepped timer and returns it (the control owns it).
SteppedHoverTimer& UseSteppedTimer(ui::CustomControlBase& control);
// Moves the mouse onto the control and lets its hover time pass.
void Hover(ui::CustomControlBase& control, SteppedHoverTimer& timer);

}  // namespace orvo::test
