// Every control in each of its states, checked at a probe pixel and drawn at 2x into one sheet
// (ui-renders/controls.png in the build folder; the copy in docs/images shows the controls).
#include <gtest/gtest.h>

#include <QPainter>

#include <functional>
#include <memory>
#include <vector>

#include "ui/control_painting.h"
#include "ui/custom_button.h"
#include "ui/custom_image_button.h"
#include "ui/custom_image_check.h"
#include "ui/custom_main_button.h"
#include "ui/custom_progress_bar.h"
#include "ui/widget_harness.h"

namespace orvo::ui {
namespace {

const QColor kWindow(250, 250, 250);
const QColor kText(29, 29, 31);

struct Cell {
  const char* caption;
  std::function<std::unique_ptr<QWidget>()> make;
  QPointF probe;
  QColor colour;
};

struct Row {
  const char* name;
  std::vector<Cell> cells;
};

enum class State { kNormal, kHover, kPressed, kDisabled, kFocus };

void Drive(CustomControlBase& control, State state) {
  test::SteppedHoverTimer& timer = test::UseSteppedTimer(control);
  switch (state) {
    case State::kNormal: break;
    case State::kHover: test::Hover(control, timer); break;
    case State::kPressed: test::MousePress(control, QRectF(control.rect()).center()); break;
    case State::kDisabled: control.setEnabled(false); break;
    case State::kFocus: control.SetFocusFrame(true); break;
  }
}

template <typename Control>
std::function<std::unique_ptr<QWidget>()> Make(QSize size, const char* text, State state,
                                               std::function<void(Control&)> set_up = {}) {
  return [=] {
    auto control = std::make_unique<Control>();
    control->resize(size);
    control->setText(text);
    if (set_up) set_up(*control);
    Drive(*control, state);
    return control;
  };
}

std::unique_ptr<QWidget> Bar(int low, int high, int value) {
  auto bar = std::make_unique<CCustomProgressBarCtrlT>();
  bar->resize(180, 10);
  bar->setRange(low, high);
  bar->setValue(value);
  return bar;
}

std::vector<Row> Rows() {
  using Button = CCustomButtonCtrlT;
  using Main = CCustomMainButtonCtrlT;
  using Expander = CCustomImageButtonCtrlT;
  using Check = CCustomImageCheckCtrlT;
  const QSize button(120, 32);
  const QSize main(160, 40);
  const QSize expander(160, 24);
  const QSize check(190, 24);
  auto checked = [](Check& c) {
    c.SetColours({kWindow, kWindow, kText});
    c.SetChecked(true);
  };
  auto unchecked = [](Check& c) { c.SetColours({kWindow, kWindow, kText}); };
  auto link = [](Check& c) {
    c.SetColours({kWindow, kWindow, kText});
    c.SetLinkMode(true);
  };
  const QPointF box(3, 9);  // on the check box's face, clear of the tick
  return {
      {"CCustomButtonCtrlT",
       {{"normal", Make<Button>(button, "Cancel", State::kNormal), {6, 16}, {255, 255, 255}},
        {"hover", Make<Button>(button, "Cancel", State::kHover), {6, 16}, {244, 244, 244}},
        {"pressed", Make<Button>(button, "Cancel", State::kPressed), {6, 16}, {221, 221, 221}},
        {"disabled", Make<Button>(button, "Cancel", State::kDisabled), {60, 0}, {173, 173, 173}},
        {"focus frame", Make<Button>(button, "Cancel", State::kFocus), {0, 0}, {0, 0, 0}}}},
      {"CCustomMainButtonCtrlT",
       {{"normal", Make<Main>(main, "Install Now", State::kNormal), {8, 20}, {42, 171, 111}},
        {"hover", Make<Main>(main, "Install Now", State::kHover), {8, 20}, {31, 153, 96}},
        {"pressed", Make<Main>(main, "Install Now", State::kPressed), {8, 20}, {31, 153, 96}},
        {"disabled", Make<Main>(main, "Install Now", State::kDisabled), {8, 20}, {204, 204, 204}},
        {"focus frame", Make<Main>(main, "Install Now", State::kFocus), {1, 20}, {42, 171, 111}}}},
      {"CCustomImageButtonCtrlT",
       {{"collapsed", Make<Expander>(expander, "Customize", State::kNormal), {150, 2}, {255, 255, 255}},
        {"collapsed, hover", Make<Expander>(expander, "Customize", State::kHover), {150, 2}, {255, 255, 255}},
        {"expanded",
         Make<Expander>(expander, "Customize", State::kNormal, [](Expander& e) { e.SetExpanded(true); }),
         {150, 2}, {255, 255, 255}},
        {"expanded, hover",
         Make<Expander>(expander, "Customize", State::kHover, [](Expander& e) { e.SetExpanded(true); }),
         {150, 2}, {255, 255, 255}},
        {"focus frame", Make<Expander>(expander, "Customize", State::kFocus), {0, 0}, {47, 79, 79}}}},
      {"CCustomImageCheckCtrlT",
       {{"unchecked", Make<Check>(check, "Create shortcuts", State::kNormal, unchecked), box, {255, 255, 255}},
        {"unchecked, hover", Make<Check>(check, "Create shortcuts", State::kHover, unchecked), box,
         {242, 250, 246}},
        {"checked", Make<Check>(check, "Create shortcuts", State::kNormal, checked), box, {42, 171, 111}},
        {"checked, hover", Make<Check>(check, "Create shortcuts", State::kHover, checked), box, {31, 153, 96}},
        {"checked, disabled",
         Make<Check>(check, "Create shortcuts", State::kDisabled,
                     [&](Check& c) {
                       checked(c);
                       c.setEnabled(false);
                       c.SetChecked(true);
                     }),
         box, {204, 204, 204}}}},
      {"CCustomImageCheckCtrlT in link mode",
       {{"link", Make<Check>(check, "Learn more...", State::kNormal, link), {4, 12}, kWindow},
        {"plain link",
         Make<Check>(check, "Learn more...", State::kNormal,
                     [&](Check& c) {
                       link(c);
                       c.SetPlainLink(true);
                     }),
         {188, 12}, kWindow},
        {"countdown (1068)",
         Make<Check>(check, "Closing in 30 s", State::kNormal,
                     [&](Check& c) {
                       link(c);
                       c.SetControlId(1068);
                     }),
         {188, 12}, kWindow},
        {"centred, focus frame",
         Make<Check>(check, "Learn more...", State::kFocus,
                     [&](Check& c) {
                       link(c);
                       c.SetCentreVertically(true);
                       c.SetExtraTextFlags(Qt::AlignHCenter);
                     }),
         {2, 2}, kWindow}}},
      {"CCustomProgressBarCtrlT",
       {{"0 %", [] { return Bar(0, 100, 0); }, {90, 5}, {255, 255, 255}},
        {"33 %", [] { return Bar(0, 100, 33); }, {30, 5}, {0, 151, 74}},
        {"100 %", [] { return Bar(0, 100, 100); }, {178, 5}, {0, 151, 74}},
        {"empty range", [] { return Bar(0, 0, 0); }, {2, 5}, {255, 255, 255}}}},
  };
}

TEST(ControlsSheetTest, EveryControlShowsTheColoursOfEachStateAndIsDrawnIntoTheSheet) {
  const std::vector<Row> rows = Rows();
  const QSize cell(210, 72);
  const int label_width = 240;
  QImage sheet(QSize(label_width + 5 * cell.width(), 20 + static_cast<int>(rows.size()) * cell.height()) * 2,
               QImage::Format_ARGB32_Premultiplied);
  sheet.setDevicePixelRatio(2);
  sheet.fill(kWindow);
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont label_font = FontDescription{.points = 10, .weight = 600}.ToFont();
  const QFont caption_font = FontDescription{.points = 8}.ToFont();

  int y = 20;
  for (const Row& row : rows) {
    int x = label_width;
    for (const Cell& c : row.cells) {
      SCOPED_TRACE(testing::Message() << row.name << ", " << c.caption);
      std::unique_ptr<QWidget> widget = c.make();
      const QImage image = test::RenderWidget(*widget, 2);
      EXPECT_TRUE(test::ColourAt(image, c.probe, c.colour));
      if (x == label_width) {  // the row's name, level with its first control
        painter.setFont(label_font);
        painter.setPen(kText);
        painter.drawText(QRectF(16, y + 26 + widget->height() / 2.0 - 24, label_width - 32, 48),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, row.name);
      }
      painter.setFont(caption_font);
      painter.setPen(kDisabledText);
      painter.drawText(QRectF(x, y + 4, cell.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, c.caption);
      painter.drawImage(QPointF(x, y + 26), image);
      x += cell.width();
    }
    y += cell.height();
  }
  painter.end();
  test::SaveRendering(sheet, "controls");
}

}  // namespace
}  // namespace orvo::ui
