// A label for the window's texts that carry links: "<a>" or "<a href=...>" parts of a text are drawn as links
// and everything else as plain text (nothing else in the text is read as markup). A click on a link with an
// address reports the address.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include <string>

namespace orvo::ui {

class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  static inline const QColor kLinkBlue{7, 107, 206};

  explicit LinkLabel(QWidget* parent = nullptr);

  // The text as the system keeps it, with its <a> tags.
  void SetLinkedText(const std::string& text);
  const std::string& LinkedText() const { return text_; }
  // Links are drawn bold unless the language's script reads badly in bold.
  void SetBoldLinks(bool bold);
  void SetUnderlinedLinks(bool underlined);
  void SetTextColour(const QColor& colour);

  // The text with its links as the label's rich text.
  static QString ToRichText(const std::string& text, bool bold, bool underlined, const QColor& colour);

 signals:
  void linkOpened(const QString& address);

 private:
  void Render();

  std::string text_;
  bool bold_links_ = false;
  bool underlined_links_ = false;
  QColor colour_{29, 29, 31};
};

}  // namespace orvo::ui
