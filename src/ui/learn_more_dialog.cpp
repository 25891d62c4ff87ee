#include "ui/learn_more_dialog.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "platform/text.h"
#include "system/service_addresses.h"
#include "ui/locale_names.h"
#include "ui/resource_images.h"

namespace orvo::ui {
namespace {

// Room for the button's rounded frame around its text.
constexpr double kButtonPadding = 16;

}  // namespace

CLearnMoreDlg::CLearnMoreDlg(QWidget* owner, const FontDescription& font, const std::string& installer_id,
                             std::uint16_t user_language)
    : CPopupDialogBase(owner, QSize(330, 220), Qt::white), font_(font), user_language_(user_language) {
  ok_ = MakeDialogButton(this, QRect(260, 195, 55, 17));
  privacy_ = MakeDialogButton(this, QRect(9, 195, 123, 16));
  privacy_->setText(Text(1047));
  // As wide as its text, from its left edge.
  const double text_width = QFontMetricsF(privacy_->Font().ToFont()).horizontalAdvance(privacy_->text());
  privacy_->resize(static_cast<int>(std::ceil(text_width + kButtonPadding)), privacy_->height());
  ok_->setText(Text(257));
  setWindowTitle(kTitle);
  if (platform::LowerCase(installer_id).find("vl") != std::string::npos) privacy_->hide();
  connect(ok_, &QAbstractButton::clicked, this, [this] { done(kIdOk); });
  connect(privacy_, &QAbstractButton::clicked, this,
          [this] { opener_(PrivacyStatementAddress(sys::WebSiteBase(), user_language_)); });
}

void CLearnMoreDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double w = width();
  const double header = HeaderHeight();
  SharedImage(kImageProgramHeader).Draw(painter, QRectF(0, 0, w, header));

  FontDescription title = font_;
  title.points = 12;
  painter.setFont(title.ToFont());
  painter.setPen(Qt::white);
  painter.drawText(QPointF(5, header / 3 + QFontMetricsF(painter.font()).ascent()), Text(1048));

  painter.setFont(font_.ToFont());
  painter.setPen(Qt::black);
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip;
  painter.drawText(QRectF(5, header + 10, w - 15, 44), flags, Text(1045));
  const std::pair<double, int> lines[] = {{0.25, 1042}, {0.35, 1044}, {0.45, 1043}};
  for (const auto& [tenths, id] : lines) painter.drawText(QRectF(5, w * tenths, w - 10, 44), flags, Text(id));
  painter.drawText(QRectF(5, w * 0.5, w - 10, 57), flags, Text(1046));

  painter.setPen(QPen(kLine, 1));
  const double line_y = std::floor(height() * 0.85) + 0.5;
  painter.drawLine(QPointF(10, line_y), QPointF(w - 10, line_y));
}

}  // namespace orvo::ui
