/*
 * Computes each control's rectangle for one page as a map from control id to QRect. The inputs are
 * a LayoutInputs carrying the page, the uninstall and settings flags, the window width and
 * measured text widths. LayOut places the minimise and close buttons first, then dispatches on the
 * page to helpers that fill the map; the welcome pages add the settings area below the base height
 * while it is open. HeaderHeight, SeparatorY, CompletionPictureArea and PathBoxArea give the
 * painting code the same geometry the controls use.
 */
#include "ui/main_window_layout.h"

#include <algorithm>
#include <cmath>

#include "flow/controller_ids.h"

namespace orvo::ui {

namespace {

namespace control = flow::control;
using layout::kMargin;

// The licence area runs from y 206 to 420, 214 pixels tall, just under the 198.4-pixel header at
// width 640. Its bottom is where the separator is drawn while the settings area is closed.
constexpr int kLicenceAreaTop = 206;
constexpr int kLicenceAreaBottom = 420;
constexpr int kTitleTop = 222;
constexpr int kTitleHeight = 36;
constexpr int kMessageTop = 262;
constexpr int kMessageHeight = 96;
constexpr int kButtonRowTop = 432;
// The settings area starts at the base window height, 520, so it fills exactly the 180 pixels that
// ClientHeight adds when it opens.
constexpr int kSettingsTop = layout::kHeight;
constexpr int kLinkHeight = 20;

int ContentWidth(int width) { return width - 2 * kMargin; }

// Right-aligned in the button row. At width 640 with the minimum width 168, it spans x 448 to 616
// and y 432 to 472.
QRect MainButton(const LayoutInputs& in) {
  return QRect(in.width - kMargin - in.main_button_width, kButtonRowTop, in.main_button_width,
               layout::kMainButtonHeight);
}

void TitleAndMessage(const LayoutInputs& in, std::map<int, QRect>& rects) {
  rects[control::kTitle] = QRect(kMargin, kTitleTop, ContentWidth(in.width), kTitleHeight);
  rects[control::kDescription] = QRect(kMargin, kMessageTop, ContentWidth(in.width), kMessageHeight);
  // The message link takes the description's rectangle because the view uses one label for both
  // ids. The view places that label under part::kMessageLink and skips kDescription.
  rects[part::kMessageLink] = rects[control::kDescription];
}

void WelcomePage(const LayoutInputs& in, std::map<int, QRect>& rects) {
  const int content = ContentWidth(in.width);
  const QRect main = MainButton(in);
  rects[control::kLicenceArea] = QRect(0, kLicenceAreaTop, in.width, kLicenceAreaBottom - kLicenceAreaTop);
  // The licence text sits from y 236 to 412, inside the licence area, which ends at 420.
  rects[part::kLicenceView] = QRect(kMargin, 236, content, 176);
  if (in.uninstall) {
    // No licence text here: the title and message take its place, the licence label stays above the box.
    TitleAndMessage(in, rects);
    rects[control::kLicenceLabel] = QRect(kMargin, 384, content, 22);
  } else {
    rects[control::kLicenceLabel] = QRect(kMargin, 210, content, 22);
  }
  rects[control::kInstallNow] = main;
  // The licence box fills the row up to 12 pixels left of the main button: 448 - 12 - 24 = 412
  // wide at the default sizes.
  rects[control::kLicenceBox] = QRect(kMargin, 436, main.left() - 12 - kMargin, 24);
  rects[control::kCustomize] = QRect(kMargin, 472, in.customize_width, 24);
  rects[control::kLanguage] = QRect(in.width - kMargin - layout::kMainButtonMinWidth, 482,
                                    layout::kMainButtonMinWidth, 26);
}

void SettingsArea(const LayoutInputs& in, std::map<int, QRect>& rects) {
  const int content = ContentWidth(in.width);
  const int top = kSettingsTop;
  constexpr int kBrowseWidth = 32;
  // The floored form of PathBoxArea's height. At width 640, 640 / 35 + 1 = 19.29, so the path box
  // is 19 pixels high.
  const int path_height = static_cast<int>(std::floor(in.width / 35.0 + 1));
  rects[control::kInstallToLabel] = QRect(kMargin, top, content, 20);
  // The path box is framed one pixel outside the label on each side.
  rects[control::kFolderPath] = QRect(kMargin + 1, top + 23, content - kBrowseWidth - 10, path_height);
  rects[control::kBrowseFolder] = QRect(in.width - kMargin - kBrowseWidth, top + 23, kBrowseWidth, path_height);
  rects[control::kFreeSpaceLabel] = QRect(kMargin, top + 46, content, 18);
  // Capped so that the 4-pixel gap and the 146-wide info link after the box always fit in the
  // content width. At width 640 the cap is 592 - 150 = 442.
  const int statistics_width = std::min(in.statistics_box_width, content - 150);
  rects[control::kStatisticsBox] = QRect(kMargin, top + 68, statistics_width, 24);
  rects[control::kStatisticsInfo] = QRect(kMargin + statistics_width + 4, top + 68, 146, 24);
  rects[control::kAssociationBox] = QRect(kMargin, top + 93, content, 24);
  rects[control::kDesktopShortcutBox] = QRect(kMargin, top + 118, content, 24);
  rects[control::kInstallationSettings] = QRect(kMargin, top + 146, 200, 26);
  rects[control::kSettingsHint] = QRect(kMargin + 208, top + 144, content - 208, 30);
}

void ProgressPage(const LayoutInputs& in, std::map<int, QRect>& rects) {
  TitleAndMessage(in, rects);
  // The status line leaves 72 pixels at the right: 64 for the percent label and an 8-pixel gap.
  rects[control::kStatusLine] = QRect(kMargin, 414, ContentWidth(in.width) - 72, 20);
  rects[control::kPercentLabel] = QRect(in.width - kMargin - 64, 414, 64, 20);
  rects[control::kProgressBar] = QRect(kMargin, 440, ContentWidth(in.width), 10);
}

// The picture, then the title and the description under it, then the link and the button, centred.
void CompletedInstall(const LayoutInputs& in, std::map<int, QRect>& rects) {
  const int content = ContentWidth(in.width);
  const QRectF picture = CompletionPictureArea(in.width);
  // At width 640 the picture is 120 square with its top at 217.6, so its bottom, 337.6, rounds up
  // to 338 and the title starts at 346. The link then sits at 426 and the button at 426 + 20 +
  // round(6.4) = 452.
  const int title_top = static_cast<int>(std::ceil(picture.bottom())) + 8;
  rects[control::kTitle] = QRect(kMargin, title_top, content, 34);
  rects[control::kDescription] = QRect(kMargin, title_top + 36, content, 40);
  const int link_top = title_top + 80;
  rects[part::kCompletionLink] =
      QRect((in.width - in.completion_link_width) / 2, link_top, in.completion_link_width, kLinkHeight);
  const int button_top = link_top + kLinkHeight + static_cast<int>(std::round(in.width * layout::kCompletionGap));
  rects[control::kCompletionButton] =
      QRect((in.width - in.main_button_width) / 2, button_top, in.main_button_width, layout::kMainButtonHeight);
  rects[control::kBottomLine] = QRect(kMargin, layout::kHeight - 12, content, 1);
}

void CompletedRemoval(const LayoutInputs& in, std::map<int, QRect>& rects) {
  TitleAndMessage(in, rects);
  // Uses the same width rule as the welcome page's licence box, ending 12 pixels left of the main
  // button.
  rects[control::kCloseCountdownLabel] = QRect(kMargin, 440, MainButton(in).left() - 12 - kMargin, 24);
  rects[control::kCompletionButton] = MainButton(in);
}

}  // namespace

// 198.4 at the default width of 640; the value stays fractional for drawing the header image.
double HeaderHeight(int width) { return width * layout::kHeaderShare; }

int ClientHeight(bool settings_open) { return layout::kHeight + (settings_open ? layout::kSettingsHeight : 0); }

double SeparatorY(const LayoutInputs& inputs) {
  // With settings open the client area is 700 high, and 0.6 of that is 420, the same y as the
  // licence area bottom in the closed layout.
  if (inputs.settings_open) return ClientHeight(true) * layout::kSettingsSeparatorShare;
  return kLicenceAreaBottom;
}

QRectF CompletionPictureArea(int width) {
  const double size = layout::kCompletionPictureSize;
  // Centred horizontally: at width 640 the picture's left edge is (640 - 120) / 2 = 260 and its
  // top is 0.34 × 640 = 217.6.
  return QRectF((width - size) / 2, width * layout::kCompletionPictureTop, size, size);
}

QRectF PathBoxArea(const QRect& path_label, int width) {
  // Unlike the label's floored height, this height keeps its fraction (19.29 at width 640), so the
  // frame may reach a fraction of a pixel past the label's bottom.
  return QRectF(path_label.left() - 1, path_label.top(), path_label.width() + 2, width / 35.0 + 1);
}

std::map<int, QRect> LayOut(const LayoutInputs& in) {
  std::map<int, QRect> rects;
  // Placed on every page, 4 pixels apart at the top right: minimise at x 572 and close at x 604 at
  // width 640.
  rects[part::kMinimiseButton] = QRect(in.width - 68, 6, 28, 24);
  rects[part::kCloseButton] = QRect(in.width - 36, 6, 28, 24);
  // A page not listed falls to the default and gets only those two buttons.
  switch (in.page) {
    case flow::page::kWelcome:
    case flow::page::kUninstallWelcome:
      WelcomePage(in, rects);
      // SettingsArea only adds rectangles at or below y 520, so nothing in the welcome page moves
      // when it opens.
      if (in.settings_open) SettingsArea(in, rects);
      break;
    case flow::page::kProgress: ProgressPage(in, rects); break;
    case flow::page::kCompleted:
      if (in.uninstall) {
        CompletedRemoval(in, rects);
      } else {
        CompletedInstall(in, rects);
      }
      break;
    case flow::page::kFailureOrReport:
      TitleAndMessage(in, rects);
      rects[control::kInstallNow] = MainButton(in);
      break;
    default: break;
  }
  return rects;
}

}  // namespace orvo::ui
