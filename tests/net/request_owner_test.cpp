// The main window's request handling against the local account service: resume, 416, drops, missing
// lengths, the curl fallback, certificates and the proxy of a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "net/request_owner.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "support/account_service.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_root.h"
#include "system/error_list.h"

namespace orvo::net {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kDone = 0x9007;
constexpr std::uint32_t kFailed = 0x9008;
constexpr char kTarget[] = "C:\\Temp\\component.bin";

struct Posted {
  std::uint32_t id;
  std::uintptr_t wparam;
  bool operator==(const Posted&) const = default;
};

class RecordingView : public RequestOwnerView {
 public:
  std::vector<int> progress;
  std::vector<int> host_percent;
  void SetProgress(int percent) override { progress.push_back(percent); }
  void ReportDownloadPercent(int percent) override { host_percent.push_back(percent); }
};

// Byte i is (i * 31 + 7) mod 256, so byte 0 is 7 and byte 1 is 38; because the content depends on
// position, comparing a prefix with the file on disk shows whether bytes landed at the right
// offsets.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 256);
  return bytes;
}

class OwnerTest : public ::testing::Test {
 protected:
  // The tls flag only exists so that TlsOwnerTest can start the service with a certificate; SetUp
  // stops the test if the service did not start.
  explicit OwnerTest(bool tls = false) : service_(test::AccountService::Start({.tls = tls})) {}

  void SetUp() override {
    ASSERT_TRUE(service_);
    ASSERT_EQ(platform::fs::CreateFolder("C:\\Temp"), 0u);
    // Clears the shared error list, so any HttpCode entry a test checks comes from that test's own
    // request.
    sys::TakeSharedErrors();
  }

  // Starts a component download of the service's file into kTarget, resuming from what is on disk; with
  // closed_proxy the record names a proxy on a closed port.
  int StartDownload(const std::string& name, std::int64_t resume = 0, bool closed_proxy = false) {
    FCHttpJob job;
    job.type = kJobComponent;
    job.target_path = kTarget;
    job.success_message = kDone;
    job.failure_message = kFailed;
    job.notify = true;
    job.resume_offset = resume;
    // kOpenAlways keeps the bytes already on disk when resuming, while kCreateAlways truncates for
    // a fresh download; truncating on a resume would throw away the part the range request
    // continues from.
    job.file = SharedFile(platform::fs::File::Open(
        kTarget, resume > 0 ? platform::fs::File::Mode::kOpenAlways : platform::fs::File::Mode::kCreateAlways));
    FCHttpRequestInfo info = owner_.BuildRequestInfo(service_->BaseUrl() + "/files/" + name, job);
    // Nothing listens on loopback port 1, so the first transport cannot connect through this proxy
    // and the request has to take another route.
    if (closed_proxy) {
      info.proxy_host = "127.0.0.1";
      info.proxy_port = 1;
    }
    const int id = owner_.StartRequest(info);
    owner_.SetCurrentDownload(id);
    return id;
  }

  // Runs the loop until the owner window got its success or failure message.
  Posted Outcome() {
    // The 30-second bound makes a request that never finishes end the test with {0, 0} instead of
    // hanging; each pump waits at most 20 ms for a message.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (posted_.empty() && std::chrono::steady_clock::now() < deadline) loop_.PumpOne(20ms);
    if (posted_.empty()) return {0, 0};
    return posted_.front();
  }

  // An absent file reads as "<missing>", which differs from any content the tests expect, so the
  // comparison fails with a readable value.
  std::string OnDisk() const { return platform::fs::ReadFile(kTarget).value_or("<missing>"); }

  test::TestRoot root_;
  std::unique_ptr<test::AccountService> service_;
  // Both proxy variables stay unset for the fixture's lifetime, so an environment proxy cannot
  // route requests away from the local service.
  test::ScopedEnv no_proxy_{"http_proxy", std::nullopt};
  test::ScopedEnv no_tls_proxy_{"https_proxy", std::nullopt};
  platform::MessageLoop loop_;
  std::vector<Posted> posted_;
  // Members are constructed in declaration order: the loop and posted_ exist before this window,
  // and the window exists before owner_, which receives it. The lambda only reaches owner_ once
  // messages are pumped.
  platform::WindowHandle window_ = loop_.CreateWindow([this](const platform::Message& message) -> std::intptr_t {
    if (message.id == platform::kWmTimer && message.wparam == kProgressTimer) {
      owner_.OnProgressTimer();  // the owner exists by the time the loop runs
    } else if (message.id == kDone || message.id == kFailed) {
      posted_.push_back({message.id, message.wparam});
    }
    return 0;
  });
  RecordingView view_;
  // Declared last, owner_ is destroyed first, before the view, window and loop it was given.
  RequestOwner owner_{loop_, window_, view_};
};

