/*
 * Builds and drives the borderless main window. Each control is created once, stored by id in
 * controls_, and stays hidden until the current page and the shown_ flags allow it. The controller
 * addresses controls by id (SetText, Show, Enable, SetCheck, Focus) and hears back through sink_,
 * which receives a command message with the control id for each button click or language choice.
 * Sync gives the controls their geometry from LayOut and sets their visibility; ShowPage, Show,
 * ToggleSettings and main-button text changes all end in it. Links from the licence view and the
 * two link labels go to open_address_, which by default opens the address through the shell.
 */
#include "ui/main_window_view.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "flow/controller_ids.h"
#include "platform/message_loop.h"
#include "platform/shell.h"
#include "strings/language_list.h"
#include "strings/string_cache.h"
#include "system/service_addresses.h"
#include "ui/control_font.h"
#include "ui/custom_button.h"
#include "ui/custom_image_button.h"
#include "ui/custom_image_check.h"
#include "ui/custom_main_button.h"
#include "ui/custom_progress_bar.h"
#include "ui/licence_view.h"
#include "ui/link_label.h"
#include "ui/resource_images.h"

namespace orvo::ui {

namespace {

namespace control = flow::control;
namespace page = flow::page;

// kBodyFont takes every default of FontDescription; the other fonts change only the fields they
// name.
const FontDescription kBodyFont{};
const FontDescription kTitleFont{.points = 15, .weight = 600};
const FontDescription kHeadingFont{.points = 10, .weight = 600};
const FontDescription kSmallFont{.points = 8};
const FontDescription kMainButtonFont{.points = 11};
// The completed page's link: underlined Segoe UI 9 pt.
const FontDescription kCompletionLinkFont{.points = 9, .underline = true};
const ControlColours kExpanderColours{{255, 255, 255}, {173, 173, 173}, {29, 29, 31}};
// Added to a main button's measured text width in MainButtonWidth.
constexpr int kMainButtonPadding = 48;
// Appended to sys::WebSiteBase() in WriteFixedTexts to form the completed page's link address.
constexpr const char* kCompletionLinkPath = "/redir.php?id=15242";

// The controls of the settings area: shown only while it is open on a welcome page.
constexpr int kSettingsControls[] = {
    control::kInstallToLabel,  control::kFolderPath,           control::kBrowseFolder,
    control::kFreeSpaceLabel,  control::kStatisticsBox,        control::kStatisticsInfo,
    control::kAssociationBox,  control::kDesktopShortcutBox,   control::kInstallationSettings,
    control::kSettingsHint,
};

// The controls that belong to a page: showing a page shows its own and hides the others'.
constexpr int kPageControls[] = {
    control::kInstallNow,  control::kCompletionButton, control::kCustomize,    control::kLicenceArea,
    control::kLicenceLabel, control::kLicenceBox,      part::kLicenceView,     control::kTitle,
    control::kDescription, part::kMessageLink,         control::kProgressBar,  control::kStatusLine,
    control::kPercentLabel, control::kCloseCountdownLabel, part::kCompletionLink, control::kBottomLine,
};

// A linear search over the ten settings ids; Visible uses it to hide these controls unless the
// settings area is open on a welcome page.
bool IsSettingsControl(int id) { return std::find(std::begin(kSettingsControls), std::end(kSettingsControls), id) != std::end(kSettingsControls); }

// Gives each page control its default visibility when ShowPage runs. Ids outside kPageControls are
// never asked, and an unknown page shows none of them.
bool PageShows(int page_id, bool uninstall, int id) {
  switch (page_id) {
    case page::kWelcome:
      return id == control::kInstallNow || id == control::kCustomize || id == control::kLicenceArea ||
             id == control::kLicenceLabel || id == control::kLicenceBox || id == part::kLicenceView;
    // Unlike the install welcome page, this one shows the title and message and not the licence
    // view.
    case page::kUninstallWelcome:
      return id == control::kInstallNow || id == control::kCustomize || id == control::kLicenceArea ||
             id == control::kLicenceLabel || id == control::kLicenceBox || id == control::kTitle ||
             id == part::kMessageLink;
    case page::kProgress:
      return id == control::kProgressBar || id == control::kStatusLine || id == control::kPercentLabel ||
             id == control::kTitle || id == control::kDescription || id == part::kMessageLink;
    // The completion button shows either way. The removal page adds the countdown; the install
    // page adds the link and the bottom line.
    case page::kCompleted:
      if (id == control::kCompletionButton) return true;
      return uninstall ? id == control::kCloseCountdownLabel
                       : id == part::kCompletionLink || id == control::kBottomLine;
    case page::kFailureOrReport:
      return id == control::kInstallNow || id == control::kTitle || id == control::kDescription ||
             id == part::kMessageLink;
    default: return false;
  }
}

// Plain-text labels, so any markup in a string is shown literally. The colour is set through the
// palette's WindowText role.
QLabel* MakeLabel(QWidget* parent, const FontDescription& font, const QColor& colour) {
  auto* label = new QLabel(parent);
  label->setFont(font.ToFont());
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, colour);
  label->setPalette(colours);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A 150-pixel text gives 150 + 48 = 198. A 100-pixel text gives 148, which is raised to the
// minimum of 168.
int MainButtonWidth(const QAbstractButton& button, const FontDescription& font) {
  const int text = QFontMetrics(font.ToFont()).horizontalAdvance(button.text());
  return std::max(layout::kMainButtonMinWidth, text + kMainButtonPadding);
}

}  // namespace

MainWindowView::MainWindowView(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  // The default opener hands the address to the shell's open verb. OpenAddress does nothing when
  // this function is empty.
  open_address_ = [](const std::string& address) {
    platform::ShellRequest request;
    request.verb = "open";
    request.file = address;
    platform::ShellExecute(request);
  };
  setWindowIcon(ApplicationIcon());
  // The window starts at the base height of 520 with settings closed; ToggleSettings switches it
  // to 700 and back.
  setFixedSize(layout::kWidth, ClientHeight(false));
  setFocusPolicy(Qt::StrongFocus);
  Build();
  BuildSettingsArea();
  // Must come after Build and BuildSettingsArea, because CurrentLayout dereferences main_button_,
  // completion_button_, statistics_box_ and customize_, which those create.
  Sync();
}

MainWindowView::~MainWindowView() = default;

// Every control starts hidden (the page decides), passes its events by the window and clicks as its command.
void MainWindowView::Add(int id, QWidget* widget) {
  controls_[id] = widget;
  widget->hide();
  // The window's eventFilter uses this to show a focus frame on custom controls reached by Tab or
  // Backtab, and to clear it on focus out.
  widget->installEventFilter(this);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // Each button click becomes Command(id): a command message to the sink that carries the
    // button's own id.
    connect(button, &QAbstractButton::clicked, this, [this, id] { Command(id); });
  }
}

