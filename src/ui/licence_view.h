// The licence text view of the main window: the licence of a language, formatted and read-only, on the
// window's background, with a vertical scroll bar and links that open in the browser.
#pragma once

#include <QTextBrowser>

#include <cstdint>

namespace orvo::ui {

class LicenceView final : public QTextBrowser {
  Q_OBJECT

 public:
  explicit LicenceView(QWidget* parent = nullptr);

  // Replaces the text by the licence of the language; an empty view when there is none to show.
  void Load(std::uint16_t language);

 signals:
  void linkOpened(const QString& address);
};

}  // namespace orvo::ui