// Resuming at 1000 of 1500 bytes sends the open-ended range bytes=1000-. The service answers 206
// with the remaining 500 bytes, which are appended after the prefix already on disk.
TEST_F(OwnerTest, AResumedDownloadAsksForTheRestAndCompletesWith206) {
  const std::string content = Pattern(1500);
  service_->AddFile("files/c.bin", content);
  root_.WriteFile(kTarget, content.substr(0, 1000));
  StartDownload("c.bin", 1000);
  EXPECT_EQ(Outcome(), (Posted{kDone, 0}));
  EXPECT_EQ(OnDisk(), content);
  const auto requests = service_->RequestsTo("/files/c.bin");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"].value("range", ""), "bytes=1000-");
  EXPECT_EQ(requests[0]["status"], 206);
}

// An offset equal to the full size asks for bytes=1500-, which no byte satisfies. The owner fails
// with 416 in wparam, deletes the target file, lists HttpCode-416 and logs both steps.
TEST_F(OwnerTest, A416DeletesThePartialFileAndReportsTheStatus) {
  const std::string content = Pattern(1500);
  service_->AddFile("files/c.bin", content);
  root_.WriteFile(kTarget, content);
  log::ScopedCapture capture;
  StartDownload("c.bin", 1500);
  EXPECT_EQ(Outcome(), (Posted{kFailed, 416}));
  EXPECT_FALSE(platform::fs::Exists(kTarget));
  EXPECT_EQ(sys::SharedErrors(), std::vector<std::string>{"HttpCode-416"});
  EXPECT_TRUE(capture.Contains(std::string("Delete the temp file: ") + kTarget + ", ret : 1\r\n"));
  EXPECT_TRUE(capture.Contains("Ticket send status:416."));
}

TEST_F(OwnerTest, ADroppedConnectionLeavesAPartialFileThatTheNextAttemptResumes) {
  const std::string content = Pattern(2 << 20);
  service_->AddFile("files/d.bin", content);
  // The first fault applies once and cuts the body after 300000 bytes. The failure still carries
  // 200, because that status had already been received.
  service_->AddFault({{"path", "/files/d.bin"}, {"times", 1}, {"drop_after", 300000}});
  // The second attempt waits before its body, so the progress timer sees the resumed part alone.
  service_->AddFault({{"path", "/files/d.bin"}, {"stall_ms", 400}});
  StartDownload("d.bin");
  EXPECT_EQ(Outcome(), (Posted{kFailed, 200}));
  const std::string partial = OnDisk();
  ASSERT_EQ(partial.size(), 300000u);
  EXPECT_EQ(partial, content.substr(0, 300000));

  posted_.clear();
  // The second attempt resumes from the size of the partial file, so its range starts at 300000.
  StartDownload("d.bin", static_cast<std::int64_t>(partial.size()));
  EXPECT_EQ(Outcome(), (Posted{kDone, 0}));
  EXPECT_TRUE(OnDisk() == content);
  EXPECT_EQ(service_->RequestsTo("/files/d.bin").back()["headers"].value("range", ""), "bytes=300000-");
  // (300000 + 0) * 100 / (1797152 + 300000) is 14 %: the host gets it whole, the bar half of it.
  EXPECT_NE(std::find(view_.host_percent.begin(), view_.host_percent.end(), 14), view_.host_percent.end());
  EXPECT_NE(std::find(view_.progress.begin(), view_.progress.end(), 7), view_.progress.end());
  // Since the bar shows half of the overall percent, every bar value in this run stays below 50.
  for (const int percent : view_.progress) EXPECT_LT(percent, 50);
}

// Without a Content-Length, a 5000-byte body ends as a failure with status 200, and only the
// zero-byte body is reported as done.
TEST_F(OwnerTest, WithoutAContentLengthOnlyAnEmptyBodySucceeds) {
  struct Case {
    std::string name;
    std::string content;
    Posted expected;
  };
  for (const Case& c : {Case{"full.bin", Pattern(5000), {kFailed, 200}}, Case{"empty.bin", "", {kDone, 0}}}) {
    SCOPED_TRACE(c.name);
    // Each case clears posted_, so Outcome returns that case's own message instead of the previous
    // one.
    posted_.clear();
    service_->AddFile("files/" + c.name, c.content);
    service_->AddFault({{"path", "/files/" + c.name}, {"no_content_length", true}});
    StartDownload(c.name);
    EXPECT_EQ(Outcome(), c.expected);
  }
}

