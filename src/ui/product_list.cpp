/*
 * Lays out a scrollable list of check rows: a first row (kHubRow), ticked and disabled, then one
 * row for each content name, ticked unless the selection deselected it. The rows sit on a content
 * widget inside a viewport. The free functions work out which scroll bars show, their ranges,
 * their steps and the pixel offset, and Scroll moves the content by that offset whenever a bar's
 * value changes. A row click may post rowsChanged.
 */
#include "ui/product_list.h"

#include <QFontMetricsF>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ui/control_font.h"

namespace orvo::ui {
namespace {

// Row geometry: 8 pixels in, 200 wide, 13 high, the first row 15 down and 15 between rows.
constexpr int kRowLeft = 8;
constexpr int kRowWidth = 200;
constexpr int kRowHeight = 13;
constexpr int kRowGap = 15;
constexpr int kContentMargin = 15;

// A 13-pixel face: the 13-pixel rows and their 13-pixel box images are laid out for it.
const FontDescription kRowFont{.points = 13 * 72.0 / 96};

// Horizontally one step covers the whole range; vertically it covers a fifth of it, or all of it
// when the range is under 5. Example: maximum 99 gives range 100 and a step of 20; maximum 3 gives
// a step of 4.
int Step(bool vertical, int range) {
  if (!vertical) return range;
  return range < 5 ? range : range / 5;
}

}  // namespace

ScrollLayout LayOutScrollBars(QSize client, QSize content, int vertical_bar_width, int horizontal_bar_height) {
  ScrollLayout layout;
  int width = client.width();
  int height = client.height();
  // The vertical bar is decided first, against the full height. The horizontal bar is decided
  // against the width that remains, and if it takes height the vertical bar is checked again.
  // Example: client 200 x 100, content 210 x 90, bars 17 wide: no vertical bar at first, then a
  // horizontal one (210 > 200) leaves 83, so the vertical bar shows after all and the client is
  // 183 x 83.
  layout.vertical.shown = content.height() > height;
  if (layout.vertical.shown) width -= vertical_bar_width;
  layout.horizontal.shown = content.width() > width;
  if (layout.horizontal.shown) {
    height -= horizontal_bar_height;
    if (!layout.vertical.shown && content.height() > height) {
      layout.vertical.shown = true;
      width -= vertical_bar_width;
    }
  }
  const auto fill = [](ScrollLayout::Bar& bar, int content_size, int client_size) {
    bar.maximum = std::max(0, content_size - client_size);
    // The page is the client's share of the maximum; empty content gives 0 instead of dividing by
    // zero. In the example above, the vertical maximum is 7 and its page is 83*7/90 = 6.
    bar.page = content_size > 0 ? client_size * bar.maximum / content_size : 0;
  };
  fill(layout.vertical, content.height(), height);
  fill(layout.horizontal, content.width(), width);
  layout.client = QSize(width, height);
  return layout;
}

int ScrollPosition(bool vertical, ScrollInput input, int position, int maximum) {
  // Results may fall below 0 or, for kEnd, one past the maximum; the caller passes them to
  // setSliderPosition, which keeps them within the bar's range.
  const int range = maximum + 1;
  switch (input) {
    case ScrollInput::kLineBack:
    case ScrollInput::kPageBack: return position - Step(vertical, range);
    case ScrollInput::kLineForward:
    case ScrollInput::kPageForward: return position + Step(vertical, range);
    case ScrollInput::kStart: return 0;
    case ScrollInput::kEnd: return range;
  }
  return position;
}

// The pixel offset lies slightly below the position: maximum 7 and position 7 give 49/8 = 6, and a
// maximum of 0 gives 0.
int ScrollOffset(int position, int maximum) { return position * maximum / (maximum + 1); }

CSubSettingsDlg::CSubSettingsDlg(QWidget* parent, const QRect& frame, const plan::InstallSelection& selection)
    : QWidget(parent),
      viewport_(new QWidget(this)),
      content_(new QWidget(viewport_)),
      vertical_(new QScrollBar(Qt::Vertical, this)),
      horizontal_(new QScrollBar(Qt::Horizontal, this)) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kBackground);
  setPalette(palette);
  setAutoFillBackground(true);

  const std::vector<std::string>& names = selection.ContentNames;
  // Without content names there are no rows at all, not even the first one.
  if (!names.empty()) {
    std::vector<std::string> rows{kHubRow};
    rows.insert(rows.end(), names.begin(), names.end());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Example: the third row (i = 2) starts 15 + 2 * 28 = 71 pixels down.
      const int top = kContentMargin + static_cast<int>(i) * (kRowHeight + kRowGap);
      auto* row = new CCustomImageCheckCtrlT(content_, QRect(kRowLeft, top, kRowWidth, kRowHeight),
                                             QString::fromStdString(rows[i]), kFirstRowId + static_cast<int>(i));
      row->SetFontDescription(kRowFont);
      row->SetColours({kBackground, kBackground, Qt::black});
      // The row grows around its middle to the height of its text line, so no letter is cut.
      const int line = static_cast<int>(std::ceil(QFontMetricsF(kRowFont.ToFont()).height()));
      // Example: a 17-pixel line moves the row up by 2 and makes it 17 pixels high.
      if (line > kRowHeight) row->setGeometry(kRowLeft, top - (line - kRowHeight) / 2, kRowWidth, line);
      if (i == 0) {
        row->setEnabled(false);
        row->SetChecked(true);
      } else {
        const auto& deselected = selection.DeselectedNames;
        row->SetChecked(std::find(deselected.begin(), deselected.end(), rows[i]) == deselected.end());
      }
      connect(row, &QAbstractButton::clicked, this, [this, row] { OnRowClicked(*row); });
      rows_.push_back(row);
    }
  }
  int widest = 0;
  for (const CCustomImageCheckCtrlT* row : rows_) widest = std::max(widest, row->PreferredWidth());
  const int row_count = static_cast<int>(rows_.size());
  // The height counts 28 pixels per row (margin plus row height), the same pitch as kRowHeight +
  // kRowGap; 3 rows make 15 + 3 * 28 = 99.
  content_size_ = QSize(widest + kContentMargin, kContentMargin + (kContentMargin + kRowHeight) * row_count);

  // actionTriggered arrives before the bar's value moves, which lets OnBarAction put its own
  // target in place.
  connect(vertical_, &QAbstractSlider::actionTriggered, this, [this](int action) { OnBarAction(*vertical_, true, action); });
  connect(horizontal_, &QAbstractSlider::actionTriggered, this,
          [this](int action) { OnBarAction(*horizontal_, false, action); });
  connect(vertical_, &QAbstractSlider::valueChanged, this, &CSubSettingsDlg::Scroll);
  connect(horizontal_, &QAbstractSlider::valueChanged, this, &CSubSettingsDlg::Scroll);
  // The widget is inset by one pixel on each side, so the frame's edge stays uncovered.
  setGeometry(frame.adjusted(1, 1, -1, -1));
  LayOut();
}

