// The fonts of the windows: a font description that a control keeps and turns into a font whenever it paints,
// and the faces that stand in for the Windows fonts the windows are designed with.
#pragma once

#include <QFont>
#include <QString>

namespace orvo::ui {

inline constexpr const char* kSegoeUi = "Segoe UI";
inline constexpr const char* kOpenSans = "Open Sans";
// Debian's stand-in for Segoe UI: a humanist sans of about the same width, so texts laid out for it fit.
inline constexpr const char* kSegoeUiSubstitute = "Noto Sans";

struct FontDescription {
  QString face = kSegoeUi;
  double points = 9;
  int weight = 400;  // 100 (thin) to 900 (black), 400 normal, 700 bold
  bool italic = false;
  bool underline = false;

  QFont ToFont() const;
};

// Maps the Windows faces onto installed ones: "Segoe UI" to its stand-in. Texts in scripts that the face
// lacks (Chinese, Japanese, Korean, Thai) fall back to the Noto faces through fontconfig. Call once, after the
// application object exists and before the first window is shown.
void InstallFontSubstitutes();

}  // namespace orvo::ui