void MainWindowView::Build() {
  // The main button of the welcome and failure pages. The completed page has a separate button,
  // and CurrentLayout measures whichever one the page shows.
  main_button_ = new CCustomMainButtonCtrlT(this);
  main_button_->SetFontDescription(kMainButtonFont);
  Add(control::kInstallNow, main_button_);
  completion_button_ = new CCustomMainButtonCtrlT(this);
  completion_button_->SetFontDescription(kMainButtonFont);
  Add(control::kCompletionButton, completion_button_);
  customize_ = new CCustomImageButtonCtrlT(this);
  customize_->SetColours(kExpanderColours);
  Add(control::kCustomize, customize_);
  licence_box_ = new CCustomImageCheckCtrlT(this);
  licence_box_->SetColours({kBackground, kBackground, kText});
  Add(control::kLicenceBox, licence_box_);
  Add(control::kLicenceLabel, MakeLabel(this, kHeadingFont, kText));
  licence_ = new LicenceView(this);
  connect(licence_, &LicenceView::linkOpened, this, &MainWindowView::OpenAddress);
  Add(part::kLicenceView, licence_);
  Add(control::kTitle, MakeLabel(this, kTitleFont, kText));
  message_ = new LinkLabel(this);
  message_->setFont(kBodyFont.ToFont());
  connect(message_, &LinkLabel::linkOpened, this, &MainWindowView::OpenAddress);
  Add(part::kMessageLink, message_);
  // The label goes through Add only once, under part::kMessageLink; kDescription is a second key
  // for the same label. Because of that, its filter and signals are not installed twice, and Sync
  // and Labels skip the second key.
  controls_[control::kDescription] = message_;  // the page message and its links are one label
  progress_bar_ = new CCustomProgressBarCtrlT(this);
  // Starts at 0 with a range of 0 to 100, matching the "0%" label, so SetProgress(0) finds nothing
  // to change.
  progress_bar_->setRange(0, 100);
  progress_bar_->setValue(0);
  Add(control::kProgressBar, progress_bar_);
  auto* status = MakeLabel(this, kBodyFont, kText);
  Add(control::kStatusLine, status);
  percent_label_ = MakeLabel(this, kBodyFont, kSecondaryText);
  percent_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  percent_label_->setText("0%");
  Add(control::kPercentLabel, percent_label_);
  auto* countdown = new CCustomImageCheckCtrlT(this);
  countdown->SetControlId(control::kCloseCountdownLabel);
  countdown->SetLinkMode(true);
  countdown->SetDoesNotToggle(true);
  countdown->SetColours({kBackground, kBackground, kText});
  Add(control::kCloseCountdownLabel, countdown);
  completion_link_ = new LinkLabel(this);
  completion_link_->setFont(kCompletionLinkFont.ToFont());
  // Kept to one line, because the layout gives the link a fixed 20-pixel height and centres it by
  // its measured width.
  completion_link_->setWordWrap(false);
  completion_link_->SetUnderlinedLinks(true);
  connect(completion_link_, &LinkLabel::linkOpened, this, &MainWindowView::OpenAddress);
  Add(part::kCompletionLink, completion_link_);
  languages_ = new QComboBox(this);
  languages_->setFont(kBodyFont.ToFont());
  Add(control::kLanguage, languages_);
  // The position is stored before Command, so it is already set when the sink receives kLanguage.
  // The list itself has no shown_ flag here and stays hidden until Show sets one.
  connect(languages_, &QComboBox::activated, this, [this](int position) {
    language_position_ = position;
    Command(control::kLanguage);
  });
  // The borderless window's own buttons are not page controls, so ShowPage never changes their
  // flags; marking them shown here keeps them visible on every page.
  for (const int id : {part::kMinimiseButton, part::kCloseButton}) {
    auto* button = new CCustomButtonCtrlT(this);
    const ControlColours idle{{250, 250, 250, 0}, {250, 250, 250, 0}, {90, 90, 90}};
    const ControlColours hover{{0, 0, 0, 20}, {0, 0, 0, 0}, {29, 29, 31}};
    button->SetColours(idle, hover, hover);
    button->SetFontDescription({.points = 11});
    button->setText(id == part::kCloseButton ? QString::fromUtf8("\u2715") : QString::fromUtf8("\u2013"));
    // With NoFocus, Tab never stops on these buttons.
    button->setFocusPolicy(Qt::NoFocus);
    Add(id, button);
    shown_[id] = true;
  }
}

