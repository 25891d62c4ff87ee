// CCustomProgressBarCtrlT: a flat progress bar, a green fill on white in a grey frame. Position and range are
// those of the QProgressBar it is.
#pragma once

#include <QColor>
#include <QProgressBar>

namespace orvo::ui {

class CCustomProgressBarCtrlT : public QProgressBar {
  Q_OBJECT

 public:
  static inline const QColor kTrack{255, 255, 255};
  static inline const QColor kFill{0, 151, 74};
  static inline const QColor kFrame{187, 187, 187};

  explicit CCustomProgressBarCtrlT(QWidget* parent = nullptr);

  // The width of the fill in device-independent pixels: nothing when the range is empty.
  double FillWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvo::ui
