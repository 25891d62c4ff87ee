#include "ui/custom_image_button.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

#include "ui/control_painting.h"

namespace orvo::ui {

CCustomImageButtonCtrlT::CCustomImageButtonCtrlT(QWidget* parent) : CustomControlBase(parent, kHoverTime) {
  setCheckable(true);
}

void CCustomImageButtonCtrlT::SetColours(const ControlColours& colours) {
  colours_ = colours;
  update();
}

void CCustomImageButtonCtrlT::SetExpanded(bool expanded) {
  setChecked(expanded);
  ShowNormalLook();
  update();
}

void CCustomImageButtonCtrlT::ShowHoverLook() {
  arrow_ = Expanded() ? kImageArrowUpHovered : kImageArrowDownHovered;
}

void CCustomImageButtonCtrlT::ShowNormalLook() { arrow_ = Expanded() ? kImageArrowUp : kImageArrowDown; }

void CCustomImageButtonCtrlT::nextCheckState() {
  QAbstractButton::nextCheckState();
  ShowNormalLook();
  update();
}

QRectF CCustomImageButtonCtrlT::ImageArea() const { return ScaledImageArea(*this, SharedImage(arrow_).Size()); }

QRectF CCustomImageButtonCtrlT::TextArea() const {
  const double left = ImageArea().width() + kTextGap;
  return QRectF(left, 0, width() - left, height());
}

QSize CCustomImageButtonCtrlT::sizeHint() const {
  QFontMetrics metrics(Font().ToFont());
  const double text_left = ImageArea().width() + kTextGap;
  return QSize(static_cast<int>(std::ceil(text_left)) + metrics.horizontalAdvance(text()) + 2,
               metrics.height() + 4);
}

void CCustomImageButtonCtrlT::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (FocusFrame()) {
    DrawDottedFrame(painter, QRectF(rect()), kFocusFrame);
  } else {
    painter.fillRect(rect(), colours_.background);
  }
  SharedImage(arrow_).Draw(painter, ImageArea());
  painter.setFont(Font().ToFont());
  painter.setPen(colours_.text);
  painter.drawText(TextArea(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace orvo::ui
