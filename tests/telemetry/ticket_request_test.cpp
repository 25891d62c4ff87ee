// The problem report's ticket as bytes (body, headers, job) and the report form's Send rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "flow/controller_ids.h"
#include "support/scoped_env.h"
#include "support/test_root.h"
#include "system/error_list.h"
#include "telemetry/problem_report.h"
#include "telemetry/report_form.h"

namespace orvo::telemetry {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Written out here from the multipart layout, independently of the code under test.
const std::string kDelimiter = "--------EwyZypUqfwMalxrhlqXxKb6KhyiStFqlu5\r\n";
const std::string kClosing = "--------EwyZypUqfwMalxrhlqXxKb6KhyiStFqlu5--\r\n";

const plan::ReportData kReport{.email = "ann@example.com",
                               .subject = "Setup failed",
                               .message = "It&nbsp;stopped.<br/>Again",
                               .name = "Ann Lee"};
const HelpdeskAccount kAccount{.base = "https://desk.test", .credential = "cXdlcnR5OmFzZGY= =="};

// A system root without any proxy, and an empty shared error list.
class TicketTest : public ::testing::Test {
 protected:
  TicketTest() { sys::TakeSharedErrors(); }
  ~TicketTest() override { sys::TakeSharedErrors(); }

  test::TestRoot root_;
  std::vector<std::unique_ptr<test::ScopedEnv>> env_ = [] {
    std::vector<std::unique_ptr<test::ScopedEnv>> unset;
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unset.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
    }
    return unset;
  }();
};

