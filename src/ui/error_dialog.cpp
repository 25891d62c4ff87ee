#include "ui/error_dialog.h"

#include <utility>

#include "system/service_addresses.h"
#include "ui/control_font.h"

namespace orvo::ui {
namespace {

const QSize kTemplate(227, 101);

}  // namespace

CErrorDlg::CErrorDlg(QWidget* owner, ErrorDialogTexts texts) : FadingDialog(owner, kTemplate), texts_(std::move(texts)) {
  CreateControls();
}

CErrorDlg::CErrorDlg(QWidget* owner, QSize template_units) : FadingDialog(owner, template_units) { CreateControls(); }

void CErrorDlg::CreateControls() {
  message_ = new QLabel(this);
  message_->setGeometry(FromDialogUnits(18, 12, 190, 31));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  message_->setTextFormat(Qt::PlainText);
  help_ = new CCustomImageCheckCtrlT(this);
  help_->setGeometry(FromDialogUnits(18, 56, 190, 8));
  help_->SetControlId(kHelpLinkControl);
  help_->SetLinkMode(true);
  help_->SetPlainLink(false);
  help_->SetDoesNotToggle(true);
  help_->setCursor(Qt::PointingHandCursor);
  connect(help_, &QAbstractButton::clicked, this, [this] { LinkClickHook(); });
  ok_ = MakeDialogButton(this, QRect(27, 79, 83, 14));
  cancel_ = MakeDialogButton(this, QRect(117, 79, 83, 14));
  connect(ok_, &QAbstractButton::clicked, this, [this] { Command(kIdOk); });
  connect(cancel_, &QAbstractButton::clicked, this, [this] { Command(kIdCancel); });
}

void CErrorDlg::TextHook() {
  message_->setText(texts_.message);
  setWindowTitle(texts_.title);
  ok_->setText(texts_.ok_text);
  cancel_->setText(texts_.cancel_text);
  if (!texts_.help_link) {
    help_->hide();
    return;
  }
  help_->SetFontDescription(FontDescription{.points = 9, .weight = 400, .underline = true});
  help_->SetColours({Qt::white, Qt::white, CCustomImageCheckCtrlT::kLinkBlue});
  help_->setText(Text(385));
}

// A message longer than the template's three lines pushes the link and the buttons down.
void CErrorDlg::FitHook() { GrowForWrappedText(*this, *message_); }

std::string CErrorDlg::HelpTarget() const {
  return sys::HelpSiteBase() + (texts_.language == kGerman ? kGermanHelpArticle : kHelpArticle);
}

void CErrorDlg::LinkClickHook() { opener_(HelpTarget()); }

CErrorDlg_OS::CErrorDlg_OS(QWidget* owner) : CErrorDlg(owner, kTemplate) {}

void CErrorDlg_OS::LayoutHook() {
  CancelButton().hide();
  CCustomButtonCtrlT& ok = OkButton();
  ok.move((width() - ok.width()) / 2, ok.y());
}

void CErrorDlg_OS::TextHook() {
  texts_ = {Text(143), kTitle, Text(142), {}, false, Strings().Language()};
  CErrorDlg::TextHook();
}

}  // namespace orvo::ui
