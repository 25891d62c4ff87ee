// The progress bar, the program's images, the fonts, rendering at a device pixel ratio of 2, and the check
// that a text fits.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include "ui/control_font.h"
#include "ui/custom_button.h"
#include "ui/custom_progress_bar.h"
#include "ui/resource_images.h"
#include "ui/widget_harness.h"

namespace orvo::ui {
namespace {

using test::ColourAt;

// These three colours are what ColourAt probes for: the fill, the empty track and the one-pixel
// frame.
const QColor kFill(0, 151, 74);
const QColor kTrack(255, 255, 255);
const QColor kFrame(187, 187, 187);

// The fill width is (position − low) / (high − low) × width. For example, 33 in 0..100 on 200 px
// gives 66, and 100 in 50..150 gives 50/100 × 200 = 100. An empty range 0..0 gives 0.
TEST(ProgressBarTest, FillsInProportionToThePositionInItsRange) {
  const struct {
    int low, high, position;
    double fill;
  } cases[] = {
      {0, 100, 0, 0},    {0, 100, 50, 100}, {0, 100, 100, 200}, {0, 100, 33, 66},
      {0, 0, 0, 0},      // an empty range shows no fill
      {50, 150, 100, 100},  // measured from the low end
  };
  CCustomProgressBarCtrlT bar;
  bar.resize(200, 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " at " << c.position);
    bar.setRange(c.low, c.high);
    bar.setValue(c.position);
    EXPECT_DOUBLE_EQ(bar.FillWidth(), c.fill);
    const QImage image = test::RenderWidget(bar);
    // The frame is checked on all four edges at every position, whatever the fill.
    EXPECT_TRUE(ColourAt(image, {100, 0}, kFrame));
    EXPECT_TRUE(ColourAt(image, {0, 5}, kFrame));
    EXPECT_TRUE(ColourAt(image, {199, 5}, kFrame));
    EXPECT_TRUE(ColourAt(image, {100, 9}, kFrame));
    // These probes sit 1.5 px either side of the fill edge. A probe is skipped where it would land
    // on the frame: no fill probe at width 0, no track probe at 200.
    if (c.fill > 2) {
      EXPECT_TRUE(ColourAt(image, {c.fill - 1.5, 5}, kFill));
    }
    if (c.fill < 198) {
      EXPECT_TRUE(ColourAt(image, {c.fill + 1.5, 5}, kTrack));
    }
  }
}

TEST(ResourceImageTest, EveryImageIsCompiledInAtItsSizeInBothRenderings) {
  const struct {
    int id;
    QSize size;
  } images[] = {
      {kImageUnchecked, {20, 20}},     {kImageUncheckedHovered, {20, 20}}, {kImageChecked, {20, 20}},
      {kImageCheckedHovered, {20, 20}}, {kImageCheckedDisabled, {20, 20}}, {kImageArrowUp, {20, 20}},
      {kImageArrowUpHovered, {20, 20}}, {kImageArrowDown, {20, 20}},       {kImageArrowDownHovered, {20, 20}},
      {kImageHeader, {640, 198}},      {kImageHeaderMaintenance, {640, 198}}, {kImageCompletionHeader, {640, 198}},
      {kImageCompletionPicture, {120, 120}},
  };
  for (const auto& image : images) {
    SCOPED_TRACE(image.id);
    const ResourceImage resource(image.id);
    ASSERT_FALSE(resource.IsNull());
    EXPECT_EQ(resource.Size(), image.size);
    // Every image has a scale-2 rendering of exactly double its size, with device pixel ratio 2.
    EXPECT_EQ(resource.ForScale(2).size(), image.size * 2);
    EXPECT_EQ(resource.ForScale(2).devicePixelRatio(), 2);
  }
  // The headers keep the window's proportion: height = 0.31 x width.
  EXPECT_NEAR(ResourceImage(kImageHeader).Size().height(), 0.31 * 640, 1);
  EXPECT_EQ(ResourceImage(kImageHeader).ForScale(1).pixelColor(2, 100), QColor(250, 250, 250));
  // Unknown id 999 yields a null image rather than failing.
  EXPECT_TRUE(ResourceImage(999).IsNull()) << "a missing image is empty, not an error";
  EXPECT_EQ(ApplicationIcon().availableSizes().size(), 7);
}

TEST(ResourceImageTest, DrawingAtScale2UsesThe2xRenderingPixelForPixel) {
  const ResourceImage picture(kImageCompletionPicture);
  QImage canvas(240, 240, QImage::Format_ARGB32_Premultiplied);
  // At ratio 2 the 120-unit picture covers all 240 × 240 device pixels. Each of these 57,600
  // pixels must equal the 2x rendering.
  canvas.setDevicePixelRatio(2);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    picture.Draw(painter, QRectF(0, 0, 120, 120));
  }
  const QImage doubled = picture.ForScale(2).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int differing = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 240; ++x) differing += canvas.pixel(x, y) != doubled.pixel(x, y);
  }
  EXPECT_EQ(differing, 0) << "an upscaled 1x rendering would differ along every edge";
}

