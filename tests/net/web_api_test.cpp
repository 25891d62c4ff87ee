// The web API client against the local account service, reached at its own address over verified TLS.
#include "net/web_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/account_service.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_root.h"

namespace orvo::net {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

using test::ScopedEnv;

// Looks up a recorded header by name without regard to case. A missing header, or a request with
// no headers object, yields an empty string.
std::string HeaderOf(const nlohmann::json& request, const std::string& name) {
  const nlohmann::json headers = request.value("headers", nlohmann::json::object());
  for (const auto& [key, value] : headers.items()) {
    if (platform::EqualsNoCase(key, name)) return value.get<std::string>();
  }
  return "";
}

class WebApiTest : public ::testing::Test {
 protected:
  // The profile text goes to the test root; WebApiProxyTest passes its Windows version profile
  // through here.
  explicit WebApiTest(const std::string& profile_json = "") : root_(profile_json) {}

  void SetUp() override {
    // Each test gets its own TLS service. ORVO_CA_BUNDLE points at that service's CA file for the
    // whole test, so the client verifies the service's certificate.
    service_ = test::AccountService::Start({.tls = true});
    ASSERT_NE(service_, nullptr);
    trust_ = std::make_unique<ScopedEnv>("ORVO_CA_BUNDLE", service_->CaFile().string());
  }

  std::string Url(const std::string& path) const { return service_->BaseUrl() + path; }

  // A GET with an empty payload; the response headers are read and then dropped, and only the
  // call's success is returned.
  bool Get(const std::string& url, std::string* body) {
    std::string headers;
    return WebAPIHelper::Request(url, "", &headers, body);
  }

