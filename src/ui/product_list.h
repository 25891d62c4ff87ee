// CSubSettingsDlg: the product list inside the installation settings dialog. Row 0 is the hub application,
// always installed (checked and disabled); rows 1 to n are the selection's ContentNames, ticked unless
// deselected. The list scrolls both ways when its rows do not fit.
#pragma once

#include <QScrollBar>
#include <QSize>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "plan/install_selection.h"
#include "ui/custom_image_check.h"

namespace orvo::ui {

// The scroll bars of a window for a content of a given size: which are shown, their maxima (minimum 0)
// and pages, and the client area they leave.
struct ScrollLayout {
  struct Bar {
    bool shown = false;
    int maximum = 0;
    int page = 0;
  };
  Bar vertical;
  Bar horizontal;
  QSize client;
};
// `client`: the client size without scroll bars. A content taller than the client takes the vertical bar's
// width from it, a content then wider takes the horizontal bar's height (and the vertical bar when the
// content no longer fits in that height). Maximum = content - client, page = client x maximum / content.
ScrollLayout LayOutScrollBars(QSize client, QSize content, int vertical_bar_width, int horizontal_bar_height);

enum class ScrollInput { kLineBack, kPageBack, kLineForward, kPageForward, kStart, kEnd };
// The new position of a scroll bar (0..maximum, range = maximum + 1): vertical lines and pages move by a
// fifth of the range (the range itself below 5), horizontal ones by the whole range.
int ScrollPosition(bool vertical, ScrollInput input, int position, int maximum);
// How far the content is scrolled at a position.
int ScrollOffset(int position, int maximum);

class CSubSettingsDlg final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFirstRowId = 101;
  static constexpr const char* kHubRow = "* Orvo Start";
  static inline const QColor kBackground{250, 250, 250};

  // Creates the rows for the selection and fits the list 1 pixel inside `frame` (parent coordinates).
  CSubSettingsDlg(QWidget* parent, const QRect& frame, const plan::InstallSelection& selection);

  void SelectAll();
  // The names of the unticked rows.
  std::vector<std::string> Unticked() const;
  void Repaint() { update(); }

  const std::vector<CCustomImageCheckCtrlT*>& Rows() const { return rows_; }
  QScrollBar& VerticalBar() { return *vertical_; }
  QScrollBar& HorizontalBar() { return *horizontal_; }
  // The content's scroll offset in pixels.
  QPoint Offset() const;
  QSize ContentSize() const { return content_size_; }

 signals:
  // Posted after a row was clicked: 1 when it is now ticked and every row is, 0 when it is now unticked.
  void rowsChanged(int all_ticked);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnRowClicked(CCustomImageCheckCtrlT& row);
  void LayOut();
  void OnBarAction(QScrollBar& bar, bool vertical, int action);
  void Scroll();

  QWidget* viewport_;
  QWidget* content_;
  QScrollBar* vertical_;
  QScrollBar* horizontal_;
  std::vector<CCustomImageCheckCtrlT*> rows_;
  QSize content_size_;
};

}  // namespace orvo::ui
