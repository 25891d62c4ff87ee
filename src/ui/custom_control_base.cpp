#include "ui/custom_control_base.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>

#include <cmath>
#include <utility>

namespace orvo::ui {

CustomControlBase::CustomControlBase(QWidget* parent, std::chrono::milliseconds hover_time)
    : QAbstractButton(parent), hover_time_(hover_time), hover_timer_(std::make_unique<QtHoverTimer>()) {
  setMouseTracking(true);
  setFont(font_.ToFont());
}

CustomControlBase::~CustomControlBase() = default;

void CustomControlBase::SetFontDescription(const FontDescription& font) {
  font_ = font;
  setFont(font_.ToFont());
  updateGeometry();
  update();
}

void CustomControlBase::SetFocusFrame(bool focus_frame) {
  focus_frame_ = focus_frame;
  update();
}

void CustomControlBase::SetHoverTimer(std::unique_ptr<HoverTimer> timer) {
  hover_timer_->Stop();
  hover_timer_ = std::move(timer);
}

QSize CustomControlBase::sizeHint() const {
  QFontMetrics metrics(font_.ToFont());
  return QSize(metrics.horizontalAdvance(text()) + 24, static_cast<int>(std::ceil(metrics.height() * 2.0)));
}

void CustomControlBase::mouseMoveEvent(QMouseEvent* event) {
  if (TracksHover()) {
    mouse_left_ = false;
    hover_timer_->Start(hover_time_, [this] { OnHover(); });
  }
  QAbstractButton::mouseMoveEvent(event);
}

void CustomControlBase::OnHover() {
  // A control disabled while the wait ran keeps its disabled look.
  if (pressed_ || !isEnabled()) return;
  ShowHoverLook();
  update();
}

void CustomControlBase::leaveEvent(QEvent* event) {
  hover_timer_->Stop();
  if (TracksHover()) {
    if (!pressed_) ShowNormalLook();
    mouse_left_ = true;
    update();
  }
  QAbstractButton::leaveEvent(event);
}

void CustomControlBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    ShowPressedLook();
    update();
  }
  QAbstractButton::mousePressEvent(event);
}

void CustomControlBase::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pressed_) {
    pressed_ = false;
    ShowReleasedLook();
    update();
  }
  // Clicks only when released over the control, so the owner and the control agree on every state change.
  QAbstractButton::mouseReleaseEvent(event);
}

void CustomControlBase::changeEvent(QEvent* event) {
  // A disabled control hears no release: it is pressed no longer.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    hover_timer_->Stop();
    if (pressed_) {
      pressed_ = false;
      ShowNormalLook();
      update();
    }
  }
  QAbstractButton::changeEvent(event);
}

}  // namespace orvo::ui