  test::TestRoot root_;
  std::unique_ptr<test::AccountService> service_;
  std::unique_ptr<ScopedEnv> trust_;
  log::ScopedCapture log_;
};

// Request appends to body instead of replacing it and returns the raw header block, which ends in
// a blank line. With no method or extra headers it sends GET with the default content type and
// user agent.
TEST_F(WebApiTest, AGetAppendsTheBodyAndSendsTheDefaults) {
  const std::string json = "{\"download_retry_numbers\":3,\"download_retry_interval\":10}";
  service_->AddFile("files/general.json", json);
  std::string headers;
  std::string body = "earlier:";

  EXPECT_TRUE(WebAPIHelper::Request(Url("/files/general.json"), "", &headers, &body));

  EXPECT_EQ(body, "earlier:" + json);
  EXPECT_THAT(headers, StartsWith("HTTP/1.1 200"));
  EXPECT_NE(headers.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(WebAPIHelper::LastStatusCode(), 200u);
  EXPECT_EQ(WebAPIHelper::LastErrorCode(), 0u);
  const std::vector<nlohmann::json> seen = service_->RequestsTo("/files/general.json");
  ASSERT_THAT(seen, SizeIs(1));
  EXPECT_EQ(seen[0].value("method", ""), "GET");
  EXPECT_EQ(HeaderOf(seen[0], "Content-Type"), "application/json");
  EXPECT_EQ(HeaderOf(seen[0], "User-Agent"), "Orvo/1.0");
  // The default of 1 makes a missing body_size field fail the check instead of passing as zero.
  EXPECT_EQ(seen[0].value("body_size", 1u), 0u);
}

// The extra headers replace the default Content-Type, and a null headers pointer is accepted.
// Content-Length follows the payload, and it is 0 for a POST with an empty payload.
TEST_F(WebApiTest, APostSendsTheBodyAndTheExtraHeadersInsteadOfTheDefault) {
  const std::string payload = "{\"stat\":\"QUJD\"}";
  std::string body;

  WebAPIHelper::Request(Url("/api/stat"), payload, nullptr, &body, "POST",
                        "Content-Type: text/plain\r\nX-Orvo-Test: 1");

  const std::vector<nlohmann::json> seen = service_->RequestsTo("/api/stat");
  ASSERT_THAT(seen, SizeIs(1));
  EXPECT_EQ(seen[0].value("method", ""), "POST");
  EXPECT_EQ(seen[0].value("body_size", 0u), payload.size());
  EXPECT_EQ(HeaderOf(seen[0], "Content-Type"), "text/plain");
  EXPECT_EQ(HeaderOf(seen[0], "X-Orvo-Test"), "1");
  EXPECT_EQ(HeaderOf(seen[0], "Content-Length"), std::to_string(payload.size()));

  WebAPIHelper::Request(Url("/api/stat"), "", nullptr, &body, "POST");
  ASSERT_THAT(service_->RequestsTo("/api/stat"), SizeIs(2));
  EXPECT_EQ(HeaderOf(service_->RequestsTo("/api/stat")[1], "Content-Length"), "0");
}

TEST_F(WebApiTest, TheUrlsPortIsUsedElse443AndTheQueryIsKept) {
  service_->AddFile("files/general.json", "{}");
  // Without a port in the address the call goes to 443, which only this name override leads to the service.
  const ScopedEnv port_443("ORVO_CONNECT_TO", "localhost:443:127.0.0.1:" + std::to_string(service_->Port()));
  const std::string path = "/files/general.json?instver=2.0.1.46&test=2";
  // All three forms answer {}: the one with the service's port directly, and the https and http
  // forms without a port through the 443 override.
  for (const std::string& url : {Url(path), "https://localhost" + path, "http://localhost" + path}) {
    SCOPED_TRACE(url);
    std::string body;

    EXPECT_TRUE(Get(url, &body));

    EXPECT_EQ(body, "{}");
  }
  const std::vector<nlohmann::json> seen = service_->RequestsTo("/files/general.json");
  ASSERT_THAT(seen, SizeIs(3));
  // The query string reaches the service unchanged.
  EXPECT_EQ(seen[0].value("query", ""), "instver=2.0.1.46&test=2");
}

// A service that answers late, or never, ends the call after the receive time-out; one that answers in
// time is read as usual.
TEST_F(WebApiTest, AnAnswerLaterThanTheReceiveTimeOutFailsTheCall) {
  // The defaults are 60 s to connect and 30 s each to send and receive.
  const platform::http::Timeouts defaults = WebAPIHelper::Timeouts();
  EXPECT_EQ(defaults.connect.count(), 60000);
  EXPECT_EQ(defaults.send.count(), 30000);
  EXPECT_EQ(defaults.receive.count(), 30000);
  platform::http::Timeouts shorter = defaults;
  shorter.receive = std::chrono::milliseconds(1000);
  WebAPIHelper::SetTimeouts(shorter);
  // Each fault applies once: the first call waits 5000 ms against a 1000 ms receive time-out, and
  // the second waits 200 ms and gets through.
  service_->AddFault({{"path", "/api/update/check"}, {"delay_ms", 5000}, {"times", 1}});
  service_->AddFault({{"path", "/api/update/check"}, {"delay_ms", 200}, {"times", 1}});
  std::string late_body, body;

  const bool late = Get(Url("/api/update/check"), &late_body);
  const std::uint32_t late_error = WebAPIHelper::LastErrorCode();
  const bool in_time = Get(Url("/api/update/check"), &body);
  // The defaults are restored right after the calls and before any check, so later tests run with
  // them.
  WebAPIHelper::SetTimeouts(defaults);

  EXPECT_FALSE(late);
  EXPECT_EQ(late_error, platform::http::kErrorInternetTimeout);
  EXPECT_TRUE(log_.Contains(log::Level::kError, "Error 12002 in WinHttpReceiveResponse"));
  EXPECT_TRUE(in_time);
  EXPECT_FALSE(body.empty());
}

// A 404 still returns true, appends the service's body text and keeps 404 for LastStatusCode.
TEST_F(WebApiTest, AClientErrorIsReadLikeAnyAnswer) {
  service_->AddFault({{"path", "/api/update/check"}, {"status", 404}});
  std::string body = "earlier:";

  EXPECT_TRUE(Get(Url("/api/update/check"), &body));

  EXPECT_EQ(WebAPIHelper::LastStatusCode(), 404u);
  EXPECT_EQ(body, "earlier:Injected status 404\n");
}

// The outcome belongs to the thread that made the call: a call on another thread in between (the
// retry settings beside the update check) does not change what this thread reads.
TEST_F(WebApiTest, EachThreadReadsTheOutcomeOfItsOwnCall) {
  service_->AddFault({{"path", "/api/update/check"}, {"status", 404}});
  service_->AddFault({{"path", "/api/setting/general"}, {"status", 503}});
  std::string body;
  ASSERT_TRUE(Get(Url("/api/update/check"), &body));

  std::uint32_t other_status = 0;
  // The 503 is read on the other thread itself. This thread still reads the 404 and error 0 from
  // its own earlier call.
  std::thread other([&] {
    std::string other_body;
    EXPECT_FALSE(Get(Url("/api/setting/general"), &other_body));
    other_status = WebAPIHelper::LastStatusCode();
  });
  other.join();

  EXPECT_EQ(other_status, 503u);
  EXPECT_EQ(WebAPIHelper::LastStatusCode(), 404u);
  EXPECT_EQ(WebAPIHelper::LastErrorCode(), 0u);
}

// A 5xx status makes Request return false without touching headers or body, and logs two error
// lines.
TEST_F(WebApiTest, AServerErrorFailsWithoutReadingTheBody) {
  service_->AddFault({{"path", "/api/setting/general"}, {"status", 503}});
  std::string headers = "untouched";
  std::string body = "untouched";

  EXPECT_FALSE(WebAPIHelper::Request(Url("/api/setting/general"), "", &headers, &body));

  EXPECT_EQ(WebAPIHelper::LastStatusCode(), 503u);
  EXPECT_EQ(body, "untouched");
  EXPECT_EQ(headers, "untouched");
  EXPECT_TRUE(log_.Contains(log::Level::kError, "Server error responses, dwStatusCode:503"));
  EXPECT_TRUE(
      log_.Contains(log::Level::kError, "WebAPIHelper::Request Error occurred, LastErrorCode:0, dwStatusCode:503"));
}

TEST_F(WebApiTest, AUrlThatCannotBeCrackedFailsBeforeAnyRequest) {
  // Rejected strings: empty, no scheme, no host, an unsupported scheme, a port over 65535 and a
  // port with a non-digit. Each rejection resets the status to 200 from the earlier 404 and writes
  // an Invalid url line.
  for (const std::string url : {"", "127.0.0.1/api/missing", "https://", "https:///api/missing", "ftp://127.0.0.1/x",
                                "https://127.0.0.1:99999/api/missing", "https://127.0.0.1:44x/api/missing"}) {
    SCOPED_TRACE(url);
    std::string body;
    ASSERT_TRUE(Get(Url("/api/missing"), &body));  // leaves a status other than 200 behind
    ASSERT_EQ(WebAPIHelper::LastStatusCode(), 404u);

    EXPECT_FALSE(Get(url, &body));

    EXPECT_EQ(WebAPIHelper::LastStatusCode(), 200u);
    EXPECT_EQ(WebAPIHelper::LastErrorCode(), 0u);
    EXPECT_TRUE(log_.Contains(log::Level::kError, "Invalid url: " + url));
  }
  EXPECT_THAT(service_->Requests(), SizeIs(7));  // only the 404 calls arrived
}

TEST_F(WebApiTest, AnUnreachableServerTakesTheErrorPath) {
  std::string body;

  // Because the connection is refused, no response arrives and the status stays at its reset value
  // of 200.
  EXPECT_FALSE(Get("https://127.0.0.1:1/api/setting/general", &body));  // nothing listens on port 1

  EXPECT_EQ(WebAPIHelper::LastErrorCode(), platform::http::kErrorInternetCannotConnect);
  EXPECT_EQ(WebAPIHelper::LastStatusCode(), 200u);
  EXPECT_TRUE(log_.Contains(log::Level::kError, "Error 12029 in WinHttpSendRequest"));
  EXPECT_TRUE(
      log_.Contains(log::Level::kError, "WebAPIHelper::Request Error occurred, LastErrorCode:12029, dwStatusCode:200"));
}

TEST_F(WebApiTest, AnUntrustedCertificateFailsWithItsOwnLogLine) {
  // A second service whose certificate the bundle set up for service_ does not verify, so the
  // handshake fails before any request reaches it.
  const std::unique_ptr<test::AccountService> stranger = test::AccountService::Start({.tls = true});
  ASSERT_NE(stranger, nullptr);
  const std::string url = stranger->BaseUrl() + "/api/setting/general";
  std::string body;

  EXPECT_FALSE(Get(url, &body));

  const std::uint32_t error = WebAPIHelper::LastErrorCode();
  EXPECT_TRUE(platform::http::IsCertificateError(error)) << error;
  bool certificate_line = false;
  // Scans every captured entry for an error line that begins with the URL and is followed by the
  // error.
  for (const auto& entry : log_.Entries()) {
    certificate_line =
        certificate_line || (entry.level == log::Level::kError &&
                             entry.message.rfind("Certificate check failed on access: " + url + ", error: ", 0) == 0);
  }
  EXPECT_TRUE(certificate_line);
  EXPECT_TRUE(log_.Contains(log::Level::kError, "WebAPIHelper::Request Error occurred, LastErrorCode:" +
                                                    std::to_string(error) + ", dwStatusCode:200"));
  EXPECT_THAT(stranger->Requests(), IsEmpty());
}

// Before Windows 8.1 the system's automatic proxy is not used: the user's own setting is applied to the
// root instead, so a proxy in the registry settings decides; from 8.1 on the platform's own applies.
class WebApiProxyTest : public WebApiTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The parameter is the Windows version profile handed to the test root before the fixture is
  // built.
  WebApiProxyTest() : WebApiTest(GetParam()) {}
};

TEST_P(WebApiProxyTest, TheRegistryProxyIsAppliedOnlyBeforeWindows81) {
  constexpr const char* kSettings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  ASSERT_EQ(platform::Reg().CreateKey(platform::Hive::kCurrentUser, kSettings), 0u);
  ASSERT_EQ(platform::Reg().SetDword(platform::Hive::kCurrentUser, kSettings, "ProxyEnable", 1), 0u);
  // The registry proxy points at port 1 on loopback, where nothing listens, so a call that uses it
  // cannot get through.
  ASSERT_EQ(platform::Reg().SetString(platform::Hive::kCurrentUser, kSettings, "ProxyServer", "127.0.0.1:1"), 0u);
  service_->AddFile("files/general.json", "{}");
  std::string body;

  const bool answered = Get(Url("/files/general.json"), &body);

  const platform::WindowsVersion version = platform::Current().profile.version;
  // Version 6.1 counts as before 8.1, so it takes the closed registry proxy and no request
  // arrives; 6.3 and 10.0 ignore it and are answered.
  const bool before_81 = version.major == 6 && version.minor < 3;
  EXPECT_EQ(answered, !before_81);
  EXPECT_THAT(service_->RequestsTo("/files/general.json"), SizeIs(before_81 ? 0 : 1));
}

// One profile before 8.1 and two from 8.1 on.
INSTANTIATE_TEST_SUITE_P(Versions, WebApiProxyTest,
                         ::testing::Values(R"({"windows": {"major": 6, "minor": 1, "build": 7601, "servicePack": 1}})",
                                           R"({"windows": {"major": 6, "minor": 3, "build": 9600}})",
                                           R"({"windows": {"major": 10, "minor": 0}})"));

}  // namespace
}  // namespace orvo::net
