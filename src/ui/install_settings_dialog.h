// CInstallSettingsDlg: full installation (every offered product) or a custom one (the products ticked in
// the list). OK writes the choice into the install selection, which the plan builder reads; Cancel and
// closing leave it alone. It always ends with 1.
#pragma once

#include <QLabel>
#include <QRadioButton>

#include "plan/install_selection.h"
#include "ui/control_font.h"
#include "ui/custom_button.h"
#include "ui/popup_dialog.h"
#include "ui/product_list.h"

namespace orvo::ui {

class CInstallSettingsDlg final : public CPopupDialogBase {
  Q_OBJECT

 public:
  static constexpr int kFullRadio = 1073;
  static constexpr int kCustomRadio = 1074;
  static inline const QColor kLine{222, 222, 222};
  static inline const QColor kListFrame{204, 204, 204};

  CInstallSettingsDlg(QWidget* owner, plan::InstallSelection& selection);

  QRadioButton& FullRadio() { return *full_; }
  QRadioButton& CustomRadio() { return *custom_; }
  CCustomButtonCtrlT& OkButton() { return *ok_; }
  CSubSettingsDlg& ProductList() { return *list_; }
  QLabel& FullText() { return *full_text_; }
  QLabel& CustomText() { return *custom_text_; }
  QLabel& HubNote() { return *hub_note_; }
  int HeaderHeight() const { return height() / 5; }
  // Cancel and closing: nothing is applied, and the result is 1 all the same.
  void reject() override { done(kIdOk); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnRowsChanged(int all_ticked);
  void OnOk();

  plan::InstallSelection& selection_;
  QRect frame_;
  FontDescription title_font_{.points = 14};
  QRadioButton* full_;
  QRadioButton* custom_;
  QLabel* full_text_;
  QLabel* custom_text_;
  QLabel* hub_note_;
  CCustomButtonCtrlT* ok_;
  CSubSettingsDlg* list_;
};

}  // namespace orvo::ui
