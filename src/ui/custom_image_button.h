// CCustomImageButtonCtrlT: the expander. An arrow and the owner's text beside it; each click toggles the
// expanded flag, which the owner reads when it hears of the click. The arrow points up while expanded and
// down while collapsed, and turns to its hovered variant while the mouse rests on the control.
#pragma once

#include <QColor>

#include "ui/control_painting.h"
#include "ui/custom_control_base.h"
#include "ui/resource_images.h"

namespace orvo::ui {

class CCustomImageButtonCtrlT : public CustomControlBase {
  Q_OBJECT

 public:
  static inline const QColor kFocusFrame{47, 79, 79};
  static constexpr auto kHoverTime = std::chrono::milliseconds(40);
  static constexpr double kTextGap = 2;

  explicit CCustomImageButtonCtrlT(QWidget* parent = nullptr);

  void SetColours(const ControlColours& colours);
  const ControlColours& Colours() const { return colours_; }

  bool Expanded() const { return isChecked(); }
  // Sets the flag without a click, as an owner does when it closes the area itself.
  void SetExpanded(bool expanded);
  // The resource id of the arrow the next paint draws.
  int CurrentArrow() const { return arrow_; }

  QRectF TextArea() const override;
  QSize sizeHint() const override;

 protected:
  void ShowHoverLook() override;
  void ShowNormalLook() override;
  void nextCheckState() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF ImageArea() const;

  ControlColours colours_{{255, 255, 255}, {173, 173, 173}, {29, 29, 31}};
  int arrow_ = kImageArrowDown;
};

}  // namespace orvo::ui