TEST(RenderingAt2xTest, ControlsPaintInDeviceIndependentPixels) {
  CCustomButtonCtrlT button;
  button.resize(120, 32);
  button.setText("Cancel");
  const QImage image = test::RenderWidget(button, 2);
  ASSERT_EQ(image.size(), QSize(240, 64));
  // The one-pixel border is two device pixels, sharp, and the face follows at once.
  EXPECT_EQ(image.pixelColor(120, 0), QColor(173, 173, 173));
  EXPECT_EQ(image.pixelColor(120, 1), QColor(173, 173, 173));
  EXPECT_EQ(image.pixelColor(120, 2), QColor(255, 255, 255));
  test::SaveRendering(image, "button-2x");

  CCustomProgressBarCtrlT bar;
  bar.resize(200, 10);
  bar.setValue(50);
  const QImage bar_image = test::RenderWidget(bar, 2);
  // Value 50 in the default range on 200 units fills 100 units, which is device columns 0–199.
  // Column 200 is track. The frame occupies device rows 0–1, and the track starts at row 2.
  EXPECT_EQ(bar_image.pixelColor(199, 10), kFill);
  EXPECT_EQ(bar_image.pixelColor(200, 10), kTrack);
  EXPECT_EQ(bar_image.pixelColor(200, 1), kFrame);
  EXPECT_EQ(bar_image.pixelColor(200, 2), kTrack);
}

TEST(FontTest, TheWindowsFacesResolveToInstalledOnesCoveringEveryScriptOfTheTables) {
  // The default face resolves to the installed substitute, while a named OpenSans face is kept.
  // Weight 700 and underline carry through ToFont.
  EXPECT_EQ(QFontInfo(FontDescription{}.ToFont()).family(), kSegoeUiSubstitute);
  EXPECT_EQ(QFontInfo(FontDescription{.face = kOpenSans}.ToFont()).family(), kOpenSans);
  const FontDescription bold{.points = 14, .weight = 700, .underline = true};
  EXPECT_EQ(QFontInfo(bold.ToFont()).weight(), 700);
  EXPECT_TRUE(QFontInfo(bold.ToFont()).underline());

  // Texts in scripts that the face lacks fall back to other installed faces; without them they would show
  // empty boxes (glyph 0).
  const char* samples[] = {"Εγκατάσταση τώρα", "Установить сейчас", "ติดตั้งเดี๋ยวนี้", "今すぐインストール",
                           "지금 설치", "立即安装", "立即安裝"};
  for (const char* sample : samples) {
    SCOPED_TRACE(sample);
    // Each sample is laid out on one line. Glyph index 0 in any run would mean a character with no
    // face to draw it.
    QTextLayout layout(QString::fromUtf8(sample), FontDescription{}.ToFont());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    for (const QGlyphRun& run : runs) {
      EXPECT_FALSE(run.glyphIndexes().contains(0)) << run.rawFont().familyName().toStdString();
    }
  }
}

TEST(TextFitTest, ATextFitsWhenItsLineFitsTheArea) {
  const QFont font = FontDescription{}.ToFont();
  const double width = QFontMetricsF(font).horizontalAdvance("Install to:");
  // The text fits with one pixel to spare and fails with one pixel short. It also fails when the
  // area is 5 px high, which is less than a line.
  EXPECT_TRUE(test::TextFits("Install to:", font, QRectF(0, 0, width + 1, 30)));
  EXPECT_FALSE(test::TextFits("Install to:", font, QRectF(0, 0, width - 1, 30)));
  EXPECT_FALSE(test::TextFits("Install to:", font, QRectF(0, 0, width + 1, 5)));

  QLabel label("There was a problem installing Orvo Suite.");
  label.setFont(font);
  label.resize(120, 20);
  // Unwrapped, the sentence is wider than 120 px. Wrapped, it needs three lines that 20 px cannot
  // hold. At 80 px high it fits.
  EXPECT_FALSE(test::LabelTextFits(label));
  label.setWordWrap(true);
  EXPECT_FALSE(test::LabelTextFits(label)) << "three lines in one line's height";
  label.resize(120, 80);
  EXPECT_TRUE(test::LabelTextFits(label));
}

}  // namespace
}  // namespace orvo::ui
