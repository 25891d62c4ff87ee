// CErrorDlg: a message with OK and Cancel texts given by the caller and, on request, a "Get help" link to
// the help site (its German article for a German user interface). CErrorDlg_OS: the message that the
// installer needs Windows 7 SP1 or later, with one centred Close button.
#pragma once

#include <QLabel>
#include <QString>

#include <cstdint>
#include <string>

#include "ui/custom_button.h"
#include "ui/custom_image_check.h"
#include "ui/fading_dialog.h"
#include "ui/shell_open.h"

namespace orvo::ui {

struct ErrorDialogTexts {
  QString message;
  QString title;
  QString ok_text;
  QString cancel_text;
  bool help_link = false;
  std::uint16_t language = 0;  // the user interface's language id
};

class CErrorDlg : public FadingDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpLinkControl = 1087;
  static constexpr const char* kHelpArticle = "/?p=42683";
  static constexpr const char* kGermanHelpArticle = "/?p=42685&lang=de";
  static constexpr std::uint16_t kGerman = 1031;

  CErrorDlg(QWidget* owner, ErrorDialogTexts texts);

  QLabel& Message() { return *message_; }
  CCustomButtonCtrlT& OkButton() { return *ok_; }
  CCustomButtonCtrlT& CancelButton() { return *cancel_; }
  CCustomImageCheckCtrlT& HelpLink() { return *help_; }
  // The owner's countdown rewrites button 1.
  void SetOkText(const QString& text) { ok_->setText(text); }
  // Where the link goes, for the language the dialog was given.
  std::string HelpTarget() const;
  void SetOpener(ShellOpener opener) { opener_ = std::move(opener); }

 protected:
  // The dialog of `texts` without the link, for the dialogs built on it.
  CErrorDlg(QWidget* owner, QSize template_units);

  void TextHook() override;
  void FitHook() override;
  virtual void LinkClickHook();

  ErrorDialogTexts texts_;

 private:
  void CreateControls();

  QLabel* message_ = nullptr;
  CCustomImageCheckCtrlT* help_ = nullptr;
  CCustomButtonCtrlT* ok_ = nullptr;
  CCustomButtonCtrlT* cancel_ = nullptr;
  ShellOpener opener_ = OpenThroughShell;
};

class CErrorDlg_OS final : public CErrorDlg {
  Q_OBJECT

 public:
  explicit CErrorDlg_OS(QWidget* owner);

 protected:
  void LayoutHook() override;
  void TextHook() override;
};

}  // namespace orvo::ui
