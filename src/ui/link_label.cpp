#include "ui/link_label.h"

#include <regex>

namespace orvo::ui {

namespace {

QString Escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

}  // namespace

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setOpenExternalLinks(false);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  connect(this, &QLabel::linkActivated, this, [this](const QString& address) {
    if (!address.isEmpty()) emit linkOpened(address);
  });
}

void LinkLabel::SetLinkedText(const std::string& text) {
  text_ = text;
  Render();
}

void LinkLabel::SetBoldLinks(bool bold) {
  bold_links_ = bold;
  Render();
}

void LinkLabel::SetUnderlinedLinks(bool underlined) {
  underlined_links_ = underlined;
  Render();
}

void LinkLabel::SetTextColour(const QColor& colour) {
  colour_ = colour;
  Render();
}

QString LinkLabel::ToRichText(const std::string& text, bool bold, bool underlined, const QColor& colour) {
  static const std::regex kLink(R"re(<a(?:\s+href="([^"]*)")?\s*>(.*?)</a>)re");
  const QString link_style = QString("color:%1;text-decoration:%2;%3")
                                 .arg(kLinkBlue.name(), underlined ? "underline" : "none",
                                      bold ? "font-weight:600;" : "");
  QString rich = QString("<span style=\"color:%1\">").arg(colour.name());
  std::size_t copied = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kLink); it != std::sregex_iterator(); ++it) {
    const std::size_t position = static_cast<std::size_t>(it->position());
    rich += Escaped(text.substr(copied, position - copied));
    // A link without an address is still drawn as one; a click on it goes nowhere.
    rich += QString("<a href=\"%1\" style=\"%2\">%3</a>")
                .arg(Escaped((*it)[1].str()), link_style, Escaped((*it)[2].str()));
    copied = position + static_cast<std::size_t>(it->length());
  }
  rich += Escaped(text.substr(copied));
  return rich + "</span>";
}

void LinkLabel::Render() { setText(ToRichText(text_, bold_links_, underlined_links_, colour_)); }

}  // namespace orvo::ui