void CSubSettingsDlg::SelectAll() {
  for (CCustomImageCheckCtrlT* row : rows_) row->SetChecked(true);
  update();
}

std::vector<std::string> CSubSettingsDlg::Unticked() const {
  std::vector<std::string> names;
  for (const CCustomImageCheckCtrlT* row : rows_) {
    if (!row->Checked()) names.push_back(row->text().toStdString());
  }
  return names;
}

QPoint CSubSettingsDlg::Offset() const {
  return QPoint(ScrollOffset(horizontal_->value(), horizontal_->maximum()),
                ScrollOffset(vertical_->value(), vertical_->maximum()));
}

void CSubSettingsDlg::OnRowClicked(CCustomImageCheckCtrlT& row) {
  const int first = kFirstRowId;
  const int last = kFirstRowId + static_cast<int>(rows_.size()) - 1;
  if (row.ControlId() < first || row.ControlId() > last) return;
  // Unticking posts 0; ticking posts 1 only once every row is ticked, and otherwise posts nothing.
  int flag = 0;
  if (row.Checked()) {
    const bool all = std::all_of(rows_.begin(), rows_.end(), [](const auto* r) { return r->Checked(); });
    if (!all) return;
    flag = 1;
  }
  // Posted: the owner hears of it after the click is over.
  QTimer::singleShot(0, this, [this, flag] { emit rowsChanged(flag); });
}

void CSubSettingsDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void CSubSettingsDlg::LayOut() {
  const ScrollLayout layout = LayOutScrollBars(size(), content_size_, vertical_->sizeHint().width(),
                                               horizontal_->sizeHint().height());
  const QSize client = layout.client;
  viewport_->setGeometry(0, 0, client.width(), client.height());
  // The content is at least as large as the rows' extent (8 + 200 pixels) and the client, so it
  // fills the viewport.
  content_->resize(std::max({content_size_.width(), kRowLeft + kRowWidth, client.width()}),
                   std::max(content_size_.height(), client.height()));
  vertical_->setVisible(layout.vertical.shown);
  // Each bar fills the strip the client leaves on its side, even while it is hidden; a computed
  // page of 0 is raised to 1.
  vertical_->setGeometry(client.width(), 0, width() - client.width(), client.height());
  vertical_->setRange(0, layout.vertical.maximum);
  vertical_->setPageStep(std::max(1, layout.vertical.page));
  horizontal_->setVisible(layout.horizontal.shown);
  horizontal_->setGeometry(0, client.height(), client.width(), height() - client.height());
  horizontal_->setRange(0, layout.horizontal.maximum);
  horizontal_->setPageStep(std::max(1, layout.horizontal.page));
  Scroll();
}

// The bar's own step is replaced by the list's: the slider position is set before the value follows it.
void CSubSettingsDlg::OnBarAction(QScrollBar& bar, bool vertical, int action) {
  ScrollInput input;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: input = ScrollInput::kLineBack; break;
    case QAbstractSlider::SliderPageStepSub: input = ScrollInput::kPageBack; break;
    case QAbstractSlider::SliderSingleStepAdd: input = ScrollInput::kLineForward; break;
    case QAbstractSlider::SliderPageStepAdd: input = ScrollInput::kPageForward; break;
    case QAbstractSlider::SliderToMinimum: input = ScrollInput::kStart; break;
    case QAbstractSlider::SliderToMaximum: input = ScrollInput::kEnd; break;
    default: return;  // the thumb: its own position
  }
  bar.setSliderPosition(ScrollPosition(vertical, input, bar.value(), bar.maximum()));
}

void CSubSettingsDlg::wheelEvent(QWheelEvent* event) {
  // The vertical bar takes the wheel when both bars show; isVisibleTo checks visibility relative
  // to this widget only.
  QScrollBar* bar = vertical_->isVisibleTo(this) ? vertical_ : horizontal_->isVisibleTo(this) ? horizontal_ : nullptr;
  if (bar == nullptr) return;
  const int range = bar->maximum() + 1;
  // The value moves by the raw angle delta (120 for a usual notch), so turning the wheel forward
  // goes back toward the start.
  bar->setValue(std::clamp(bar->value() - event->angleDelta().y(), 0, range));
  event->accept();
}

void CSubSettingsDlg::Scroll() {
  const QPoint offset = Offset();
  // Moving the content by the negative offset brings that point of it to the viewport's corner.
  content_->move(-offset.x(), -offset.y());
}

}  // namespace orvo::ui
