// CCustomMainButtonCtrlT: the large green action button. Its colours are fixed: green when enabled, a darker
// green while hovered or pressed, grey when disabled.
#pragma once

#include <QColor>

#include "ui/custom_control_base.h"

namespace orvo::ui {

class CCustomMainButtonCtrlT : public CustomControlBase {
  Q_OBJECT

 public:
  static inline const QColor kNormalBackground{42, 171, 111};
  static inline const QColor kNormalText{255, 255, 255};
  static inline const QColor kActiveBackground{31, 153, 96};  // hovered or pressed
  static inline const QColor kActiveText{233, 233, 233};
  static inline const QColor kDisabledBackground{204, 204, 204};
  static inline const QColor kDisabledForeground{233, 233, 233};
  static inline const QColor kFocusFrame{65, 105, 225};
  static inline const QColor kWindowBackground{250, 250, 250};
  static constexpr auto kHoverTime = std::chrono::milliseconds(100);
  static constexpr int kCornerDiameter = 6;

  explicit CCustomMainButtonCtrlT(QWidget* parent = nullptr);

  const QColor& CurrentBackground() const { return background_; }
  const QColor& CurrentText() const { return text_colour_; }

  QRectF TextArea() const override;

 protected:
  void ShowHoverLook() override { ShowActive(); }
  void ShowPressedLook() override { ShowActive(); }
  void ShowNormalLook() override { ShowIdle(); }
  void ShowReleasedLook() override { ShowIdle(); }
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowActive();
  // Normal colours, or the disabled ones while disabled.
  void ShowIdle();

  QColor background_ = kNormalBackground;
  QColor text_colour_ = kNormalText;
};

}  // namespace orvo::ui
