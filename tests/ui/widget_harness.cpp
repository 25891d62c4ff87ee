/*
 * Gives widget tests a way to paint a widget into an image and read its pixels, to check that
 * texts fit, to send mouse input and to drive hover and dialog timers by hand. Every probe takes
 * device-independent coordinates and multiplies them by the image's device pixel ratio, so one
 * check works on a 1x or a 2x rendering. Mouse events are sent synchronously with
 * QApplication::sendEvent, so the widget has handled them before the call returns. The stepped
 * timers replace a control's or dialog's own timers, and nothing fires until the test advances or
 * fires them.
 */
#include "ui/widget_harness.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

#include <cmath>
#include <memory>
#include <utility>

#include "ui/custom_control_base.h"

namespace orvo::test {
namespace {

// Formats red, green and blue for failure messages; alpha is left out.
QString Describe(const QColor& colour) {
  return QString("(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// Each channel may differ by up to `tolerance`, inclusive, and alpha is ignored: (100, 100, 100)
// is near (102, 98, 101) at tolerance 2 but not at 1.
bool Near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// toAlignedRect rounds outward to whole pixels, and the intersection keeps the callers' loops
// inside the image: area (10.5, 0, 2, 2) at scale 2 becomes (21, 0, 4, 4).
QRect DevicePixels(const QImage& image, const QRectF& area) {
  const double scale = image.devicePixelRatio();
  const QRectF scaled(area.topLeft() * scale, area.size() * scale);
  return scaled.toAlignedRect().intersected(image.rect());
}

// The global position comes from mapToGlobal, and no keyboard modifiers are held.
void Send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

}  // namespace

// Polishing first applies the style, so the image shows the widget as it looks on screen.
QImage RenderWidget(QWidget& widget, double scale) {
  widget.ensurePolished();
  const QSize size = widget.size();
  // Sizes are rounded up so a fractional scale loses no edge: 101 pixels at 1.5 give 152.
  QImage image(QSize(static_cast<int>(std::ceil(size.width() * scale)),
                     static_cast<int>(std::ceil(size.height() * scale))),
               QImage::Format_ARGB32_Premultiplied);
  // With the ratio set, render paints in device-independent coordinates and Qt does the scaling.
  image.setDevicePixelRatio(scale);
  image.fill(Qt::magenta);  // whatever the widget leaves unpainted stands out
  widget.render(&image);
  return image;
}

QString SaveRendering(const QImage& image, const QString& name) {
  // ORVO_UI_RENDER_DIR is a macro that must be defined at build time; mkpath also creates missing
  // parent folders.
  QDir().mkpath(ORVO_UI_RENDER_DIR);
  const QString path = QString(ORVO_UI_RENDER_DIR) + "/" + name + ".png";
  // A failed save is only a non-fatal failure, and the path is returned anyway.
  EXPECT_TRUE(image.save(path)) << path.toStdString();
  return path;
}

// The coordinates are truncated, not rounded: (10.6, 3.2) at scale 2 reads pixel (21, 6).
QColor PixelAt(const QImage& image, QPointF point) {
  const double scale = image.devicePixelRatio();
  return image.pixelColor(static_cast<int>(point.x() * scale), static_cast<int>(point.y() * scale));
}

::testing::AssertionResult ColourAt(const QImage& image, QPointF point, const QColor& expected, int tolerance) {
  const QColor actual = PixelAt(image, point);
  if (Near(actual, expected, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at (" << point.x() << ", " << point.y() << ") "
                                       << Describe(actual).toStdString() << ", expected "
                                       << Describe(expected).toStdString();
}

// Stops at the first match; an area that lies wholly outside the image has no pixels and gives
// false.
bool Contains(const QImage& image, const QRectF& area, const QColor& colour, int tolerance) {
  const QRect pixels = DevicePixels(image, area);
  for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      if (Near(image.pixelColor(x, y), colour, tolerance)) return true;
    }
  }
  return false;
}

// Starting from white means an empty area, or one with nothing darker than white, returns white;
// on equal lightness the first pixel found stays.
QColor DarkestPixel(const QImage& image, const QRectF& area) {
  const QRect pixels = DevicePixels(image, area);
  QColor darkest = Qt::white;
  for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      if (colour.lightness() < darkest.lightness()) darkest = colour;
    }
  }
  return darkest;
}

::testing::AssertionResult TextFits(const QString& text, const QFont& font, const QRectF& area) {
  const QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance(text);
  if (width <= area.width() && metrics.height() <= area.height()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" needs " << width << " x "
                                       << metrics.height() << ", has " << area.width() << " x " << area.height();
}

::testing::AssertionResult LabelTextFits(const QLabel& label) {
  // The area is the contents rectangle, inside the label's frame and margins.
  const QRectF area(label.contentsRect());
  QSizeF needed;
  if (label.textFormat() == Qt::RichText) {
    // Laid out as the label lays out its rich text: the label's font, its width when it wraps.
    QTextDocument document;
    // A zero margin makes the document's size the text's own size, as the label measures it.
    document.setDocumentMargin(0);
    document.setDefaultFont(label.font());
    document.setHtml(label.text());
    if (label.wordWrap()) document.setTextWidth(area.width());
    // idealWidth is the width the laid-out lines really take, so long unbreakable text still shows
    // up as too wide when the label wraps.
    needed = QSizeF(document.idealWidth(), document.size().height());
  } else if (label.wordWrap()) {
    const QFontMetricsF metrics(label.font());
    // The label's alignment goes into the flags as well, since it can change where lines break.
    needed = metrics.boundingRect(area, Qt::TextWordWrap | static_cast<int>(label.alignment()), label.text()).size();
  } else {
    return TextFits(label.text(), label.font(), area);
  }
  if (needed.width() <= area.width() && needed.height() <= area.height()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << label.text().toStdString() << "\" needs " << needed.width()
                                       << " x " << needed.height() << ", has " << area.width() << " x "
                                       << area.height();
}

::testing::AssertionResult ControlTextFits(const ui::CustomControlBase& control) {
  // Uses the control's own font and its text area rather than its whole rectangle.
  return TextFits(control.text(), control.Font().ToFont(), control.TextArea());
}

void MouseMove(QWidget& widget, QPointF at, Qt::MouseButtons held) {
  // A move changes no button; `held` tells the widget which buttons are down during a drag.
  Send(widget, QEvent::MouseMove, at, Qt::NoButton, held);
}

void MousePress(QWidget& widget, QPointF at) {
  Send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}

void MouseRelease(QWidget& widget, QPointF at) {
  // The release reports the left button as the one changing and none still held.
  Send(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

void MouseLeave(QWidget& widget) {
  // A plain Leave event carries no position.
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(&widget, &event);
}

// Press and release land on the same centre point with no move between them.
void Click(QWidget& widget) {
  const QPointF centre = QRectF(widget.rect()).center();
  MousePress(widget, centre);
  MouseRelease(widget, centre);
}

// Starting again restarts the count from zero and replaces the callback, as a real timer would.
void SteppedHoverTimer::Start(std::chrono::milliseconds delay, std::function<void()> fire) {
  delay_ = delay;
  elapsed_ = std::chrono::milliseconds(0);
  fire_ = std::move(fire);
  waiting_ = true;
}

// Steps add up until they reach the delay, then the callback runs once: with a delay of 500 ms,
// steps of 300 and 200 fire on the second. waiting_ is cleared before the call, so the callback
// may start the timer again.
void SteppedHoverTimer::Advance(std::chrono::milliseconds step) {
  if (!waiting_) return;
  elapsed_ += step;
  if (elapsed_ < delay_) return;
  waiting_ = false;
  fire_();
}

// An id that was never set, or was killed, reports zero.
std::chrono::milliseconds SteppedDialogTimers::Period(int id) const {
  const auto found = periods_.find(id);
  return found == periods_.end() ? std::chrono::milliseconds(0) : found->second;
}

// Tick runs only for a timer that is set, so a killed timer never ticks.
bool SteppedDialogTimers::Fire(int id) {
  if (!Running(id)) return false;
  Tick(id);
  return true;
}

// The reference is taken before ownership moves to the control.
SteppedHoverTimer& UseSteppedTimer(ui::CustomControlBase& control) {
  auto timer = std::make_unique<SteppedHoverTimer>();
  SteppedHoverTimer& stepped = *timer;
  control.SetHoverTimer(std::move(timer));
  return stepped;
}

// Advancing by exactly the control's hover time fires a timer started with that delay.
void Hover(ui::CustomControlBase& control, SteppedHoverTimer& timer) {
  MouseMove(control, QRectF(control.rect()).center());
  timer.Advance(control.HoverTime());
}

}  // namespace orvo::test
