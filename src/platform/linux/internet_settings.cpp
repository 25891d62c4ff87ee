#include "platform/internet_settings.h"

#include <proxy.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/win_types.h"

namespace orvo::platform {

namespace {

constexpr std::string_view kSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The one place that reads the Linux user's environment for proxy settings.
std::string EnvironmentValue(const char* lower_name, const char* upper_name) {
  for (const char* name : {lower_name, upper_name}) {
    if (name == nullptr) continue;
    if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

// "scheme://user:password@host:port/path" -> "host:port"; a bare "host:port" stays as it is.
std::string HostAndPort(std::string_view address) {
  if (const auto scheme_end = address.find("://"); scheme_end != std::string_view::npos) {
    address.remove_prefix(scheme_end + 3);
  }
  address = address.substr(0, address.find_first_of("/?#"));
  if (const auto at = address.rfind('@'); at != std::string_view::npos) address.remove_prefix(at + 1);
  return std::string(address);
}

std::string_view SchemeOf(std::string_view address) {
  const auto scheme_end = address.find("://");
  return scheme_end == std::string_view::npos ? std::string_view() : address.substr(0, scheme_end);
}

void AddEntry(std::string& text, std::string_view name, const std::string& address) {
  const std::string host = HostAndPort(address);
  if (host.empty()) return;
  if (!text.empty()) text += ';';
  text.append(name).append("=").append(host);
}

// Without any setting in the registry store, the user's proxy environment stands for the manual proxy.
InternetSettings SettingsFromEnvironment() {
  InternetSettings settings;
  settings.proxy_enabled = true;
  AddEntry(settings.proxy, "http", EnvironmentValue("http_proxy", "HTTP_PROXY"));
  AddEntry(settings.proxy, "https", EnvironmentValue("https_proxy", "HTTPS_PROXY"));
  const std::string all = EnvironmentValue("all_proxy", "ALL_PROXY");
  if (StartsWithNoCase(SchemeOf(all), "socks")) AddEntry(settings.proxy, "socks", all);
  // no_proxy separates with ",", the Windows bypass list with ";".
  for (const std::string& part : Split(EnvironmentValue("no_proxy", "NO_PROXY"), ',')) {
    const auto first = part.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    if (!settings.bypass.empty()) settings.bypass += ';';
    settings.bypass += part.substr(first, part.find_last_not_of(' ') - first + 1);
  }
  return settings;
}

const RegValue* FindValue(const std::vector<RegValue>& values, std::string_view name, RegType type) {
  for (const RegValue& value : values) {
    if (value.type == type && EqualsNoCase(value.name, name)) return &value;
  }
  return nullptr;
}

// The libproxy answer for one URL: "direct://" -> "", "scheme://host:port" -> "host:port".
std::string FromLibproxy(std::string_view proxy) {
  if (EqualsNoCase(SchemeOf(proxy), "direct")) return {};
  return HostAndPort(proxy);
}

// libproxy takes its configuration (environment, desktop settings, PAC through its plugins) itself; it
// cannot be given a script address, so a script is evaluated only when that configuration names one.
class LibproxyDiscovery final : public ProxyDiscovery {
 public:
  std::optional<std::string> Discover(const std::string& /*script_url*/, const std::string& url) override {
    std::lock_guard lock(mutex_);
    // Made on first use: the factory loads its modules, and it lives as long as the process.
    if (factory_ == nullptr) factory_ = px_proxy_factory_new();
    if (factory_ == nullptr) return std::nullopt;
    char** proxies = px_proxy_factory_get_proxies(factory_, AsUrl(url).c_str());
    if (proxies == nullptr) return std::nullopt;
    std::optional<std::string> result;
    if (proxies[0] != nullptr) result = FromLibproxy(proxies[0]);
    px_proxy_factory_free_proxies(proxies);
    return result;
  }

 private:
  // libproxy answers "direct" for anything it cannot parse as a URL, so a bare address ("0.0.0.0", the
  // download client's) is asked for as a plain http URL.
  static std::string AsUrl(const std::string& url) {
    return url.find("://") == std::string::npos ? "http://" + url + "/" : url;
  }

  std::mutex mutex_;
  pxProxyFactory* factory_ = nullptr;
};

std::mutex& DiscoveryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<ProxyDiscovery>& InstalledDiscovery() {
  static std::unique_ptr<ProxyDiscovery> installed;
  return installed;
}

ProxyDiscovery& SystemDiscovery() {
  // Never destroyed: worker threads may still ask while the process exits.
  static ProxyDiscovery* const system = new LibproxyDiscovery();
  return *system;
}

}  // namespace

std::optional<InternetSettings> ReadUserInternetSettings() {
  if (!Installed()) return std::nullopt;
  std::vector<RegValue> values;
  const std::uint32_t failure = Reg().ListValues(Hive::kCurrentUser, kSettingsKey, values);
  if (failure != error::kSuccess && failure != error::kFileNotFound) return std::nullopt;

  const RegValue* enable = FindValue(values, "ProxyEnable", RegType::kDword);
  const RegValue* server = FindValue(values, "ProxyServer", RegType::kString);
  const RegValue* bypass = FindValue(values, "ProxyOverride", RegType::kString);
  const RegValue* script = FindValue(values, "AutoConfigURL", RegType::kString);
  const RegValue* detect = FindValue(values, "AutoDetect", RegType::kDword);
  if (enable == nullptr && server == nullptr && bypass == nullptr && script == nullptr && detect == nullptr) {
    return SettingsFromEnvironment();
  }

  InternetSettings settings;
  settings.proxy_enabled = enable != nullptr && enable->number != 0;
  if (settings.proxy_enabled && server != nullptr) settings.proxy = server->text;
  if (bypass != nullptr) settings.bypass = bypass->text;
  if (script != nullptr) settings.auto_config_url = script->text;
  settings.auto_detect = detect != nullptr && detect->number != 0;
  return settings;
}

ProxyDiscovery& CurrentProxyDiscovery() {
  std::lock_guard lock(DiscoveryMutex());
  if (InstalledDiscovery()) return *InstalledDiscovery();
  return SystemDiscovery();
}

void SetProxyDiscovery(std::unique_ptr<ProxyDiscovery> discovery) {
  std::lock_guard lock(DiscoveryMutex());
  InstalledDiscovery() = std::move(discovery);
}

}  // namespace orvo::platform