void MainWindowView::BuildSettingsArea() {
  Add(control::kInstallToLabel, MakeLabel(this, kBodyFont, kText));
  folder_label_ = MakeLabel(this, kBodyFont, kText);
  // Four pixels of inner margin on each side; ShowFolderPath elides the path to the width left
  // inside them.
  folder_label_->setContentsMargins(4, 0, 4, 0);
  Add(control::kFolderPath, folder_label_);
  auto* browse = new CCustomButtonCtrlT(this);
  const ControlColours white{{255, 255, 255}, kPathFrame, kText};
  browse->SetColours(white, {{244, 244, 244}, kPathFrame, kText}, {{221, 221, 221}, kPathFrame, kText});
  // Square corners, matching the rectangular frame that paintEvent draws around the browse button.
  browse->SetCornerDiameter(0);
  browse->setText("...");
  Add(control::kBrowseFolder, browse);
  free_space_label_ = MakeLabel(this, kSmallFont, kSecondaryText);
  Add(control::kFreeSpaceLabel, free_space_label_);
  for (const int id : {control::kStatisticsBox, control::kAssociationBox, control::kDesktopShortcutBox}) {
    auto* box = new CCustomImageCheckCtrlT(this);
    box->SetControlId(id);
    box->SetColours({kBackground, kBackground, kText});
    Add(id, box);
  }
  // The loop above put a check control under this id, so the static_cast matches the object's real
  // type.
  statistics_box_ = static_cast<CCustomImageCheckCtrlT*>(controls_[control::kStatisticsBox]);
  auto* learn_more = new CCustomImageCheckCtrlT(this);
  learn_more->SetControlId(control::kStatisticsInfo);
  learn_more->SetLinkMode(true);
  learn_more->SetDoesNotToggle(true);
  learn_more->SetColours({kBackground, kBackground, kText});
  Add(control::kStatisticsInfo, learn_more);
  Add(control::kInstallationSettings, new CCustomButtonCtrlT(this));
  auto* hint = MakeLabel(this, kSmallFont, kSecondaryText);
  hint->setWordWrap(true);
  Add(control::kSettingsHint, hint);
  // Offered or not by the run: the controller shows them.
  for (const int id : kSettingsControls) shown_[id] = true;
  // After the loop marks every settings control shown, the three below default to hidden. Visible
  // still hides all settings controls unless the area is open on a welcome page.
  shown_[control::kDesktopShortcutBox] = false;
  shown_[control::kInstallationSettings] = false;
  shown_[control::kSettingsHint] = false;
}

