#include "ui/licence_view.h"

#include <QPalette>
#include <QScrollBar>

#include "ui/control_font.h"
#include "ui/licence_text.h"

namespace orvo::ui {

LicenceView::LicenceView(QWidget* parent) : QTextBrowser(parent) {
  setReadOnly(true);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFont(FontDescription{}.ToFont());
  QPalette colours = palette();
  colours.setColor(QPalette::Base, QColor(250, 250, 250));
  colours.setColor(QPalette::Text, QColor(29, 29, 31));
  setPalette(colours);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& address) {
    if (address.scheme() == "http" || address.scheme() == "https") emit linkOpened(address.toString());
  });
}

void LicenceView::Load(std::uint16_t language) {
  setHtml(QString::fromStdString(LicenceHtml(language)));
  verticalScrollBar()->setValue(0);
}

}  // namespace orvo::ui
