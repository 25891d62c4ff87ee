#include "ui/control_font.h"

namespace orvo::ui {

QFont FontDescription::ToFont() const {
  QFont font(face);
  font.setPointSizeF(points);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(italic);
  font.setUnderline(underline);
  return font;
}

void InstallFontSubstitutes() { QFont::insertSubstitution(kSegoeUi, kSegoeUiSubstitute); }

}  // namespace orvo::ui