void MainWindowView::Command(int command) {
  // Without a sink the command is dropped.
  if (sink_) sink_(platform::kWmCommand, command);
}

void MainWindowView::OpenAddress(const QString& address) {
  if (open_address_) open_address_(address.toStdString());
}

void MainWindowView::SetWindowTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void MainWindowView::ShowWindow(bool visible) {
  if (!visible) {
    hide();
    return;
  }
  // Only the first showing centres the window; later showings keep wherever it was moved or
  // dragged.
  if (!placed_) {
    // Where a person looks first: the middle of the screen (a window manager may still place it).
    placed_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      // Moves the window's centre onto the centre of the primary screen's available area.
      move(screen->availableGeometry().center() - rect().center());
    }
  }
  show();
  raise();  // brought to the front once
  activateWindow();
}

void MainWindowView::ShowPage(int page_id, bool uninstall) {
  page_ = page_id;
  uninstall_ = uninstall;
  // Overwrites the flags of every page control, so any Show call for them made before ShowPage is
  // lost; flags of other controls are kept.
  for (const int id : kPageControls) shown_[id] = PageShows(page_id, uninstall, id);
  // Leaving the welcome page closes the settings area.
  if (page_id != page::kWelcome && page_id != page::kUninstallWelcome && settings_open_) ToggleSettings();
  // WriteFixedTexts reads page_ and uninstall_, so both are set first; closing an open settings
  // area before this step also returns the window to 520 high. Sync then measures the new button
  // texts.
  WriteFixedTexts();
  Sync();
  update();
}

// The texts a page always shows, in the current language; the controller writes those of the run.
void MainWindowView::WriteFixedTexts() {
  // Sets the string on a button or a label. A widget of another kind, or an id with no control, is
  // left unchanged.
  const auto text = [this](int id, int string_id) {
    if (QWidget* widget = Control(id)) {
      const QString value = QString::fromStdString(strings::GetString(string_id));
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(value);
      if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(value);
    }
  };
  if (page_ == page::kWelcome || page_ == page::kUninstallWelcome) {
    // The main button's string depends on which welcome page is showing.
    text(control::kInstallNow, page_ == page::kWelcome ? 133 : 357);
    text(control::kCustomize, 146);
    text(control::kLicenceLabel, 131);
    text(control::kLicenceBox, 129);
    text(control::kInstallToLabel, 132);
    text(control::kStatisticsBox, 282);
    text(control::kStatisticsInfo, 296);
    text(control::kAssociationBox, 327);
    text(control::kDesktopShortcutBox, 380);
    text(control::kInstallationSettings, 362);
    text(control::kSettingsHint, 363);
    FillLanguageList();
  } else if (page_ == page::kCompleted && !uninstall_) {
    // The text is wrapped as an <a href="..."> element, so LinkLabel draws it as a link and
    // reports the address on a click.
    completion_link_->SetLinkedText("<a href=\"" + sys::WebSiteBase() + kCompletionLinkPath + "\">" +
                                    strings::GetString(159) + "</a>");
  }
}

// The names in the current language, the selection kept.
void MainWindowView::FillLanguageList() {
  // The list's signals stay blocked while it is cleared and refilled, so the rebuild is not
  // reported as a choice.
  QSignalBlocker quiet(languages_);
  languages_->clear();
  for (const strings::LanguageEntry& entry : strings::LanguageList()) {
    languages_->addItem(QString::fromStdString(strings::DirectString(entry.name_id)));
  }
  // Restores the stored position, which SelectLanguage may have set before the list had any items.
  languages_->setCurrentIndex(language_position_);
}

