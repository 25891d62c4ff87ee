#include "ui/custom_button.h"

#include <QPainter>

#include "ui/control_painting.h"

namespace orvo::ui {

CCustomButtonCtrlT::CCustomButtonCtrlT(QWidget* parent) : CustomControlBase(parent, kHoverTime) {}

void CCustomButtonCtrlT::SetColours(const ControlColours& normal, const ControlColours& hover,
                                    const ControlColours& pressed) {
  normal_ = normal;
  hover_ = hover;
  pressed_look_ = pressed;
  current_ = normal;
  update();
}

void CCustomButtonCtrlT::SetCornerDiameter(int diameter) {
  corner_diameter_ = diameter;
  update();
}

QRectF CCustomButtonCtrlT::TextArea() const { return QRectF(rect()); }

void CCustomButtonCtrlT::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF area(rect());
  if (FocusFrame()) {
    // The dotted frame takes the place of the rounded border; the face keeps its colour.
    painter.fillRect(area, current_.background);
    DrawDottedFrame(painter, area, Qt::black);
  } else {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(current_.border, 1));
    painter.setBrush(current_.background);
    const double radius = corner_diameter_ / 2.0;
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  }
  painter.setFont(Font().ToFont());
  painter.setPen(isEnabled() ? current_.text : kDisabledText);
  painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace orvo::ui
