// The main window's painting and its own input: the background, the header, the separators and the path
// box; dragging the borderless window; closing and the keyboard.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "flow/controller_ids.h"
#include "platform/message_loop.h"
#include "ui/control_painting.h"
#include "ui/custom_control_base.h"
#include "ui/main_window_view.h"
#include "ui/resource_images.h"

namespace orvo::ui {

namespace control = flow::control;

void MainWindowView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  painter.fillRect(rect(), kBackground);
  SharedImage(HeaderImage()).Draw(painter, QRectF(0, 0, width(), HeaderHeight(width())));
  const LayoutInputs inputs = CurrentLayout();
  if (page_ == flow::page::kCompleted && !uninstall_) {
    SharedImage(kImageCompletionPicture).Draw(painter, CompletionPictureArea(width()));
  }
  if ((page_ == flow::page::kWelcome || page_ == flow::page::kUninstallWelcome) && Shows(control::kLicenceArea)) {
    const double y = SeparatorY(inputs);
    painter.fillRect(QRectF(0, y, width(), 1), kSeparator);
    painter.fillRect(QRectF(0, y + 1, width(), 1), Qt::white);
  }
  if (settings_open_ && Shows(control::kBrowseFolder)) {
    const QColor frame = short_of_space_ ? kShortOfSpace : kPathFrame;
    const QRectF path = PathBoxArea(Control(control::kFolderPath)->geometry(), width());
    painter.fillRect(path, Qt::white);
    DrawFrame(painter, path, frame);
    const QRectF browse(Control(control::kBrowseFolder)->geometry());
    painter.fillRect(browse, Qt::white);
    DrawFrame(painter, browse, kPathFrame);
  }
  const std::map<int, QRect> rects = LayOut(inputs);
  if (const auto line = rects.find(control::kBottomLine); line != rects.end() && Shows(control::kBottomLine)) {
    painter.fillRect(line->second, kSeparator);
  }
}

// A press on the background starts a drag; while the button is held the window follows the cursor.
void MainWindowView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  drag_start_ = event->globalPosition().toPoint();
  window_start_ = pos();
}

void MainWindowView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    dragging_ = false;
    return QWidget::mouseMoveEvent(event);
  }
  move(window_start_ + (event->globalPosition().toPoint() - drag_start_));
}

void MainWindowView::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

// The window manager's close (Alt+F4) is the controller's to decide, as the dialog's close command is.
void MainWindowView::closeEvent(QCloseEvent* event) {
  if (close_allowed_) return event->accept();
  event->ignore();
  if (sink_) sink_(platform::kWmClose, 0);
}

void MainWindowView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Command(control::kClose);
    return;
  }
  QWidget::keyPressEvent(event);
}

// The focus frame shows on the control that the keyboard moved to.
bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
  if (auto* custom = qobject_cast<CustomControlBase*>(watched)) {
    if (event->type() == QEvent::FocusIn) {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      custom->SetFocusFrame(reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
    } else if (event->type() == QEvent::FocusOut) {
      custom->SetFocusFrame(false);
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace orvo::ui
