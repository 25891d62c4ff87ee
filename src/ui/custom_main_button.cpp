#include "ui/custom_main_button.h"

#include <QEvent>
#include <QPainter>

#include "ui/control_painting.h"

namespace orvo::ui {

CCustomMainButtonCtrlT::CCustomMainButtonCtrlT(QWidget* parent) : CustomControlBase(parent, kHoverTime) {}

void CCustomMainButtonCtrlT::ShowActive() {
  background_ = kActiveBackground;
  text_colour_ = kActiveText;
}

void CCustomMainButtonCtrlT::ShowIdle() {
  background_ = isEnabled() ? kNormalBackground : kDisabledBackground;
  text_colour_ = isEnabled() ? kNormalText : kDisabledForeground;
}

void CCustomMainButtonCtrlT::changeEvent(QEvent* event) {
  CustomControlBase::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    ShowIdle();
    update();
  }
}

QRectF CCustomMainButtonCtrlT::TextArea() const { return QRectF(rect()); }

void CCustomMainButtonCtrlT::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF area(rect());
  // The corners outside the rounded face show the window's background.
  painter.fillRect(area, kWindowBackground);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(background_, 1));
  painter.setBrush(background_);
  const double radius = kCornerDiameter / 2.0;
  painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  if (FocusFrame()) {
    // Drawn over the face, not in its place: the light text needs the green behind it to be read.
    DrawDottedFrame(painter, area.adjusted(3, 3, -3, -3), kFocusFrame, 3);
  }
  painter.setFont(Font().ToFont());
  painter.setPen(text_colour_);
  painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
}

}  // namespace orvo::ui
