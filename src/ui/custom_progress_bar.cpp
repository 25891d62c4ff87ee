#include "ui/custom_progress_bar.h"

#include <QPainter>

#include <algorithm>

#include "ui/control_painting.h"

namespace orvo::ui {

CCustomProgressBarCtrlT::CCustomProgressBarCtrlT(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
}

double CCustomProgressBarCtrlT::FillWidth() const {
  const double span = static_cast<double>(maximum()) - minimum();
  if (span <= 0) return 0;
  // Measured from the low end of the range, so a range that does not start at 0 fills in proportion too.
  const double done = std::clamp((static_cast<double>(value()) - minimum()) / span, 0.0, 1.0);
  return static_cast<double>(static_cast<long long>(width() * done));
}

void CCustomProgressBarCtrlT::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kTrack);
  painter.fillRect(QRectF(0, 0, FillWidth(), height()), kFill);
  DrawFrame(painter, QRectF(rect()), kFrame);
}

}  // namespace orvo::ui