// The 503 reaches the window as the failure's wparam and is added to the shared error list.
TEST_F(OwnerTest, AnErrorStatusIsReportedAndListed) {
  service_->AddFile("files/e.bin", "x");
  service_->AddFault({{"path", "/files/e.bin"}, {"status", 503}});
  StartDownload("e.bin");
  EXPECT_EQ(Outcome(), (Posted{kFailed, 503}));
  EXPECT_EQ(sys::SharedErrors(), std::vector<std::string>{"HttpCode-503"});
}

// The log lines show that the fallback started after the first transport ended with status 0, and
// that the fallback then got 200 and wrote the whole file.
TEST_F(OwnerTest, ASendFailureGoesThroughTheCurlFallback) {
  const std::string content = Pattern(70000);
  service_->AddFile("files/f.bin", content);
  log::ScopedCapture capture;
  // The first transport cannot reach the record's proxy; the fallback takes the system's setting (none).
  StartDownload("f.bin", 0, true);
  EXPECT_EQ(Outcome(), (Posted{kDone, 0}));
  EXPECT_EQ(OnDisk(), content);
  EXPECT_TRUE(capture.Contains("Use curl retry! status error:0"));
  EXPECT_TRUE(capture.Contains("Curl retry result:200"));
}

// The ProxyServer text is read as host:port, and a missing port becomes 80. For per-scheme entries
// the https one is taken, matching the https URL. The job's resume offset becomes range_start in
// every case, and with ProxyEnable at 0 the record has no proxy host.
TEST_F(OwnerTest, ThePlainProxyOfTheUserGoesIntoTheRecord) {
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  auto& registry = platform::Reg();
  ASSERT_EQ(registry.CreateKey(platform::Hive::kCurrentUser, key), 0u);
  ASSERT_EQ(registry.SetDword(platform::Hive::kCurrentUser, key, "ProxyEnable", 1), 0u);
  struct Case {
    std::string text;
    std::string host;
    int port;
  };
  for (const Case& c : {Case{"proxy.example:3128", "proxy.example", 3128}, Case{"proxy.example", "proxy.example", 80},
                        Case{"http=a.example:1;https=b.example:2", "b.example", 2}}) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(registry.SetString(platform::Hive::kCurrentUser, key, "ProxyServer", c.text), 0u);
    FCHttpJob job;
    job.resume_offset = 77;
    const FCHttpRequestInfo info = owner_.BuildRequestInfo("https://downloads.example/a.bin", job);
    EXPECT_EQ(info.proxy_host, c.host);
    EXPECT_EQ(info.proxy_port, c.port);
    EXPECT_EQ(info.url, "https://downloads.example/a.bin");
    EXPECT_EQ(info.range_start, 77);
    EXPECT_EQ(info.user_agent, "DUZERAR");
  }
  ASSERT_EQ(registry.SetDword(platform::Hive::kCurrentUser, key, "ProxyEnable", 0), 0u);
  EXPECT_EQ(owner_.BuildRequestInfo("https://downloads.example/a.bin", FCHttpJob{}).proxy_host, "");
}

class TlsOwnerTest : public OwnerTest {
 protected:
  // Same fixture as OwnerTest, with the service started over TLS through the base constructor's
  // flag.
  TlsOwnerTest() : OwnerTest(true) {}
};

// ORVO_CA_BUNDLE names the service's CA file only inside the inner block. Once it is unset, the
// same download fails with status 0 and an error line that begins with the certificate's URL.
TEST_F(TlsOwnerTest, TheTestCaIsTrustedThroughTheBundleAndNothingElseIs) {
  const std::string content = Pattern(4096);
  service_->AddFile("files/t.bin", content);
  {
    test::ScopedEnv trusted{"ORVO_CA_BUNDLE", service_->CaFile().string()};
    StartDownload("t.bin");
    EXPECT_EQ(Outcome(), (Posted{kDone, 0}));
    EXPECT_EQ(OnDisk(), content);
  }
  posted_.clear();
  test::ScopedEnv untrusted{"ORVO_CA_BUNDLE", std::nullopt};
  log::ScopedCapture capture;
  StartDownload("t.bin");
  // The certificate fails the first transport and the fallback alike: no byte of the body is taken.
  EXPECT_EQ(Outcome(), (Posted{kFailed, 0}));
  const auto entries = capture.Entries();
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const log::ScopedCapture::Entry& entry) {
    return entry.level == log::Level::kError && entry.message.rfind("Certificate of https://127.0.0.1:", 0) == 0;
  }));
  // Only the trusted download from the first block reached the file handler; neither failing
  // transport got a request through.
  EXPECT_EQ(service_->RequestsTo("/files/t.bin").size(), 1u);
}

}  // namespace
}  // namespace orvo::net
