// Shell links as desktop entries and internet shortcuts as "[InternetShortcut]" text, both written where
// Windows keeps them so that removal and the package scripts find them by their Windows paths.
#include "platform/shell_link.h"

#include <cctype>
#include <string>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/win_types.h"

namespace orvo::platform {

namespace {

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// A desktop-entry string value: a line break written as "\n" cannot start a key of its own. Other control
// characters have no escape there and are left out; a leading space is kept as "\s".
std::string EscapeValue(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == ' ' && i == 0) out += "\\s";
    else if (!IsControl(c)) out.push_back(c);
  }
  return out;
}

// One Exec argument, always quoted: inside the quotes '"', '`', '$' and '\' take a backslash, and '%' is
// doubled so it is not read as a field code. The string escapes of the value come on top of this.
std::string QuoteExecArgument(std::string_view argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  return out + "\"";
}

// The Linux path of a Windows path; a path on no mapped drive stays as given.
std::string LinuxPathOf(std::string_view windows_path) {
  std::string mapped = Current().drive.ToLinux(windows_path).string();
  return mapped.empty() ? std::string(windows_path) : mapped;
}

// The name the shell shows for a link: its file name without ".lnk".
std::string LinkName(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (EndsWithNoCase(name, ".lnk")) name.remove_suffix(4);
  return std::string(name);
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in either case -> the upper-case form; empty when malformed.
std::string CanonicalGuid(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return {};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (i == 0 || i == 37) {
      out.push_back(c);
    } else if (dash ? c != '-' : !IsHex(c)) {
      return {};
    } else {
      out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  return out;
}

class DesktopEntryLink : public ShellLink {
 public:
  void SetPath(std::string_view target) override { target_ = target; }
  void SetWorkingDirectory(std::string_view folder) override { working_folder_ = folder; }
  void SetDescription(std::string_view text) override { description_ = text; }
  void SetAppUserModelId(std::string_view id) override { pending_id_ = id; }
  std::uint32_t SetToastActivatorClsid(std::string_view clsid) override {
    std::string canonical = CanonicalGuid(clsid);
    if (canonical.empty()) return error::kInvalidParameter;
    pending_activator_ = std::move(canonical);
    return error::kSuccess;
  }
  std::uint32_t CommitProperties() override {
    id_ = pending_id_;
    activator_ = pending_activator_;
    return error::kSuccess;
  }
  std::uint32_t Save(std::string_view path) override { return fs::WriteFileAtomic(path, Text(path)); }

 private:
  std::string Text(std::string_view path) const {
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + EscapeValue(LinkName(path)) + "\n";
    if (!target_.empty()) text += "Exec=" + EscapeValue(QuoteExecArgument(LinuxPathOf(target_))) + "\n";
    if (!working_folder_.empty()) text += "Path=" + EscapeValue(LinuxPathOf(working_folder_)) + "\n";
    if (!description_.empty()) text += "Comment=" + EscapeValue(description_) + "\n";
    if (!id_.empty()) {
      // The window class is what a Linux desktop groups windows by, as the shell groups by this id.
      text += "StartupWMClass=" + EscapeValue(id_) + "\n";
      text += "X-Orvo-AppUserModelID=" + EscapeValue(id_) + "\n";
    }
    if (!activator_.empty()) text += "X-Orvo-ToastActivatorCLSID=" + activator_ + "\n";
    return text;
  }

  std::string target_;
  std::string working_folder_;
  std::string description_;
  std::string pending_id_;
  std::string pending_activator_;
  std::string id_;
  std::string activator_;
};

// "scheme:" by the URL grammar: a letter, then letters, digits, "+", "-" or "."; one letter is a drive,
// and "host:8080" is a host with its port.
bool HasScheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
    return false;
  }
  for (char c : url.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  std::size_t end = colon + 1;
  while (end < url.size() && std::isdigit(static_cast<unsigned char>(url[end]))) ++end;
  const bool port =
      end > colon + 1 && (end == url.size() || std::string_view("/?#").find(url[end]) != std::string_view::npos);
  return !port;
}

// Control characters cannot stand in an address; percent-encoded they also cannot end the "URL=" line.
std::string EncodeControls(std::string_view url) {
  std::string out;
  for (char c : url) {
    if (IsControl(c)) out += Format("%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    else out.push_back(c);
  }
  return out;
}

class UrlFile : public InternetShortcut {
 public:
  std::uint32_t SetUrl(std::string_view url, bool guess_protocol) override {
    if (url.empty()) return error::kInvalidParameter;
    url_ = EncodeControls(url);
    if (guess_protocol && !HasScheme(url_)) url_ = "http://" + url_;
    return error::kSuccess;
  }
  std::uint32_t SetIcon(std::string_view icon_file, int icon_index) override {
    for (char c : icon_file) {
      if (IsControl(c)) return error::kInvalidName;
    }
    icon_file_ = icon_file;
    icon_index_ = icon_index;
    return error::kSuccess;
  }
  std::uint32_t Save(std::string_view path) override {
    // The INI text Windows writes, with its line ends.
    std::string text = "[InternetShortcut]\r\nURL=" + url_ + "\r\n";
    if (!icon_file_.empty()) text += "IconFile=" + icon_file_ + "\r\nIconIndex=" + std::to_string(icon_index_) + "\r\n";
    return fs::WriteFileAtomic(path, text);
  }

 private:
  std::string url_;
  std::string icon_file_;
  int icon_index_ = 0;
};

}  // namespace

std::unique_ptr<ShellLink> CreateShellLinkObject(std::uint32_t* error) {
  if (error != nullptr) *error = error::kSuccess;
  return std::make_unique<DesktopEntryLink>();
}

std::unique_ptr<InternetShortcut> CreateInternetShortcutObject(std::uint32_t* error) {
  if (error != nullptr) *error = error::kSuccess;
  return std::make_unique<UrlFile>();
}

}  // namespace orvo::platform
