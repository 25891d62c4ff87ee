// The main window on Qt: a borderless window that shows one page at a time, built from the custom controls
// and addressed by the controls' ids. It is the install controller's MainView: the controller calls the
// page operations and writes the texts of the run, the window writes the fixed texts of each page, lays the
// page out, paints the background, the header and the separators, and hands every click back as a command.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "flow/main_view.h"
#include "ui/main_window_layout.h"

class QComboBox;
class QLabel;

namespace orvo::ui {

class CCustomButtonCtrlT;
class CCustomImageButtonCtrlT;
class CCustomImageCheckCtrlT;
class CCustomMainButtonCtrlT;
class CCustomProgressBarCtrlT;
class LicenceView;
class LinkLabel;

class MainWindowView final : public QWidget, public flow::MainView {
  Q_OBJECT

 public:
  static inline const QColor kBackground{250, 250, 250};
  static inline const QColor kSeparator{201, 201, 201};
  static inline const QColor kPathFrame{187, 187, 187};
  static inline const QColor kText{29, 29, 31};
  static inline const QColor kSecondaryText{109, 109, 109};
  static inline const QColor kShortOfSpace{204, 0, 0};

  explicit MainWindowView(QWidget* parent = nullptr);
  ~MainWindowView() override;

  // Where the window's commands go: (kWmCommand, control id) for a click, (kWmClose, 0) when the user
  // closes the window. Until it is set, commands go nowhere.
  using CommandSink = std::function<void(std::uint32_t message, int command)>;
  void SetCommandSink(CommandSink sink) { sink_ = std::move(sink); }
  // Opens the address of a clicked link (the system's browser unless replaced).
  void SetAddressOpener(std::function<void(const std::string&)> opener) { open_address_ = std::move(opener); }
  // The run has ended: the window may close without asking the controller.
  void AllowClose() { close_allowed_ = true; }

  // MainView.
  void SetWindowTitle(const std::string& title) override;
  void ShowWindow(bool visible) override;
  void ShowPage(int page_id, bool uninstall) override;
  int Page() const override { return page_; }
  void SetText(int control, const std::string& text) override;
  std::string Text(int control) const override;
  void Show(int control, bool shown) override;
  void Enable(int control, bool enabled) override;
  void SetCheck(int control, bool checked) override;
  bool Checked(int control) const override;
  void SetMessageLink(const std::string& text) override;
  void SetProgress(int percent) override;
  void Focus(int control) override;
  bool SettingsOpen() const override { return settings_open_; }
  void ToggleSettings() override;
  void MarkShortOfSpace(bool short_of_space) override;
  void SetSelfUpdateMode(bool updating) override;
  void SelectLanguage(int position) override;
  int SelectedLanguage() const override { return language_position_; }
  void LoadLicenceText(std::uint16_t language) override;
  void Repaint() override { update(); }
  void Minimise() override { showMinimized(); }

  // What tests and the windowed run read: the widget of a control id (or of a part), whether the page shows
  // it, and the window's state.
  QWidget* Control(int control) const;
  bool Shows(int control) const;
  bool ShortOfSpace() const { return short_of_space_; }
  std::uint16_t LicenceLanguage() const { return licence_language_; }
  // The header image the window draws now (320, 322 or 359): 322 when removing or updating itself.
  int HeaderImage() const;
  // The labels and link labels of the window (whose texts must fit), and the custom controls.
  std::vector<QLabel*> Labels() const;
  std::vector<class CustomControlBase*> CustomControls() const;
  LayoutInputs CurrentLayout() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Add(int id, QWidget* widget);
  void Build();
  void BuildSettingsArea();
  void Command(int command);
  void WriteFixedTexts();
  void FillLanguageList();
  bool Visible(int control) const;
  void Sync();
  void ShowFolderPath();
  void OpenAddress(const QString& address);

  CommandSink sink_;
  std::function<void(const std::string&)> open_address_;
  std::map<int, QWidget*> controls_;
  std::map<int, bool> shown_;
  int page_ = 0;
  bool uninstall_ = false;
  bool settings_open_ = false;
  bool short_of_space_ = false;
  bool self_update_mode_ = false;
  bool close_allowed_ = false;
  std::uint16_t licence_language_ = 0;
  int language_position_ = -1;
  std::string folder_path_;
  bool placed_ = false;
  bool dragging_ = false;
  QPoint drag_start_;
  QPoint window_start_;

  CCustomMainButtonCtrlT* main_button_ = nullptr;
  CCustomMainButtonCtrlT* completion_button_ = nullptr;
  CCustomImageButtonCtrlT* customize_ = nullptr;
  CCustomImageCheckCtrlT* licence_box_ = nullptr;
  CCustomImageCheckCtrlT* statistics_box_ = nullptr;
  CCustomProgressBarCtrlT* progress_bar_ = nullptr;
  QLabel* percent_label_ = nullptr;
  QLabel* folder_label_ = nullptr;
  QLabel* free_space_label_ = nullptr;
  LinkLabel* message_ = nullptr;
  LinkLabel* completion_link_ = nullptr;
  LicenceView* licence_ = nullptr;
  QComboBox* languages_ = nullptr;
};

}  // namespace orvo::ui
