// The update check's request and answer: where the installer asks whether a newer installer must be used,
// and what an answer of the account service says about this installer. The answer is read from memory, so
// the reader takes any bytes a server may send.
#pragma once

#include <string>
#include <string_view>

namespace orvo::flow {

inline constexpr const char* kUpdateCheckPath = "/api/update/check";

// An update the service offers: the package (a zip holding the new "OrvoInstaller.exe"), its version and,
// when the answer gives one, the package's MD5 text.
struct UpdateOffer {
  std::string url;
  std::string version;
  std::string md5;
};

struct UpdateAnswer {
  enum class Kind { kNotNeeded, kUpdate, kFailed };
  Kind kind = Kind::kNotNeeded;
  UpdateOffer offer;  // kUpdate only
};

// "versionServer" of the hub's user settings file when it names one (it replaces the whole address), else
// the account service's base followed by the check's path.
std::string UpdateCheckAddress(const std::string& account_base);

// The answer body against the installer's own version, with the log lines of each decision. A numeric
// "code" other than 0 is a failure. Of the "result" entries only objects whose "appid" is the string "0"
// count, in order: the first one that asks for an update ("isForce", or the current version below
// "minversion") and offers a version not below the current one with a package address is taken. An
// address that is not https is passed over: nothing but TLS vouches for the package.
UpdateAnswer ReadUpdateAnswer(std::string_view body, std::string_view current_version);

}  // namespace orvo::flow