void MainWindowView::SetText(int control, const std::string& text) {
  // The folder path is kept whole in folder_path_; only its elided form goes to the label.
  if (control == control::kFolderPath) {
    folder_path_ = text;
    ShowFolderPath();
    return;
  }
  QWidget* widget = Control(control);
  if (widget == nullptr) return;
  const QString value = QString::fromStdString(text);
  // The message label takes the text with its <a> tags through SetLinkedText, whichever of its two
  // ids was used. A change to a main button's text re-runs Sync, so the button's width is measured
  // again (at least 168).
  if (widget == message_) {
    message_->SetLinkedText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(value);
  }
  // The main buttons grow with their texts.
  if (control == control::kInstallNow || control == control::kCompletionButton) Sync();
}

std::string MainWindowView::Text(int control) const {
  if (control == control::kFolderPath) return folder_path_;
  QWidget* widget = Control(control);
  // For the message, returns the stored linked text with its tags, not the rendered text.
  if (widget == message_) return message_->LinkedText();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  // An id with no control, or a control of another kind, gives an empty string.
  return {};
}

// The path shortened in its middle when it is longer than its box; Text() keeps it whole.
void MainWindowView::ShowFolderPath() {
  const QFontMetrics metrics(folder_label_->font());
  // A 550-wide path label with 4-pixel margins leaves 542 pixels; a path wider than that loses its
  // middle to an ellipsis. The max keeps the width from going negative.
  const int room = std::max(0, folder_label_->contentsRect().width());
  folder_label_->setText(metrics.elidedText(QString::fromStdString(folder_path_), Qt::ElideMiddle, room));
}

// The flag is still gated by Visible: a settings control marked shown appears only while the
// settings area is open on a welcome page.
void MainWindowView::Show(int control, bool shown) {
  shown_[control] = shown;
  Sync();
}

void MainWindowView::Enable(int control, bool enabled) {
  if (QWidget* widget = Control(control)) widget->setEnabled(enabled);
}

void MainWindowView::SetCheck(int control, bool checked) {
  // Only the custom check controls take a check; any other id is ignored.
  if (auto* box = qobject_cast<CCustomImageCheckCtrlT*>(Control(control))) box->SetChecked(checked);
}

bool MainWindowView::Checked(int control) const {
  const auto* box = qobject_cast<CCustomImageCheckCtrlT*>(Control(control));
  // False for any id that is not a check control.
  return box != nullptr && box->Checked();
}

void MainWindowView::SetMessageLink(const std::string& text) { message_->SetLinkedText(text); }

void MainWindowView::SetProgress(int percent) {
  // Out-of-range values are pinned: 130 shows as 100, and -5 shows as 0.
  percent = std::clamp(percent, 0, 100);
  // An unchanged value returns early, so repeated reports of the same percent cause no repaint.
  if (progress_bar_->value() == percent) return;
  progress_bar_->setValue(percent);
  percent_label_->setText(QString("%1%").arg(percent));
  progress_bar_->update();
  percent_label_->update();
}

void MainWindowView::Focus(int control) {
  if (QWidget* widget = Control(control)) widget->setFocus(Qt::OtherFocusReason);
}

void MainWindowView::ToggleSettings() {
  settings_open_ = !settings_open_;
  // The expander's state follows the flag, and the height switches between 520 and 700. Sync then
  // adds or drops the settings rectangles, and update repaints the separator and the path box.
  customize_->SetExpanded(settings_open_);
  setFixedSize(layout::kWidth, ClientHeight(settings_open_));
  Sync();
  update();
}

void MainWindowView::MarkShortOfSpace(bool short_of_space) {
  short_of_space_ = short_of_space;
  QPalette colours = free_space_label_->palette();
  // The label takes the short-of-space colour, and paintEvent reads the same flag to colour the
  // path box frame.
  colours.setColor(QPalette::WindowText, short_of_space ? kShortOfSpace : kSecondaryText);
  free_space_label_->setPalette(colours);
  update();
}

void MainWindowView::SetSelfUpdateMode(bool updating) {
  // Only the header depends on this flag: HeaderImage then picks the maintenance header.
  self_update_mode_ = updating;
  update();
}

void MainWindowView::SelectLanguage(int position) {
  language_position_ = position;
  QSignalBlocker quiet(languages_);
  // The position is stored so that FillLanguageList can restore it after refilling the list.
  languages_->setCurrentIndex(position);  // the list may be filled only later, with its page
}

