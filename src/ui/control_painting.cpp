#include "ui/control_painting.h"

#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace orvo::ui {

double PainterScale(const QPainter& painter) {
  const QTransform& transform = painter.deviceTransform();
  double scale = std::hypot(transform.m11(), transform.m12());
  if (const QPaintDevice* device = painter.device()) scale = std::max(scale, device->devicePixelRatioF());
  return scale;
}

double ImageScale(const QWidget& widget) { return widget.logicalDpiX() / 96.0 * 2.0 / 3.0; }

QRectF ScaledImageArea(const QWidget& widget, const QSize& image_size) {
  const double scale = ImageScale(widget);
  const double image_height = image_size.height() * scale;
  return QRectF(0, (widget.height() - image_height) / 2, image_size.width() * scale, image_height);
}

void DrawFrame(QPainter& painter, const QRectF& rect, const QColor& colour, double width) {
  painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), width), colour);
  painter.fillRect(QRectF(rect.left(), rect.bottom() - width, rect.width(), width), colour);
  painter.fillRect(QRectF(rect.left(), rect.top(), width, rect.height()), colour);
  painter.fillRect(QRectF(rect.right() - width, rect.top(), width, rect.height()), colour);
}

void DrawDottedFrame(QPainter& painter, const QRectF& rect, const QColor& colour, double width) {
  // Square dots, filled rather than stroked, so they land on the same pixels at every scale.
  const double right = rect.right() - width;
  const double bottom = rect.bottom() - width;
  for (double x = rect.left(); x <= right + 1e-9; x += 2 * width) {
    painter.fillRect(QRectF(x, rect.top(), width, width), colour);
    painter.fillRect(QRectF(x, bottom, width, width), colour);
  }
  for (double y = rect.top() + 2 * width; y <= bottom + 1e-9; y += 2 * width) {
    painter.fillRect(QRectF(rect.left(), y, width, width), colour);
    painter.fillRect(QRectF(right, y, width, width), colour);
  }
}

}  // namespace orvo::ui
