// CProcessCheckDlg: the suite's applications that run and must be closed before the installation, with the
// choice between closing them automatically and having closed them by hand. The decision (scanning again
// after a manual close) is the close-applications prompt's; QtCloseApplicationsPrompt asks it in this
// dialog.
#pragma once

#include <QListWidget>
#include <QLabel>
#include <QRadioButton>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/running_apps.h"
#include "ui/custom_button.h"
#include "ui/popup_dialog.h"

namespace orvo::ui {

class CProcessCheckDlg final : public CPopupDialogBase {
  Q_OBJECT

 public:
  static constexpr int kOkButton = 1064;
  static constexpr int kCancelButton = 1065;

  explicit CProcessCheckDlg(QWidget* owner);

  // Empties the list box and adds each name in order, its index as item data.
  void Fill(const std::vector<std::string>& applications);
  bool AutomaticClose() const { return automatic_; }

  QLabel& Heading() { return *heading_; }
  QListWidget& List() { return *list_; }
  QRadioButton& AutomaticRadio() { return *automatic_radio_; }
  QRadioButton& ManualRadio() { return *manual_radio_; }
  CCustomButtonCtrlT& OkButton() { return *ok_; }
  CCustomButtonCtrlT& CancelButton() { return *cancel_; }

 signals:
  // OK with manual closing selected: the owner scans again and either fills the list again (the dialog
  // stays) or ends the dialog with 1.
  void closedManually();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnOk();

  QLabel* heading_;
  QListWidget* list_;
  QRadioButton* automatic_radio_;
  QRadioButton* manual_radio_;
  CCustomButtonCtrlT* ok_;
  CCustomButtonCtrlT* cancel_;
  bool automatic_ = false;
};

// The close-applications prompt in CProcessCheckDlg: the dialog stays up, modal, from the first question
// until the prompt closes it; each question waits (the event loop running) for OK or Cancel.
class QtCloseApplicationsPrompt final : public sys::CloseApplicationsPrompt {
 public:
  explicit QtCloseApplicationsPrompt(QWidget* owner = nullptr) : owner_(owner) {}
  ~QtCloseApplicationsPrompt() override;
  void SetOwner(QWidget* owner) { owner_ = owner; }

  sys::CloseChoice Ask(const std::vector<std::string>& applications) override;
  void Close() override;
  // The dialog while it is up (tests drive it).
  CProcessCheckDlg* Dialog() const { return dialog_.get(); }

 private:
  QWidget* owner_;
  std::unique_ptr<CProcessCheckDlg> dialog_;
};

}  // namespace orvo::ui