void MainWindowView::LoadLicenceText(std::uint16_t language) {
  // Called at start and on every language change: the links of the page message drop their bold for
  // the scripts that read badly in bold.
  message_->SetBoldLinks(!strings::DropsBoldLinks(language));
  licence_language_ = language;
  licence_->Load(language);
}

QWidget* MainWindowView::Control(int control) const {
  const auto found = controls_.find(control);
  // Returns nullptr for an id that was never added.
  return found == controls_.end() ? nullptr : found->second;
}

bool MainWindowView::Visible(int control) const {
  const auto shown = [this](int id) {
    const auto found = shown_.find(id);
    return found != shown_.end() && found->second;
  };
  // Settings controls need their flag, an open settings area and a welcome page. The language list
  // needs its flag and a welcome page.
  const bool welcome = page_ == page::kWelcome || page_ == page::kUninstallWelcome;
  if (IsSettingsControl(control)) return shown(control) && settings_open_ && welcome;
  if (control == control::kLanguage) return shown(control) && welcome;
  if (control == part::kMessageLink || control == control::kDescription) {
    // The message label has two ids and shows if either flag is set, so hiding it needs both flags
    // cleared.
    return shown(part::kMessageLink) || shown(control::kDescription);
  }
  return shown(control);
}

bool MainWindowView::Shows(int control) const { return Visible(control); }

LayoutInputs MainWindowView::CurrentLayout() const {
  LayoutInputs inputs;
  inputs.page = page_;
  inputs.uninstall = uninstall_;
  inputs.settings_open = settings_open_;
  inputs.width = width();
  // Measures the completion button on the completed page and the main button on every other page.
  inputs.main_button_width = MainButtonWidth(page_ == page::kCompleted ? *completion_button_ : *main_button_,
                                             kMainButtonFont);
  // Measured widths get small paddings: 4 pixels for the statistics box, and 8 pixels for the
  // expander and the completion link.
  inputs.statistics_box_width = statistics_box_->PreferredWidth() + 4;
  inputs.customize_width = customize_->sizeHint().width() + 8;
  // The link's width is measured from string 159 alone, in the link font, without the markup
  // around it.
  inputs.completion_link_width =
      QFontMetrics(kCompletionLinkFont.ToFont()).horizontalAdvance(QString::fromStdString(strings::GetString(159))) + 8;
  return inputs;
}

// Lays the page out and shows exactly the controls it shows.
void MainWindowView::Sync() {
  const std::map<int, QRect> rects = LayOut(CurrentLayout());
  for (const auto& [id, widget] : controls_) {
    // The label has already been placed and shown under part::kMessageLink, so it is skipped here
    // to avoid handling it twice in one pass.
    if (id == control::kDescription) continue;  // the message label, placed as the message
    // A control with no rectangle on this page keeps its last geometry, and Visible decides
    // whether it shows.
    if (const auto rect = rects.find(id); rect != rects.end()) widget->setGeometry(rect->second);
    widget->setVisible(Visible(id));
  }
  // The completed install page has no message-link rectangle, so here the message is placed in the
  // description's rectangle and centred along with the title. Other pages return both to left
  // alignment.
  if (page_ == page::kCompleted && !uninstall_) {
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    message_->setGeometry(rects.at(control::kDescription));
    static_cast<QLabel*>(Control(control::kTitle))->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  } else {
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    static_cast<QLabel*>(Control(control::kTitle))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  // Re-elides the path to the label's width, which may have changed.
  ShowFolderPath();
}

std::vector<QLabel*> MainWindowView::Labels() const {
  std::vector<QLabel*> labels;
  for (const auto& [id, widget] : controls_) {
    // Skipped because the same label is already listed under part::kMessageLink.
    if (id == control::kDescription) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) labels.push_back(label);
  }
  return labels;
}

std::vector<CustomControlBase*> MainWindowView::CustomControls() const {
  std::vector<CustomControlBase*> custom;
  for (const auto& [id, widget] : controls_) {
    if (auto* control = qobject_cast<CustomControlBase*>(widget)) custom.push_back(control);
  }
  return custom;
}

int MainWindowView::HeaderImage() const {
  // Removal and self-update take precedence over the completed page's header.
  if (uninstall_ || self_update_mode_) return kImageHeaderMaintenance;
  if (page_ == page::kCompleted) return kImageCompletionHeader;
  return kImageHeader;
}

}  // namespace orvo::ui
