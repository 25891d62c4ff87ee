// CLearnMoreDlg: the information window of the product improvement program, opened from the welcome page.
// Its texts are painted under the header picture; its button opens the privacy statement in the user's
// language, except for managed deployments ("vl" installer ids), which have no such button.
#pragma once

#include <cstdint>
#include <string>

#include "ui/control_font.h"
#include "ui/custom_button.h"
#include "ui/popup_dialog.h"
#include "ui/shell_open.h"

namespace orvo::ui {

class CLearnMoreDlg final : public CPopupDialogBase {
  Q_OBJECT

 public:
  static constexpr int kPrivacyButton = 1000;
  static inline const QColor kLine{222, 222, 222};

  // `font`: the body text's size and weight; `user_language`: the user's default UI language id.
  CLearnMoreDlg(QWidget* owner, const FontDescription& font, const std::string& installer_id,
                std::uint16_t user_language);

  CCustomButtonCtrlT& OkButton() { return *ok_; }
  CCustomButtonCtrlT& PrivacyButton() { return *privacy_; }
  void SetOpener(ShellOpener opener) { opener_ = std::move(opener); }
  int HeaderHeight() const { return height() / 5; }
  void reject() override { done(kIdOk); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FontDescription font_;
  std::uint16_t user_language_;
  CCustomButtonCtrlT* ok_;
  CCustomButtonCtrlT* privacy_;
  ShellOpener opener_ = OpenThroughShell;
};

}  // namespace orvo::ui
