#include "net/proxy_discovery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http.h"
#include "platform/internet_settings.h"
#include "platform/platform.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace orvo::net {
namespace {

namespace http = platform::http;
using platform::Hive;

constexpr const char* kSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Answers discovery by script address ("" = detection) and records every question.
class FakeDiscovery final : public platform::ProxyDiscovery {
 public:
  struct Call {
    std::string script_url;
    std::string url;
  };
  FakeDiscovery(std::map<std::string, std::optional<std::string>> answers, std::vector<Call>* calls)
      : answers_(std::move(answers)), calls_(calls) {}
  std::optional<std::string> Discover(const std::string& script_url, const std::string& url) override {
    calls_->push_back({script_url, url});
    const auto found = answers_.find(script_url);
    return found == answers_.end() ? std::nullopt : found->second;
  }

 private:
  std::map<std::string, std::optional<std::string>> answers_;
  std::vector<Call>* calls_;
};

// Sets (or clears) one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value != nullptr) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (previous_) ::setenv(name_.c_str(), previous_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Every proxy variable cleared, so the machine's own settings never leak in.
class CleanProxyEnvironment {
 public:
  CleanProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      saved_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
    }
  }

 private:
  std::vector<std::unique_ptr<ScopedEnv>> saved_;
};

struct Settings {
  std::optional<std::uint32_t> enable = std::nullopt;
  std::optional<std::string> server = std::nullopt;
  std::optional<std::string> script = std::nullopt;
  std::optional<std::uint32_t> detect = std::nullopt;
  std::optional<std::string> bypass = std::nullopt;
};

// A root opened without a proxy, as the Web API client opens it before proxy discovery.
std::unique_ptr<http::Root> DirectRoot() {
  http::RootOptions options;
  options.user_agent = "Orvo/1.0";
  options.proxy_mode = http::ProxyMode::kDirect;
  return std::make_unique<http::Root>(options);
}

class ProxyTest : public ::testing::Test {
 protected:
  ProxyTest() { SetSystemProxyText(""); }
  ~ProxyTest() override {
    platform::SetProxyDiscovery(nullptr);
    SetSystemProxyText("");
  }

  // Replaces the whole settings key with these values.
  static void Write(const Settings& settings) {
    platform::Registry& reg = platform::Reg();
    const std::uint32_t removed = reg.DeleteTree(Hive::kCurrentUser, kSettingsKey);
    ASSERT_TRUE(removed == 0u || removed == 2u) << removed;
    ASSERT_EQ(reg.CreateKey(Hive::kCurrentUser, kSettingsKey), 0u);
    std::uint32_t failure = 0;
    if (settings.enable) failure |= reg.SetDword(Hive::kCurrentUser, kSettingsKey, "ProxyEnable", *settings.enable);
    if (settings.server) failure |= reg.SetString(Hive::kCurrentUser, kSettingsKey, "ProxyServer", *settings.server);
    if (settings.script) failure |= reg.SetString(Hive::kCurrentUser, kSettingsKey, "AutoConfigURL", *settings.script);
    if (settings.detect) failure |= reg.SetDword(Hive::kCurrentUser, kSettingsKey, "AutoDetect", *settings.detect);
    if (settings.bypass) failure |= reg.SetString(Hive::kCurrentUser, kSettingsKey, "ProxyOverride", *settings.bypass);
    ASSERT_EQ(failure, 0u);
  }

  void Answer(std::map<std::string, std::optional<std::string>> answers) {
    platform::SetProxyDiscovery(std::make_unique<FakeDiscovery>(std::move(answers), &calls_));
  }

  // The proxy the Web API client's root gets for a URL ("" = left unset).
  static std::string WebApiProxy(const std::string& url) {
    const auto root = DirectRoot();
    ApplyWinHttpProxy(url, *root);
    const http::RootOptions options = root->Options();
    if (options.proxy_mode == http::ProxyMode::kDirect) {
      EXPECT_EQ(options.proxy, "");
      return "";
    }
    EXPECT_EQ(options.proxy_mode, http::ProxyMode::kNamed);
    return options.proxy;
  }

  test::TestRoot root_;
  CleanProxyEnvironment environment_;
  std::vector<FakeDiscovery::Call> calls_;
};

bool IsOneProxy(const std::string& text) { return text.find('=') == std::string::npos; }

struct ManualCase {
  const char* text;
  int result;           // FindRequestProxy
  const char* request;  // its text
  const char* for_http;
  const char* for_https;
};

