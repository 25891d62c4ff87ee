/*
 * Turns dialog-unit geometry into pixels with a fixed 6 x 13 cell and builds the shared base of
 * the modal dialogs: a fixed size from the template, a 9-point font, a filled background, and
 * timers whose ticks reach OnTimer. Each dialog is centred on its owner's window as it is shown.
 * Two helpers place buttons by dialog units and make a wrapped label tall enough for its text.
 */
#include "ui/popup_dialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <climits>

#include "ui/control_font.h"
#include "ui/resource_images.h"

namespace orvo::ui {
namespace {

constexpr int kCellWidth = 6;
constexpr int kCellHeight = 13;

// MulDiv: rounded to the nearest pixel.
int Scale(int units, int pixels, int per) { return (units * pixels * 2 + per) / (per * 2); }

}  // namespace

QRect CPopupDialogBase::FromDialogUnits(int x, int y, int width, int height) {
  // Each value is rounded to the nearest pixel: x = 7 gives (7*6*2+4)/8 = 11 (10.5 rounded up),
  // and height 21 gives (21*13*2+8)/16 = 34 (34.125 rounded down).
  return QRect(Scale(x, kCellWidth, 4), Scale(y, kCellHeight, 8), Scale(width, kCellWidth, 4),
               Scale(height, kCellHeight, 8));
}

QSize CPopupDialogBase::FromDialogUnits(int width, int height) { return FromDialogUnits(0, 0, width, height).size(); }

CPopupDialogBase::CPopupDialogBase(QWidget* owner, QSize template_units, const QColor& background)
    : QDialog(owner), timers_(std::make_unique<QtDialogTimers>()) {
  timers_->OnTick([this](int id) { OnTimer(id); });
  setWindowTitle(kTitle);
  setWindowIcon(ApplicationIcon());
  setFixedSize(FromDialogUnits(template_units.width(), template_units.height()));
  setFont(FontDescription{.points = 9}.ToFont());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  setPalette(palette);
  setAutoFillBackground(true);
  setModal(true);
}

CPopupDialogBase::~CPopupDialogBase() = default;

void CPopupDialogBase::SetTimers(std::unique_ptr<DialogTimers> timers) {
  // The assignment destroys the timers being replaced, so the new ones must be hooked to OnTimer
  // again.
  timers_ = std::move(timers);
  timers_->OnTick([this](int id) { OnTimer(id); });
}

void CPopupDialogBase::showEvent(QShowEvent* event) {
  // Placed before the base handles the show, so the dialog first appears where it belongs.
  CentreOnOwner();
  QDialog::showEvent(event);
}

void CPopupDialogBase::CentreOnOwner() {
  QRect area;
  if (parentWidget() != nullptr) {
    area = parentWidget()->window()->frameGeometry();
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  // With neither an owner nor a screen, the dialog keeps its position. Example: an area centred at
  // (500, 400) and a 400 x 300 dialog move it to (300, 250).
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

CCustomButtonCtrlT* MakeDialogButton(QWidget* parent, const QRect& dialog_units) {
  auto* button = new CCustomButtonCtrlT(parent);
  button->setGeometry(CPopupDialogBase::FromDialogUnits(dialog_units.x(), dialog_units.y(), dialog_units.width(),
                                                        dialog_units.height()));
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

void GrowForWrappedText(QDialog& dialog, QLabel& label) {
  // The height is left open, so the measured rectangle is as tall as the wrapped text needs and
  // only the width limits it.
  const QRect bounds(0, 0, label.contentsRect().width(), INT_MAX / 2);
  const int needed = QFontMetrics(label.font()).boundingRect(bounds, Qt::TextWordWrap, label.text()).height();
  const int more = needed - label.contentsRect().height();
  if (more <= 0) return;
  // QRect::bottom is inclusive, so this is the first row under the label; the label and controls
  // beside it stay put, and child windows are skipped. Example: 40 pixels needed in 26 moves each
  // lower control down by 14 and grows the label and the dialog by 14.
  const int below = label.geometry().bottom() + 1;
  for (QObject* child : dialog.children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget != nullptr && !widget->isWindow() && widget->y() >= below) widget->move(widget->x(), widget->y() + more);
  }
  label.resize(label.width(), label.height() + more);
  dialog.setFixedSize(dialog.width(), dialog.height() + more);
}

}  // namespace orvo::ui
