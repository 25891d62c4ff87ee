#include "ui/welcome_splash.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "ui/control_painting.h"
#include "ui/resource_images.h"

namespace orvo::ui {
namespace {

// A picture static: the resource image at its own size, drawn sharp at any scale.
class PictureStatic final : public QWidget {
 public:
  PictureStatic(QWidget* parent, int image) : QWidget(parent), image_(SharedImage(image)) {
    resize(image_.Size());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    image_.Draw(painter, QRectF(rect()));
  }

 private:
  const ResourceImage& image_;
};

}  // namespace

CWelcomeDlg::CWelcomeDlg(QWidget* owner, bool visible)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      visible_(visible),
      timers_(std::make_unique<QtDialogTimers>()) {
  timers_->OnTick([this](int id) { OnTimer(id); });
  // No caption shows it, and a title would make it one more "Orvo Installer" to pick from a list of windows.
  setWindowTitle(QString());
  setWindowIcon(ApplicationIcon());
  setFixedSize(CPopupDialogBase::FromDialogUnits(309, 113));
  picture_ = new PictureStatic(this, kImageSplashPicture);
  picture_->move(CPopupDialogBase::FromDialogUnits(37, 24, 0, 0).topLeft());
}

CWelcomeDlg::~CWelcomeDlg() = default;

void CWelcomeDlg::SetTimers(std::unique_ptr<DialogTimers> timers) {
  timers_ = std::move(timers);
  timers_->OnTick([this](int id) { OnTimer(id); });
}

void CWelcomeDlg::Start() {
  fade_.Reset();
  ended_ = false;
  SetAlpha(0);
  timers_->Set(kFadeInTimer, kFadePeriod);
  if (!visible_) return;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  CentrePicture();
  show();
}

int CWelcomeDlg::Run() {
  Start();
  if (!ended_) {
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return 0;
}

void CWelcomeDlg::OnTimer(int id) {
  if (visible_) CentrePicture();
  switch (id) {
    case kFadeInTimer: {
      const FadeCounters::Step step = fade_.In();
      SetAlpha(step.alpha);
      if (!step.last) return;
      timers_->Kill(kFadeInTimer);
      timers_->Set(kHoldTimer, kHoldPeriod);
      return;
    }
    case kHoldTimer:
      timers_->Kill(kHoldTimer);
      timers_->Set(kFadeOutTimer, kFadePeriod);
      return;
    case kFadeOutTimer: {
      const FadeCounters::Step step = fade_.Out();
      SetAlpha(step.alpha);
      if (step.last) End();
      return;
    }
    default: return;
  }
}

void CWelcomeDlg::SetAlpha(int alpha) {
  alpha_ = alpha;
  if (visible_) setWindowOpacity(alpha / 255.0);
}

void CWelcomeDlg::CentrePicture() {
  picture_->move((width() - picture_->width()) / 2, (height() - picture_->height()) / 2);
}

void CWelcomeDlg::End() {
  if (ended_) return;
  ended_ = true;
  for (const int id : {kFadeInTimer, kFadeOutTimer, kHoldTimer}) timers_->Kill(id);
  done(0);
}

void CWelcomeDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kFill);
  DrawFrame(painter, QRectF(rect()), kFrame);
}

}  // namespace orvo::ui