// The same manual text through all three methods.
TEST_F(ProxyTest, ManualTextThroughEveryMethod) {
  const ManualCase cases[] = {
      {"http=a.example:81;https=b.example:82", 1, "b.example:82", "a.example:81", "b.example:82"},
      {"proxy.example:8080", 1, "proxy.example:8080", "proxy.example:8080", "proxy.example:8080"},
      {"socks=s.example:1080", 4, "s.example:1080", "", ""},
      {"http=a.example:81", 1, "a.example:81", "a.example:81", ""},
      {"https=b.example:82;socks=s.example:1080", 1, "b.example:82", "", "b.example:82"},
      {"socks=s.example:1080;http=a.example:81", 1, "a.example:81", "a.example:81", ""},
      {"HTTP=a.example:81; HTTPS=b.example:82", 1, "b.example:82", "a.example:81", "b.example:82"},
      // A list with no entry any transport knows names no proxy (not a host called "ftp=f.example").
      {"ftp=f.example:21", 0, "", "", ""},
  };
  for (const ManualCase& c : cases) {
    SCOPED_TRACE(c.text);
    Write({.enable = 1, .server = std::string(c.text)});
    std::string proxy = "stale";
    EXPECT_EQ(FindRequestProxy(&proxy), c.result);
    EXPECT_EQ(proxy, c.request);

    SetSystemProxyText("");
    ReadSystemProxy();
    EXPECT_EQ(SystemProxyText(), c.text);
    EXPECT_EQ(ChooseProxyForUrl("http://files.example/a.bin"), c.for_http);
    EXPECT_EQ(ChooseProxyForUrl("HTTPS://files.example/a.bin"), c.for_https);
    EXPECT_EQ(ChooseProxyForUrl("ftp://files.example/a.bin"), IsOneProxy(c.text) ? c.text : "");

    EXPECT_EQ(WebApiProxy("http://api.example/v1"), c.for_http);
    EXPECT_EQ(WebApiProxy("https://api.example/v1"), c.for_https);
  }
  EXPECT_TRUE(calls_.empty());  // no discovery without a script or the detect flag
}

TEST_F(ProxyTest, NothingSetMeansNoProxyAnywhere) {
  Write({.enable = 0, .server = std::string("proxy.example:8080")});
  std::string proxy;
  EXPECT_EQ(FindRequestProxy(&proxy), 0);
  EXPECT_EQ(proxy, "");
  EXPECT_EQ(WebApiProxy("https://api.example/v1"), "");
  log::ScopedCapture capture;
  ReadSystemProxy();
  EXPECT_EQ(ChooseProxyForUrl("https://files.example/"), "");
  EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(ProxyTest, ReadSystemProxyReplacesTheTextOnlyWhenEnabledAndLogsIt) {
  SetSystemProxyText("old.example:1");
  Write({.enable = 0, .server = std::string("new.example:2")});
  {
    log::ScopedCapture capture;
    ReadSystemProxy();
    EXPECT_EQ(SystemProxyText(), "old.example:1");
    EXPECT_TRUE(capture.Contains(log::Level::kInfo, "Proxy: old.example:1"));
  }
  Write({.enable = 1, .server = std::string("new.example:2")});
  {
    log::ScopedCapture capture;
    ReadSystemProxy();
    EXPECT_EQ(SystemProxyText(), "new.example:2");
    EXPECT_TRUE(capture.Contains("Proxy: new.example:2"));
  }
  ASSERT_EQ(platform::Reg().DeleteValue(Hive::kCurrentUser, kSettingsKey, "ProxyServer"), 0u);
  {
    log::ScopedCapture capture;
    ReadSystemProxy();
    EXPECT_EQ(SystemProxyText(), "");
    EXPECT_TRUE(capture.Entries().empty());
  }
}

TEST_F(ProxyTest, SettingsFromTheRegistryStore) {
  Write({.enable = 1, .server = std::string("p.example:3128"), .script = std::string("http://wpad.example/proxy.pac"),
         .detect = 1, .bypass = std::string("*.local;<local>")});
  ScopedEnv ignored("http_proxy", "http://env.example:1/");
  const auto settings = platform::ReadUserInternetSettings();
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->proxy_enabled);
  EXPECT_EQ(settings->proxy, "p.example:3128");
  EXPECT_EQ(settings->auto_config_url, "http://wpad.example/proxy.pac");
  EXPECT_TRUE(settings->auto_detect);
  EXPECT_EQ(settings->bypass, "*.local;<local>");

  // A disabled manual proxy is no manual proxy; a single value keeps the environment out.
  Write({.enable = 0, .server = std::string("p.example:3128")});
  const auto disabled = platform::ReadUserInternetSettings();
  ASSERT_TRUE(disabled);
  EXPECT_FALSE(disabled->proxy_enabled);
  EXPECT_EQ(disabled->proxy, "");
  EXPECT_FALSE(disabled->auto_detect);
  EXPECT_EQ(disabled->auto_config_url, "");
}

