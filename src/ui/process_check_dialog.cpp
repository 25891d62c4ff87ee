/*
 * Shows the running applications with a choice between closing them automatically or by hand, and
 * turns the answer into a CloseChoice. OK with the automatic choice ends the dialog with kIdOk, OK
 * with the manual choice only signals closedManually and leaves it up, and both Cancel and the
 * window's close button end it with kIdCancel. The prompt builds the dialog once, keeps it across
 * questions, and waits for each answer in a local event loop.
 */
#include "ui/process_check_dialog.h"

#include <QCloseEvent>
#include <QEventLoop>

#include "ui/control_font.h"

namespace orvo::ui {

CProcessCheckDlg::CProcessCheckDlg(QWidget* owner) : CPopupDialogBase(owner, QSize(283, 200), Qt::white) {
  heading_ = new QLabel(this);
  heading_->setGeometry(FromDialogUnits(7, 7, 271, 21));
  heading_->setWordWrap(true);
  heading_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  list_ = new QListWidget(this);
  list_->setGeometry(FromDialogUnits(7, 32, 268, 90));
  automatic_radio_ = new QRadioButton(this);
  automatic_radio_->setGeometry(FromDialogUnits(8, 126, 270, 18));
  manual_radio_ = new QRadioButton(this);
  manual_radio_->setGeometry(FromDialogUnits(8, 146, 273, 18));
  ok_ = MakeDialogButton(this, QRect(44, 170, 66, 21));
  cancel_ = MakeDialogButton(this, QRect(160, 170, 66, 21));

  setWindowTitle(kTitle);
  heading_->setText(Text(324));
  ok_->setText(Text(257));
  cancel_->setText(Text(256));
  automatic_radio_->setText(Text(325));
  manual_radio_->setText(Text(326));
  // The automatic choice is the default.
  automatic_radio_->setChecked(true);
  const FontDescription font{.points = 8};
  for (QWidget* control : std::initializer_list<QWidget*>{heading_, list_, automatic_radio_, manual_radio_}) {
    control->setFont(font.ToFont());
  }
  ok_->SetFontDescription(font);
  cancel_->SetFontDescription(font);
  // The whole dialog is white, the list box too.
  QPalette white = list_->palette();
  white.setColor(QPalette::Base, Qt::white);
  list_->setPalette(white);

  connect(ok_, &QAbstractButton::clicked, this, &CProcessCheckDlg::OnOk);
  connect(cancel_, &QAbstractButton::clicked, this, [this] { done(kIdCancel); });
}

void CProcessCheckDlg::Fill(const std::vector<std::string>& applications) {
  list_->clear();
  for (std::size_t index = 0; index < applications.size(); ++index) {
    auto* item = new QListWidgetItem(QString::fromStdString(applications[index]), list_);
    item->setData(Qt::UserRole, static_cast<qulonglong>(index));
  }
}

void CProcessCheckDlg::OnOk() {
  if (automatic_radio_->isChecked()) {
    automatic_ = true;
    done(kIdOk);
    return;
  }
  // There is no done() here: the dialog stays open so the owner can scan again, then refill it or
  // end it.
  emit closedManually();
}

void CProcessCheckDlg::closeEvent(QCloseEvent* event) {
  // The default close is refused and turned into Cancel, so Ask sees the same result as a click on
  // Cancel.
  event->ignore();
  done(kIdCancel);
}

QtCloseApplicationsPrompt::~QtCloseApplicationsPrompt() = default;

sys::CloseChoice QtCloseApplicationsPrompt::Ask(const std::vector<std::string>& applications) {
  // Only the first question builds the dialog; later ones reuse it and refill the list.
  if (!dialog_) {
    dialog_ = std::make_unique<CProcessCheckDlg>(owner_);
    dialog_->setWindowModality(Qt::ApplicationModal);
  }
  CProcessCheckDlg& dialog = *dialog_;
  dialog.Fill(applications);
  // Clears the result that an earlier question left.
  dialog.setResult(0);
  if (!dialog.isVisible()) dialog.show();
  QEventLoop loop;
  bool manual = false;
  const auto finished = QObject::connect(&dialog, &QDialog::finished, &loop, [&] { loop.quit(); });
  // A manual close ends the wait without ending the dialog, and the flag tells the two endings
  // apart.
  const auto closed = QObject::connect(&dialog, &CProcessCheckDlg::closedManually, &loop, [&] {
    manual = true;
    loop.quit();
  });
  loop.exec();
  // Both links are removed before the loop and the flag they capture go out of scope.
  QObject::disconnect(finished);
  QObject::disconnect(closed);
  if (manual) return sys::CloseChoice::kClosedManually;
  // An automatic close needs both OK and the automatic flag; every other ending, including a close
  // from the window frame, counts as Cancel.
  if (dialog.result() == kIdOk && dialog.AutomaticClose()) return sys::CloseChoice::kCloseAutomatically;
  return sys::CloseChoice::kCancel;
}

void QtCloseApplicationsPrompt::Close() {
  if (!dialog_) return;
  // The next Ask builds a fresh dialog.
  if (dialog_->isVisible()) dialog_->done(kIdOk);
  dialog_.reset();
}

}  // namespace orvo::ui
