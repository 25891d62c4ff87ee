// CCustomButtonCtrlT: a flat rounded button with a colour set for each of its three looks (normal, hover,
// pressed); its owner may replace the sets and the corner diameter.
#pragma once

#include <QColor>

#include "ui/control_painting.h"
#include "ui/custom_control_base.h"

namespace orvo::ui {

class CCustomButtonCtrlT : public CustomControlBase {
  Q_OBJECT

 public:
  static inline const ControlColours kNormal{{255, 255, 255}, {173, 173, 173}, {29, 29, 31}};
  static inline const ControlColours kHover{{244, 244, 244}, {173, 173, 173}, {29, 29, 31}};
  static inline const ControlColours kPressed{{221, 221, 221}, {173, 173, 173}, {29, 29, 31}};
  static constexpr auto kHoverTime = std::chrono::milliseconds(40);

  explicit CCustomButtonCtrlT(QWidget* parent = nullptr);

  void SetColours(const ControlColours& normal, const ControlColours& hover, const ControlColours& pressed);
  // What the next paint uses.
  const ControlColours& Current() const { return current_; }
  int CornerDiameter() const { return corner_diameter_; }
  void SetCornerDiameter(int diameter);

  QRectF TextArea() const override;

 protected:
  void ShowHoverLook() override { current_ = hover_; }
  void ShowNormalLook() override { current_ = normal_; }
  void ShowPressedLook() override { current_ = pressed_look_; }
  void ShowReleasedLook() override { current_ = normal_; }
  void paintEvent(QPaintEvent* event) override;

 private:
  ControlColours normal_ = kNormal;
  ControlColours hover_ = kHover;
  ControlColours pressed_look_ = kPressed;
  ControlColours current_ = kNormal;
  int corner_diameter_ = 6;
};

}  // namespace orvo::ui
