// Where the main window puts its controls, in device-independent pixels. The window is 640 wide; the header
// takes 0.31 of the width, the welcome page's licence view lies between the header and the main button, and
// the settings area grows the window downwards when it opens. Each page shows its own controls; this says
// only where each one goes.
#pragma once

#include <QRect>

#include <map>

namespace orvo::ui {

// Controls of the window that have no id of their own.
namespace part {
inline constexpr int kMessageLink = 90001;     // the page message with its <a> links (drawn in 1022's place)
inline constexpr int kCompletionLink = 90002;  // the completed page's link (text 159)
inline constexpr int kLicenceView = 90003;     // the licence text, inside the licence area 1011
inline constexpr int kCloseButton = 1002;      // the borderless window's own close and minimise buttons
inline constexpr int kMinimiseButton = 1005;
}  // namespace part

namespace layout {
inline constexpr int kWidth = 640;
inline constexpr int kHeight = 520;
// The settings area: the window is this much taller while it is open, so that the separator at 0.6 of the
// client height stays where the licence area ends.
inline constexpr int kSettingsHeight = 180;
inline constexpr int kMargin = 24;
inline constexpr int kMainButtonMinWidth = 168;
inline constexpr int kMainButtonHeight = 40;
inline constexpr double kHeaderShare = 0.31;
inline constexpr double kCompletionPictureTop = 0.34;  // of the width
inline constexpr double kCompletionGap = 0.01;         // of the width, between the link and the button
inline constexpr double kSettingsSeparatorShare = 0.6;  // of the client height
inline constexpr int kCompletionPictureSize = 120;
}  // namespace layout

// What the layout depends on besides the page.
struct LayoutInputs {
  int page = 0;  // flow::page ids
  bool uninstall = false;
  bool settings_open = false;
  int width = layout::kWidth;
  // Measured widths of texts that decide where their neighbours go.
  int main_button_width = layout::kMainButtonMinWidth;
  int statistics_box_width = 300;  // 1016, with its box
  int completion_link_width = 200;
  int customize_width = 160;  // 1007, its arrow and its text
};

double HeaderHeight(int width);
// The client height: the base height, plus the settings area while it is open.
int ClientHeight(bool settings_open);
// Where the separator under the licence area is drawn: the bottom of 1011, or 0.6 of the client height in
// the settings layout.
double SeparatorY(const LayoutInputs& inputs);
// Where the completed page draws its picture (360), centred under the header.
QRectF CompletionPictureArea(int width);
// Where the path box is framed: the label 1012 widened by one pixel each side, client width / 35 + 1 high.
QRectF PathBoxArea(const QRect& path_label, int width);

// Every control's rectangle for the page (the controls of other pages keep the rectangles of their own
// pages; those are not in the map).
std::map<int, QRect> LayOut(const LayoutInputs& inputs);

}  // namespace orvo::ui