// (name, value) of each part, read by splitting at the delimiter lines; file parts get "file:" + name.
std::vector<std::pair<std::string, std::string>> PartsOf(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> parts;
  EXPECT_TRUE(body.ends_with(kClosing));
  const std::string content = body.substr(0, body.size() - kClosing.size());
  for (std::size_t at = 0; at < content.size();) {
    EXPECT_EQ(content.compare(at, kDelimiter.size(), kDelimiter), 0) << "at " << at;
    const std::size_t next = content.find("\r\n" + kDelimiter, at);
    const std::size_t end = next == std::string::npos ? content.size() - 2 : next;
    const std::string part = content.substr(at + kDelimiter.size(), end - at - kDelimiter.size());
    const std::size_t blank = part.find("\r\n\r\n");
    const std::string disposition = part.substr(0, blank);
    std::smatch name;
    EXPECT_TRUE(std::regex_search(disposition, name, std::regex(R"(name="([^"]*)\")")));
    const bool file = disposition.find("; filename=") != std::string::npos;
    parts.emplace_back((file ? "file:" : "") + name[1].str(), part.substr(blank + 4));
    at = end + 2;
  }
  return parts;
}

std::vector<std::string> Tags(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::vector<std::string> tags;
  for (const auto& [name, value] : parts) {
    if (name == "tags[]") tags.push_back(value);
  }
  return tags;
}

TEST_F(TicketTest, TheWholeTicketByteForByte) {
  const std::string archive = "C:\\Users\\ann\\AppData\\Local\\Temp\\orvo\\24_02_19_03-45PM.zip";
  // Binary bytes, a line break and dashes inside the file are data.
  const std::string zip = "PK\x03\x04\0\xff\r\n--x"s;
  root_.WriteFile(archive, zip);
  sys::AddSharedError("HttpCode-404");
  sys::AddSharedError("Download failed");

  const net::FCHttpRequestInfo info = BuildTicketRequest(kReport, "abc_def", archive, kAccount);

  const std::string expected_body =
      kDelimiter + "Content-Disposition: form-data; name=\"subject\"\r\n\r\nSetup failed\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"email\"\r\n\r\nann@example.com\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"description\"\r\n\r\nIt&nbsp;stopped.<br/>Again\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"name\"\r\n\r\nAnn Lee\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"group_id\"\r\n\r\n7231876812337\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"status\"\r\n\r\n2\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"priority\"\r\n\r\n1\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"type\"\r\n\r\nProblem\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"custom_fields[cf_version]\"\r\n\r\nOther\r\n" +
      kDelimiter +
      "Content-Disposition: form-data; name=\"custom_fields[cf_categroy]\"\r\n\r\nInstall / Uninstall\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"tags[]\"\r\n\r\nInstallation Failure\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"tags[]\"\r\n\r\nabc_def\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"tags[]\"\r\n\r\nHttpCode-404\r\n" +
      kDelimiter + "Content-Disposition: form-data; name=\"tags[]\"\r\n\r\nDownload failed\r\n" +
      kDelimiter +
      "Content-Disposition: form-data; name=\"attachments[]\"; "
      "filename=\"C:\\Users\\ann\\AppData\\Local\\Temp\\orvo\\24_02_19_03-45PM.zip\"\r\n\r\n" +
      zip + "\r\n" + kClosing;
  EXPECT_EQ(info.post_body, expected_body);
  EXPECT_EQ(info.extra_headers,
            "Accept: */*\r\n"
            "Authorization: Basic cXdlcnR5OmFzZGY= ==\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: multipart/form-data; boundary=------EwyZypUqfwMalxrhlqXxKb6KhyiStFqlu5\r\n"
            "Content-Length: " + std::to_string(expected_body.size()) + "\r\n");
  EXPECT_EQ(info.url, "https://desk.test/api/v2/tickets");
  EXPECT_EQ(info.verb, 2);
  EXPECT_EQ(info.range_start, 0);
  EXPECT_EQ(info.user_agent, "DUZERAR");
  EXPECT_EQ(info.proxy_host, "");
  EXPECT_EQ(info.job.type, 4);
  EXPECT_TRUE(info.job.notify);
  EXPECT_EQ(info.job.success_message, 0x900Fu);
  EXPECT_EQ(info.job.failure_message, 0x9010u);
  EXPECT_EQ(info.job.resume_offset, 0);
  EXPECT_FALSE(info.job.file.Valid());
  EXPECT_EQ(info.job.target_path, "");
  // The tags took the list with them.
  EXPECT_THAT(sys::SharedErrors(), IsEmpty());
}

TEST_F(TicketTest, AnEmptyErrorListLeavesTheTwoFixedTags) {
  const std::string archive = "C:\\report.zip";
  root_.WriteFile(archive, "PK");
  const auto parts = PartsOf(BuildTicketRequest(kReport, "uqe9137", archive, kAccount).post_body);
  EXPECT_THAT(Tags(parts), ElementsAre("Installation Failure", "uqe9137"));
  ASSERT_FALSE(parts.empty());
  EXPECT_EQ(parts.back(), std::make_pair("file:attachments[]"s, "PK"s));
}

TEST_F(TicketTest, AnArchiveThatCannotBeReadIsLeftOutAndTheRestStillGoes) {
  root_.WriteFile("C:\\Temp\\folder\\inside.txt", "x");
  for (const std::string archive : {"C:\\Temp\\missing.zip", "C:\\Temp\\folder", ""}) {
    sys::AddSharedError("Unzip failed");
    const net::FCHttpRequestInfo info = BuildTicketRequest(kReport, "uqe9137", archive, kAccount);
    const auto parts = PartsOf(info.post_body);
    ASSERT_EQ(parts.size(), 13u) << archive;
    EXPECT_EQ(parts.front(), std::make_pair("subject"s, "Setup failed"s)) << archive;
    EXPECT_EQ(parts.back(), std::make_pair("tags[]"s, "Unzip failed"s)) << archive;
    EXPECT_NE(info.extra_headers.find("Content-Length: " + std::to_string(info.post_body.size()) + "\r\n"),
              std::string::npos)
        << archive;
  }
}

// ---- The report form ----

TEST(ReportFormTest, TheEmailCheckMatchesTheWholeTextAgainstTheFormsExpression) {
  struct Case {
    std::string email;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"ann@example.com", true},
      {"ann@mail.de", true},
      {"A.n-n_9@x1.org", true},       // any case, digits, "-", "_" and "." before the at sign
      {"ann@example.co.uk", true},    // a second ending of two letters
      {"ann@examplecom", false},      // no dot after the at sign
      {"ann@Example.com", false},     // capitals in the domain part
      {"ann@example.COM", false},
      {"ann@example.c", false},       // endings of two or three letters only
      {"ann@example.info", false},
      {"ann@example.co.u", false},
      {"ann@example.co.ukk", false},
      {"ann@example.co.uk.de", false},
      {"ann@mail.example.com", false},  // one name before the ending
      {"ann@exa-mple.com", false},
      {"ann@example.com.", false},
      {"ann@.com", false},
      {"@example.com", false},
      {"ann@", false},
      {"ann", false},
      {"", false},
      {"ann@@example.com", false},
      {"ann+x@example.com", false},
      {" ann@example.com", false},  // the whole text, not a part of it
      {"ann@example.com ", false},
      {"ann@example.com\n", false},
      {"j\xc3\xbcrgen@example.com", false},  // UTF-8 beyond ASCII
  };
  const std::regex expression(R"(([0-9A-Za-z\-_\.]+)@([0-9a-z]+\.[a-z]{2,3}(\.[a-z]{2})?))", std::regex::ECMAScript);
  for (const Case& c : cases) {
    EXPECT_EQ(IsReportEmail(c.email), c.valid) << c.email;
    EXPECT_EQ(std::regex_match(c.email, expression), c.valid) << "the table itself: " << c.email;
  }
}

TEST(ReportFormTest, APastedMegabyteIsAnsweredLikeAnyOtherText) {
  EXPECT_TRUE(IsReportEmail(std::string(1'000'000, 'a') + "@example.com"));
  EXPECT_FALSE(IsReportEmail(std::string(1'000'000, 'a') + "@example.com!"));
  EXPECT_FALSE(IsReportEmail("ann@" + std::string(1'000'000, '.')));
}

TEST(ReportFormTest, SendNeedsAllFourFieldsAndAValidEmail) {
  const plan::ReportData filled{.email = "ann@example.com", .subject = "s", .message = "m", .name = "n"};
  EXPECT_TRUE(CanSendReport(filled));
  for (std::string plan::ReportData::*field :
       {&plan::ReportData::email, &plan::ReportData::subject, &plan::ReportData::message, &plan::ReportData::name}) {
    plan::ReportData form = filled;
    form.*field = "";
    EXPECT_FALSE(CanSendReport(form));
  }
  plan::ReportData bad_email = filled;
  bad_email.email = "ann@Example.com";
  EXPECT_FALSE(CanSendReport(bad_email));
}

}  // namespace
}  // namespace orvo::telemetry
