// The program's images by resource id, compiled in from resources/images. Each is rendered at 1x and at 2x,
// and drawing picks the rendering that matches the painter's scale, so images stay sharp at a device pixel
// ratio of 2.
#pragma once

#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

namespace orvo::ui {

inline constexpr int kImageAppIcon = 128;
// Check box (20 x 20).
inline constexpr int kImageCheckedHovered = 213;
inline constexpr int kImageChecked = 214;
inline constexpr int kImageUncheckedHovered = 215;
inline constexpr int kImageUnchecked = 216;
inline constexpr int kImageCheckedDisabled = 368;
// Expander arrows (20 x 20): up while expanded, down while collapsed.
inline constexpr int kImageArrowUp = 235;
inline constexpr int kImageArrowUpHovered = 236;
inline constexpr int kImageArrowDown = 237;
inline constexpr int kImageArrowDownHovered = 238;
// Main window: the headers (width : height = 1 : 0.31) and the completion picture.
inline constexpr int kImageHeader = 320;
inline constexpr int kImageHeaderMaintenance = 322;  // removing a product, or the installer updating itself
inline constexpr int kImageCompletionHeader = 359;
inline constexpr int kImageCompletionPicture = 360;
// The dialogs: the header of the settings and program information dialogs (500 x 80), the splash picture.
inline constexpr int kImageProgramHeader = 312;
inline constexpr int kImageSplashPicture = 330;

class ResourceImage {
 public:
  ResourceImage() = default;
  // A missing resource gives a null image, which draws nothing.
  explicit ResourceImage(int id);

  bool IsNull() const { return normal_.isNull(); }
  // In device-independent pixels: the size of the 1x rendering.
  QSize Size() const { return normal_.size(); }
  const QImage& ForScale(double scale) const;
  // Stretched into `target` (device-independent pixels) with smooth filtering.
  void Draw(QPainter& painter, const QRectF& target) const;

 private:
  QImage normal_;
  QImage doubled_;
};

// The image of `id`, loaded on first use and kept for the process (the controls share one copy of each).
const ResourceImage& SharedImage(int id);

// The application icon (resource 128) at every size it is rendered in.
QIcon ApplicationIcon();

}  // namespace orvo::ui
