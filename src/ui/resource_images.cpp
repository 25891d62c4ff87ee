#include "ui/resource_images.h"

#include <QPainter>
#include <QString>

#include <map>
#include <mutex>

#include "ui/control_painting.h"

// The resources live in a static library, whose initialiser the linker would drop unless something calls it.
static void InitImageResources() {
  static std::once_flag once;
  std::call_once(once, [] { Q_INIT_RESOURCE(images); });
}

namespace orvo::ui {
namespace {

QImage LoadRendering(int id, const char* suffix) {
  InitImageResources();
  return QImage(QString(":/images/%1%2.png").arg(id).arg(suffix));
}

}  // namespace

ResourceImage::ResourceImage(int id) : normal_(LoadRendering(id, "")), doubled_(LoadRendering(id, "@2x")) {
  if (!doubled_.isNull()) doubled_.setDevicePixelRatio(2);
}

const QImage& ResourceImage::ForScale(double scale) const {
  return scale > 1.0 && !doubled_.isNull() ? doubled_ : normal_;
}

void ResourceImage::Draw(QPainter& painter, const QRectF& target) const {
  if (IsNull()) return;
  const QImage& image = ForScale(PainterScale(painter));
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
  painter.restore();
}

const ResourceImage& SharedImage(int id) {
  static std::map<int, ResourceImage> images;
  auto found = images.find(id);
  if (found == images.end()) found = images.emplace(id, ResourceImage(id)).first;
  return found->second;
}

QIcon ApplicationIcon() {
  InitImageResources();
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QString(":/images/%1-%2.png").arg(kImageAppIcon).arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace orvo::ui
