#include "ui/custom_image_button.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

#include "ui/control_painting.h"

namespace orvo::ui {
CCustomImageButtonCtrlT::CCustomImageButtonCtrlT(QWidget* parent) : CustomControlBase(parent, kHoverTime) {
  setCheckable(true);
}

void CCustomImageButtonCtrlT::SetColours(const QColor& background, const QColor& border, const QColor& text) {
  background_ = background;
  border_ = border;
  text_colour_ = text;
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

QRectF CCustomImageButtonCtrlT::ImageArea() const {
  const double scale = ImageScale(*this);
  const QSize size = SharedImage(arrow_).Size();
  const double image_height = size.height() * scale;
  return QRectF(0, (height() - image_height) / 2, size.width() * scale, image_height);
}

QRectF CCustomImageButtonCtrlT::TextArea() const {
  const double left = SharedImage(arrow_).Size().width() * ImageScale(*this) + kTextGap;
  return QRectF(left, 0, width() - left, height());
}

QSize CCustomImageButtonCtrlT::sizeHint() const {
  QFontMetrics metrics(Font().ToFont());
  const double text_left = SharedImage(arrow_).Size().width() * ImageScale(*this) + kTextGap;
  return QSize(static_cast<int>(std::ceil(text_left)) + metrics.horizontalAdvance(text()) + 2,
               metrics.height() + 4);
}

void CCustomImageButtonCtrlT::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (FocusFrame()) {
    DrawDottedFrame(painter, QRectF(rect()), kFocusFrame);
  } else {
    painter.fillRect(rect(), background_);
  }
  SharedImage(arrow_).Draw(painter, ImageArea());
  painter.setFont(Font().ToFont());
  painter.setPen(text_colour_);
  painter.drawText(TextArea(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace orvo::ui
