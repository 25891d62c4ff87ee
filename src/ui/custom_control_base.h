// What the three custom buttons and the custom check box share. Each is a button to its owner (clicked(),
// Space clicks it when focused) that paints itself entirely, with the font description it keeps and a
// focus-frame flag its owner sets. The mouse drives its looks: a move arms the hover look, which shows once
// the mouse has rested for the hover time; leaving restores the normal look; a left press sets the pressed
// flag until the release.
#pragma once

#include <QAbstractButton>

#include <chrono>
#include <memory>

#include "ui/control_font.h"
#include "ui/hover_timer.h"

namespace orvo::ui {

class CustomControlBase : public QAbstractButton {
  Q_OBJECT

 public:
  ~CustomControlBase() override;

  const FontDescription& Font() const { return font_; }
  void SetFontDescription(const FontDescription& font);
  bool FocusFrame() const { return focus_frame_; }
  void SetFocusFrame(bool focus_frame);
  bool Pressed() const { return pressed_; }
  bool MouseLeft() const { return mouse_left_; }
  std::chrono::milliseconds HoverTime() const { return hover_time_; }
  // Replaces the timer behind the hover look (tests step time by hand).
  void SetHoverTimer(std::unique_ptr<HoverTimer> timer);

  // Where the text is drawn, in the control's coordinates: the area its text has to fit in.
  virtual QRectF TextArea() const = 0;
  QSize sizeHint() const override;

 protected:
  CustomControlBase(QWidget* parent, std::chrono::milliseconds hover_time);

  virtual void ShowHoverLook() = 0;
  virtual void ShowNormalLook() = 0;
  virtual void ShowPressedLook() {}
  // After a left release, before the owner hears of the click.
  virtual void ShowReleasedLook() {}
  // Whether mouse moves arm the hover look at all.
  virtual bool TracksHover() const { return true; }

  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void OnHover();

  FontDescription font_;
  bool focus_frame_ = false;
  bool pressed_ = false;
  bool mouse_left_ = true;
  std::chrono::milliseconds hover_time_;
  std::unique_ptr<HoverTimer> hover_timer_;
};

}  // namespace orvo::ui