struct EnvironmentCase {
  std::vector<std::pair<const char*, const char*>> variables;
  const char* proxy;
  const char* bypass;
};

TEST_F(ProxyTest, SettingsFromTheEnvironmentWhenTheStoreHasNone) {
  const EnvironmentCase cases[] = {
      {{}, "", ""},
      {{{"http_proxy", "http://user:secret@h.example:3128/"}}, "http=h.example:3128", ""},
      {{{"HTTP_PROXY", "h.example:3128"}, {"HTTPS_PROXY", "https://s.example:443"}},
       "http=h.example:3128;https=s.example:443", ""},
      {{{"https_proxy", "http://lower.example:1"}, {"HTTPS_PROXY", "http://upper.example:2"}}, "https=lower.example:1", ""},
      {{{"all_proxy", "socks5h://k.example:1080"}, {"http_proxy", "http://h.example:80"}},
       "http=h.example:80;socks=k.example:1080", ""},
      {{{"ALL_PROXY", "http://not-socks.example:8080"}}, "", ""},
      {{{"no_proxy", "localhost, .corp.example ,10.0.0.0/8"}}, "", "localhost;.corp.example;10.0.0.0/8"},
  };
  // A key that holds only unrelated values counts as holding no settings.
  ASSERT_EQ(platform::Reg().CreateKey(Hive::kCurrentUser, kSettingsKey), 0u);
  ASSERT_EQ(platform::Reg().SetString(Hive::kCurrentUser, kSettingsKey, "User Agent", "x"), 0u);
  for (const EnvironmentCase& c : cases) {
    SCOPED_TRACE(c.proxy);
    std::vector<std::unique_ptr<ScopedEnv>> set;
    for (const auto& [name, value] : c.variables) set.push_back(std::make_unique<ScopedEnv>(name, value));
    const auto settings = platform::ReadUserInternetSettings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->proxy_enabled);
    EXPECT_EQ(settings->proxy, c.proxy);
    EXPECT_EQ(settings->bypass, c.bypass);
    EXPECT_FALSE(settings->auto_detect);
  }
}

TEST_F(ProxyTest, EnvironmentProxiesReachEveryMethod) {
  ScopedEnv http_proxy("http_proxy", "http://h.example:3128/");
  ScopedEnv https_proxy("https_proxy", "http://s.example:3129/");
  std::string proxy;
  EXPECT_EQ(FindRequestProxy(&proxy), 1);
  EXPECT_EQ(proxy, "s.example:3129");
  SetSystemProxyText("old.example:1");
  ReadSystemProxy();
  EXPECT_EQ(ChooseProxyForUrl("http://files.example/"), "h.example:3128");
  EXPECT_EQ(ChooseProxyForUrl("https://files.example/"), "s.example:3129");
  EXPECT_EQ(WebApiProxy("https://api.example/"), "s.example:3129");
}

struct DiscoveryCase {
  const char* name;
  Settings settings;
  std::map<std::string, std::optional<std::string>> answers;
  int result;
  const char* proxy;
  const char* asked_script;
};

TEST_F(ProxyTest, DownloadClientTriesAutomaticDiscoveryFirst) {
  const std::string pac = "http://wpad.example/proxy.pac";
  const DiscoveryCase cases[] = {
      {"detected direct", {.enable = 1, .server = std::string("m.example:1"), .detect = 1}, {{"", ""}}, -1, "", ""},
      {"detected proxy", {.detect = 1}, {{"", "d.example:8080"}}, 1, "d.example:8080", ""},
      {"script proxy", {.script = pac}, {{pac, "s.example:8081"}}, 1, "s.example:8081", pac.c_str()},
      {"script wins over detect", {.script = pac, .detect = 1}, {{pac, "s.example:8081"}, {"", "d.example:1"}}, 1,
       "s.example:8081", pac.c_str()},
      {"failure falls back", {.enable = 1, .server = std::string("http=m.example:1"), .detect = 1}, {}, 1,
       "m.example:1", ""},
      {"failure and no manual", {.detect = 1}, {}, 0, "", ""},
  };
  for (const DiscoveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.settings);
    calls_.clear();
    Answer(c.answers);
    std::string proxy = "stale";
    EXPECT_EQ(FindRequestProxy(&proxy), c.result);
    EXPECT_EQ(proxy, c.proxy);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].script_url, c.asked_script);
    EXPECT_EQ(calls_[0].url, "0.0.0.0");
  }
}

