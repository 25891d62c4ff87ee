// Drawing shared by the custom controls. Everything is in device-independent pixels: a one-pixel line is
// one pixel at a device pixel ratio of 1 and two at 2.
#pragma once

#include <QColor>
#include <QRectF>
#include <QSize>

class QPainter;
class QWidget;

namespace orvo::ui {

// How many device pixels the painter puts in one device-independent pixel (2 on a 2x screen, or when a
// widget is rendered into a 2x image).
double PainterScale(const QPainter& painter);

// The factor the image controls draw their images with: the horizontal resolution / 96 x 2/3.
double ImageScale(const QWidget& widget);
// Where an image control draws an image of `image_size`: at the left edge, scaled by ImageScale, centred
// vertically.
QRectF ScaledImageArea(const QWidget& widget, const QSize& image_size);

// A frame of `width` along the inside edges of `rect`.
void DrawFrame(QPainter& painter, const QRectF& rect, const QColor& colour, double width = 1);
// The same frame drawn dotted (one on, one off).
void DrawDottedFrame(QPainter& painter, const QRectF& rect, const QColor& colour, double width = 1);

// What a control paints its face, its border and its text with.
struct ControlColours {
  QColor background;
  QColor border;
  QColor text;
};

// The grey of any text on a disabled control.
inline const QColor kDisabledText{109, 109, 109};

}  // namespace orvo::ui
