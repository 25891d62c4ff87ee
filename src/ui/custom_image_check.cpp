#include "ui/custom_image_check.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

#include "ui/control_painting.h"
#include "ui/resource_images.h"

namespace orvo::ui {

CCustomImageCheckCtrlT::CCustomImageCheckCtrlT(QWidget* parent) : CustomControlBase(parent, kHoverTime) {
  setCheckable(true);
  image_ = PlainImage();
  connect(this, &QAbstractButton::clicked, this, &CCustomImageCheckCtrlT::OnClicked);
}

CCustomImageCheckCtrlT::CCustomImageCheckCtrlT(QWidget* parent, const QRect& rect, const QString& text,
                                               int control_id)
    : CCustomImageCheckCtrlT(parent) {
  setGeometry(rect);
  setText(text);
  control_id_ = control_id;
  show();
}

void CCustomImageCheckCtrlT::SetColours(const ControlColours& colours) {
  colours_ = colours;
  update();
}

void CCustomImageCheckCtrlT::SetChecked(bool checked) {
  if (link_mode_) return;
  setChecked(checked);
  image_ = PlainImage();
  update();
}

void CCustomImageCheckCtrlT::SetLinkMode(bool link_mode) {
  link_mode_ = link_mode;
  update();
}

// Chosen when the state is set or clicked, not when the control is enabled or disabled: a check box that is
// disabled while checked shows the disabled image once its state is set again.
int CCustomImageCheckCtrlT::PlainImage() const {
  if (!isChecked()) return kImageUnchecked;
  return isEnabled() ? kImageChecked : kImageCheckedDisabled;
}

void CCustomImageCheckCtrlT::ShowHoverLook() {
  image_ = isChecked() ? kImageCheckedHovered : kImageUncheckedHovered;
}

void CCustomImageCheckCtrlT::ShowNormalLook() { image_ = PlainImage(); }

void CCustomImageCheckCtrlT::nextCheckState() {
  if (!does_not_toggle_) QAbstractButton::nextCheckState();
  if (!link_mode_) image_ = PlainImage();
}

void CCustomImageCheckCtrlT::OnClicked() {
  if (!link_mode_) return;
  if (opens_log_) {
    emit openLogRequested();
  } else if (opens_program_info_) {
    emit programInfoRequested(FontDescription{.points = 8, .weight = 400});
  }
}

QRectF CCustomImageCheckCtrlT::ImageArea() const { return ScaledImageArea(*this, SharedImage(image_).Size()); }

QRectF CCustomImageCheckCtrlT::TextArea() const {
  double left = 0;
  if (!link_mode_) {
    left = ImageArea().width() + kTextGap;
  } else if (!plain_link_ && !centre_vertically_) {
    left = kTextGap;
  }
  QRectF area(left, 0, width() - left, height());
  if (link_mode_ && centre_vertically_) {
    // The measured line, in the vertical middle.
    const QRectF line = QFontMetricsF(Font().ToFont()).boundingRect(area, TextFlags(), text());
    area = QRectF(line.left(), (height() - line.height()) / 2, line.width(), line.height());
  }
  return area;
}

int CCustomImageCheckCtrlT::TextFlags() const {
  int flags = Qt::AlignVCenter | Qt::TextSingleLine;
  if (!link_mode_) return flags | Qt::AlignLeft;
  if ((extra_text_flags_ & Qt::AlignHorizontal_Mask) == 0) flags |= Qt::AlignLeft;
  return flags | extra_text_flags_;
}

QColor CCustomImageCheckCtrlT::PaintTextColour() const {
  if (!link_mode_) return isEnabled() ? colours_.text : kDisabledText;
  if (control_id_ == kRedLinkControl) return kAlertRed;
  return plain_link_ ? QColor(Qt::black) : kLinkBlue;
}

int CCustomImageCheckCtrlT::PreferredWidth() const {
  const double image_width = ImageArea().width();
  const double text_width = QFontMetricsF(Font().ToFont()).horizontalAdvance(text());
  return static_cast<int>(std::ceil(text_width + image_width + kTextGap));
}

QSize CCustomImageCheckCtrlT::sizeHint() const {
  const double image_height = ImageArea().height();
  const int text_height = QFontMetrics(Font().ToFont()).height();
  return QSize(PreferredWidth(), static_cast<int>(std::ceil(std::max(image_height, double(text_height)))) + 4);
}

void CCustomImageCheckCtrlT::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colours_.background);
  const QRectF text_area = TextArea();
  if (FocusFrame()) {
    QRectF frame(rect());
    if (!link_mode_) {
      const double band = ImageArea().height() * 1.2;
      frame = QRectF(text_area.left(), (height() - band) / 2, width() - text_area.left(), band);
    } else if (centre_vertically_) {
      frame = text_area;
    }
    DrawDottedFrame(painter, frame, kFocusFrame);
  }
  if (!link_mode_) SharedImage(image_).Draw(painter, ImageArea());
  painter.setFont(Font().ToFont());
  painter.setPen(PaintTextColour());
  painter.drawText(text_area, TextFlags(), text());
}

}  // namespace orvo::ui