TEST_F(ProxyTest, DownloadClientProxyTextIsCutToItsBuffer) {
  Answer({{"", std::string(300, 'p') + ":8080"}});
  Write({.detect = 1});
  std::string proxy;
  EXPECT_EQ(FindRequestProxy(&proxy), 1);
  EXPECT_EQ(proxy, std::string(255, 'p'));
}

TEST_F(ProxyTest, WebApiCandidateIsReplacedByScriptThenDetection) {
  const std::string pac = "http://wpad.example/proxy.pac";
  const DiscoveryCase cases[] = {
      {"both answer", {.enable = 1, .server = std::string("m.example:1"), .script = pac, .detect = 1},
       {{pac, "s.example:2"}, {"", "d.example:3"}}, 0, "d.example:3", nullptr},
      {"detection fails", {.enable = 1, .server = std::string("m.example:1"), .script = pac, .detect = 1},
       {{pac, "s.example:2"}}, 0, "s.example:2", nullptr},
      {"both fail", {.enable = 1, .server = std::string("m.example:1"), .script = pac, .detect = 1}, {}, 0,
       "m.example:1", nullptr},
      {"script says direct", {.enable = 1, .server = std::string("m.example:1"), .script = pac}, {{pac, ""}}, 0, "",
       nullptr},
      {"detection only", {.detect = 1}, {{"", "d.example:3"}}, 0, "d.example:3", nullptr},
  };
  for (const DiscoveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.settings);
    calls_.clear();
    Answer(c.answers);
    EXPECT_EQ(WebApiProxy("https://api.example/v1/update"), c.proxy);
    const std::size_t expected_calls = (c.settings.script ? 1u : 0u) + (c.settings.detect ? 1u : 0u);
    ASSERT_EQ(calls_.size(), expected_calls);
    for (const auto& call : calls_) EXPECT_EQ(call.url, "https://api.example/v1/update");
    if (c.settings.script) {
      EXPECT_EQ(calls_.front().script_url, pac);
    }
    if (c.settings.detect) {
      EXPECT_EQ(calls_.back().script_url, "");
    }
  }
}

// Without a readable store: the download client still tries detection, the Web API client does nothing.
TEST(ProxyWithoutSettings, UnreadableSettings) {
  ASSERT_FALSE(platform::Installed());
  std::vector<FakeDiscovery::Call> calls;
  platform::SetProxyDiscovery(std::make_unique<FakeDiscovery>(
      std::map<std::string, std::optional<std::string>>{{"", "d.example:3"}}, &calls));
  EXPECT_FALSE(platform::ReadUserInternetSettings());
  std::string proxy;
  EXPECT_EQ(FindRequestProxy(&proxy), 1);
  EXPECT_EQ(proxy, "d.example:3");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].script_url, "");

  platform::SetProxyDiscovery(std::make_unique<FakeDiscovery>(std::map<std::string, std::optional<std::string>>{}, &calls));
  EXPECT_EQ(FindRequestProxy(&proxy), 0);
  EXPECT_EQ(proxy, "");

  calls.clear();
  const auto root = DirectRoot();
  ApplyWinHttpProxy("https://api.example/", *root);
  EXPECT_EQ(root->Options().proxy_mode, http::ProxyMode::kDirect);
  EXPECT_TRUE(calls.empty());

  SetSystemProxyText("kept.example:1");
  ReadSystemProxy();
  EXPECT_EQ(SystemProxyText(), "kept.example:1");
  SetSystemProxyText("");
  platform::SetProxyDiscovery(nullptr);
}

// The system's discovery reads the user's proxy environment when no desktop settings are in the way.
TEST(SystemProxyDiscovery, AnswersFromTheEnvironment) {
  for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
    if (std::getenv(desktop) != nullptr) GTEST_SKIP() << "desktop proxy settings may apply (" << desktop << ")";
  }
  CleanProxyEnvironment clean;
  platform::SetProxyDiscovery(nullptr);
  platform::ProxyDiscovery& discovery = platform::CurrentProxyDiscovery();
  EXPECT_EQ(discovery.Discover("", "http://files.example/a.bin"), std::string());
  ScopedEnv http_proxy("http_proxy", "http://user@px.example:3128/");
  EXPECT_EQ(discovery.Discover("", "http://files.example/a.bin"), std::string("px.example:3128"));
  EXPECT_EQ(discovery.Discover("", "0.0.0.0"), std::string("px.example:3128"));
}

}  // namespace
}  // namespace orvo::net
