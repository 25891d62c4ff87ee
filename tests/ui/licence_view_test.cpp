// The licence texts: which archive each language shows, the archives compiled in, the RTF through unrtf into
// the view, and the addresses in it linked.
#include <gtest/gtest.h>

#include <QTextBrowser>
#include <QTextDocument>

#include <fstream>
#include <string>

#include "flow/controller_ids.h"
#include "ui/licence_text.h"
#include "ui/main_window_layout.h"
#include "ui/main_window_view.h"

namespace orvo::ui {
namespace {

// The first line of a licence's source text: its title.
std::string SourceTitle(const std::string& locale) {
  std::ifstream in(std::string(ORVO_SOURCE_DIR) + "/resources/licences/text/Eula_Orvo_" + locale + ".txt");
  std::string title;
  std::getline(in, title);
  return title;
}

// A language without a licence of its own, Danish or Czech, reads the English one; so does Turkish, which the
// table names. Dutch and Swedish are found by the ids the language list gives them.
TEST(LicenceTest, EachLanguageShowsItsOwnLicenceOrTheEnglishOne) {
  const struct {
    std::uint16_t language;
    int resource;
    const char* locale;
  } cases[] = {
      {1033, 297, "en-US"}, {1030, 297, "en-US"}, {1055, 297, "en-US"}, {1029, 297, "en-US"}, {1031, 298, "de-DE"},
      {1041, 303, "ja-JP"}, {1049, 311, "ru-RU"}, {19, 305, "nl-NL"},   {1053, 307, "sv-SE"}, {1028, 309, "zh-TW"},
  };
  MainWindowView view;
  view.ShowPage(flow::page::kWelcome, false);
  auto& licence = static_cast<QTextBrowser&>(*view.Control(part::kLicenceView));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(LicenceResourceId(c.language), c.resource);
    view.LoadLicenceText(c.language);
    EXPECT_EQ(view.LicenceLanguage(), c.language);
    const QString text = licence.toPlainText();
    EXPECT_TRUE(text.startsWith(QString::fromStdString(SourceTitle(c.locale)))) << text.left(80).toStdString();
    EXPECT_TRUE(licence.isReadOnly());
  }
}

TEST(LicenceTest, EveryArchiveHoldsItsRtfAndAMissingOneGivesNothing) {
  for (const int id : {297, 298, 300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311}) {
    const auto rtf = LicenceRtf(id);
    ASSERT_TRUE(rtf.has_value()) << id;
    EXPECT_EQ(rtf->rfind("{\\rtf1", 0), 0u) << id;
  }
  EXPECT_FALSE(LicenceRtf(299).has_value());
}

// The addresses of sections 4 and 8 stand as plain text in the RTF; the view shows them as links.
TEST(LicenceTest, TheAddressesInTheLicenceAreLinks) {
  const std::string html = LicenceHtml(1033);
  EXPECT_NE(html.find("<a href=\"https://www.orvo-suite.example/privacy\">"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"https://www.orvo-suite.example/support\">"), std::string::npos);
  // The body in the RTF's 10 points, not in the viewer's relative size 2.
  EXPECT_EQ(html.find("<font size="), std::string::npos);
  EXPECT_NE(html.find("font-size:10pt"), std::string::npos);
}

TEST(LicenceTest, LinkAddressesLinksOnlyAddressesInTheText) {
  const struct {
    const char* html;
    const char* linked;
  } cases[] = {
      {"see https://a.example/x<br>", "see <a href=\"https://a.example/x\">https://a.example/x</a><br>"},
      {"(http://a.example/y). Next", "(<a href=\"http://a.example/y\">http://a.example/y</a>). Next"},
      {"<font face=\"http://no.example\">two https://b.example and https://c.example/z,</font>",
       "<font face=\"http://no.example\">two <a href=\"https://b.example\">https://b.example</a> and "
       "<a href=\"https://c.example/z\">https://c.example/z</a>,</font>"},
      {"<a href=\"https://d.example\">https://d.example</a>", "<a href=\"https://d.example\">https://d.example</a>"},
      {"no address here, ftp://e.example", "no address here, ftp://e.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(LinkAddresses(c.html), c.linked) << c.html;
}

TEST(LicenceTest, WithPointSizesWritesUnrtfsRelativeSizesAsPoints) {
  EXPECT_EQ(WithPointSizes("<font size=\"2\">a</font><font size=\"4\">b</font><font size=\"9\">c</font>"),
            "<font style=\"font-size:10pt\">a</font><font style=\"font-size:14pt\">b</font>"
            "<font size=\"9\">c</font>");
}

TEST(LicenceTest, AConverterThatIsMissingOrFailsGivesNothing) {
  const std::string rtf = *LicenceRtf(297);
  EXPECT_FALSE(RtfToHtml(rtf, std::chrono::seconds(5), "orvo-no-such-converter").has_value());
  EXPECT_FALSE(RtfToHtml(rtf, std::chrono::seconds(5), "false").has_value());
  const auto html = RtfToHtml(rtf);
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(html->find("End-User License Agreement"), std::string::npos);
}

}  // namespace
}  // namespace orvo::ui
