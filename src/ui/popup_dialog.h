// CPopupDialogBase: what the installer's small modal dialogs share. Each has a fixed size from its template
// (in dialog units), the program's icon, a background colour, its own copy of the string cache (taken when
// it opens) and the window system's timers by id, and is centred on its owner when it is shown.
#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

#include "ui/custom_button.h"
#include "ui/dialog_strings.h"
#include "ui/dialog_timers.h"

namespace orvo::ui {

// The dialogs' command ids of OK and Cancel.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class CPopupDialogBase : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Orvo Installer";

  // Dialog units in pixels, as the templates' font makes them: a character cell of 6 x 13 pixels is 4 x 8
  // units.
  static QRect FromDialogUnits(int x, int y, int width, int height);
  static QSize FromDialogUnits(int width, int height);

  ~CPopupDialogBase() override;

  // Replaces the Qt timers, before the dialog is shown (tests fire them by hand).
  void SetTimers(std::unique_ptr<DialogTimers> timers);
  DialogTimers& Timers() { return *timers_; }
  const DialogStrings& Strings() const { return strings_; }
  QString Text(int id) const { return strings_.Text(id); }

 protected:
  CPopupDialogBase(QWidget* owner, QSize template_units, const QColor& background);

  virtual void OnTimer(int /*id*/) {}
  void showEvent(QShowEvent* event) override;

 private:
  void CentreOnOwner();

  DialogStrings strings_;
  std::unique_ptr<DialogTimers> timers_;
};

// A dialog button in the house's look, placed by dialog units.
CCustomButtonCtrlT* MakeDialogButton(QWidget* parent, const QRect& dialog_units);
// A wrapped label whose text needs more height than it has grows to fit it; the controls below it move
// down and the dialog grows by as much.
void GrowForWrappedText(QDialog& dialog, QLabel& label);

}  // namespace orvo::ui
