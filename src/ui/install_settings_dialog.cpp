#include "ui/install_settings_dialog.h"

#include <QPainter>

#include <cmath>

#include "ui/control_painting.h"
#include "ui/resource_images.h"

namespace orvo::ui {
namespace {

constexpr double kTitleLeft = 15;

QLabel* MakeText(QWidget* parent, const QRect& dialog_units, const QString& text, double points) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(CPopupDialogBase::FromDialogUnits(dialog_units.x(), dialog_units.y(), dialog_units.width(),
                                                       dialog_units.height()));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFont(FontDescription{.points = points}.ToFont());
  return label;
}

}  // namespace

CInstallSettingsDlg::CInstallSettingsDlg(QWidget* owner, plan::InstallSelection& selection)
    : CPopupDialogBase(owner, QSize(334, 250), Qt::white), selection_(selection) {
  setWindowTitle(kTitle);
  ok_ = MakeDialogButton(this, QRect(256, 223, 69, 16));
  ok_->setText(Text(257));
  ok_->SetFontDescription(FontDescription{.points = 9});
  frame_ = FromDialogUnits(213, 56, 112, 151);
  list_ = new CSubSettingsDlg(this, frame_, selection_);

  full_ = new QRadioButton(Text(364), this);
  full_->setGeometry(FromDialogUnits(8, 56, 204, 10));
  custom_ = new QRadioButton(Text(365), this);
  custom_->setGeometry(FromDialogUnits(8, 110, 204, 10));
  for (QRadioButton* radio : {full_, custom_}) radio->setFont(FontDescription{.points = 10, .weight = 700}.ToFont());
  full_text_ = MakeText(this, QRect(20, 71, 184, 35), Text(366), 9);
  custom_text_ = MakeText(this, QRect(20, 128, 184, 43), Text(367), 9);
  hub_note_ = MakeText(this, QRect(20, 166, 184, 46), Text(369), 8);

  if (selection_.CustomInstallation) {
    custom_->setChecked(true);
    list_->Repaint();
  } else {
    full_->setChecked(true);
    list_->SelectAll();
  }
  connect(full_, &QAbstractButton::clicked, list_, &CSubSettingsDlg::SelectAll);
  connect(custom_, &QAbstractButton::clicked, list_, &CSubSettingsDlg::Repaint);
  connect(list_, &CSubSettingsDlg::rowsChanged, this, &CInstallSettingsDlg::OnRowsChanged);
  connect(ok_, &QAbstractButton::clicked, this, &CInstallSettingsDlg::OnOk);
}

void CInstallSettingsDlg::OnRowsChanged(int all_ticked) {
  QRadioButton* radio = all_ticked == 1 ? full_ : custom_;
  if (!radio->isChecked()) radio->setChecked(true);
}

void CInstallSettingsDlg::OnOk() {
  plan::ApplyInstallationSettings(selection_, custom_->isChecked(), list_->Unticked());
  done(kIdOk);
}

void CInstallSettingsDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double header = HeaderHeight();
  SharedImage(kImageProgramHeader).Draw(painter, QRectF(0, 0, width(), header));
  painter.setFont(title_font_.ToFont());
  painter.setPen(Qt::white);
  painter.drawText(QPointF(kTitleLeft, header / 3 + QFontMetricsF(painter.font()).ascent()), Text(362));
  DrawFrame(painter, QRectF(frame_), kListFrame);
  painter.setPen(QPen(kLine, 1));
  const double line_y = std::floor(height() * 0.85) + 0.5;
  painter.drawLine(QPointF(kTitleLeft, line_y), QPointF(width() - kTitleLeft, line_y));
}

}  // namespace orvo::ui
