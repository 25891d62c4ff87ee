// CCustomImageCheckCtrlT: a check box drawn from images, with its text beside the box. In link mode it draws
// only its text, as a link: no box, no hover look, and a click may ask its owner to open the log or the
// program information.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include "ui/control_font.h"
#include "ui/control_painting.h"
#include "ui/custom_control_base.h"

namespace orvo::ui {

class CCustomImageCheckCtrlT : public CustomControlBase {
  Q_OBJECT

 public:
  static inline const QColor kLinkBlue{7, 107, 206};
  static inline const QColor kAlertRed{255, 0, 0};
  static inline const QColor kFocusFrame{47, 79, 79};
  // The closing countdown of the main window is the one link drawn in red.
  static constexpr int kRedLinkControl = 1068;
  static constexpr auto kHoverTime = std::chrono::milliseconds(40);
  static constexpr double kTextGap = 10;

  explicit CCustomImageCheckCtrlT(QWidget* parent = nullptr);
  // A child of `parent` at `rect`, with its text and control id, shown.
  CCustomImageCheckCtrlT(QWidget* parent, const QRect& rect, const QString& text, int control_id);

  int ControlId() const { return control_id_; }
  void SetControlId(int control_id) { control_id_ = control_id; }
  // Black until the owner sets them.
  void SetColours(const ControlColours& colours);
  const ControlColours& Colours() const { return colours_; }

  bool Checked() const { return isChecked(); }
  // Picks the image for the new state and repaints; a link ignores it.
  void SetChecked(bool checked);
  // The resource id of the image the next paint draws.
  int CurrentImage() const { return image_; }
  // The width the text and the box need, measured with the control's own font.
  int PreferredWidth() const;

  bool LinkMode() const { return link_mode_; }
  void SetLinkMode(bool link_mode);
  // Link mode: the measured text line is centred vertically (and framed alone when focused).
  void SetCentreVertically(bool centre) { centre_vertically_ = centre; update(); }
  // Link mode: black text instead of link blue, from the left edge.
  void SetPlainLink(bool plain) { plain_link_ = plain; update(); }
  // Link mode: further Qt::AlignmentFlag / Qt::TextFlag bits for the text, e.g. Qt::AlignHCenter.
  void SetExtraTextFlags(int flags) { extra_text_flags_ = flags; update(); }
  void SetOpensLog(bool opens_log) { opens_log_ = opens_log; }
  void SetOpensProgramInfo(bool opens_program_info) { opens_program_info_ = opens_program_info; }
  void SetDoesNotToggle(bool does_not_toggle) { does_not_toggle_ = does_not_toggle; }

  QRectF TextArea() const override;
  QSize sizeHint() const override;

 signals:
  // Link mode, after a click: the owner opens the installer's log, or shows the program information in the
  // font given.
  void openLogRequested();
  void programInfoRequested(const orvo::ui::FontDescription& font);

 protected:
  void ShowHoverLook() override;
  void ShowNormalLook() override;
  bool TracksHover() const override { return !link_mode_; }
  void nextCheckState() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int PlainImage() const;
  QRectF ImageArea() const;
  int TextFlags() const;
  QColor PaintTextColour() const;
  void OnClicked();

  int control_id_ = 0;
  ControlColours colours_{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  int image_ = 0;
  bool link_mode_ = false;
  bool centre_vertically_ = false;
  bool plain_link_ = false;
  int extra_text_flags_ = 0;
  bool opens_log_ = false;
  bool opens_program_info_ = false;
  bool does_not_toggle_ = false;
};

}  // namespace orvo::ui
