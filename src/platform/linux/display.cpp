#include "platform/display.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace orvo::platform {

namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr int kFirstXPort = 6000;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool ConnectsTo(const std::string& socket_path, bool abstract) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
  if (socket_path.size() + offset >= sizeof address.sun_path) {
    close(fd);
    return false;
  }
  std::memcpy(address.sun_path + offset, socket_path.data(), socket_path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + socket_path.size() +
                                             (abstract ? 0 : 1));
  const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(fd);
  return connected;
}

bool ConnectsTo(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool connected = false;
  for (addrinfo* a = found; a != nullptr && !connected; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      connected = true;
    } else if (errno == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof error;
      connected = poll(&wait, 1, kConnectTimeoutMs) == 1 &&
                  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(fd);
  }
  freeaddrinfo(found);
  return connected;
}

// DISPLAY is "[host]:number[.screen]"; a local display is a Unix socket of the X server.
std::string MissingXDisplay() {
  const std::string display = Variable("DISPLAY");
  if (display.empty()) return "DISPLAY is not set";
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return "DISPLAY \"" + display + "\" names no display";
  std::string host = display.substr(0, colon);
  if (const std::size_t slash = host.find('/'); slash != std::string::npos) host = host.substr(slash + 1);
  const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    return "DISPLAY \"" + display + "\" names no display";
  }
  bool reached = false;
  if (host.empty() || host == "unix") {
    const std::string socket_path = "/tmp/.X11-unix/X" + number;
    reached = ConnectsTo(socket_path, false) || ConnectsTo(socket_path, true);
  } else {
    reached = ConnectsTo(host, kFirstXPort + std::stoi(number));
  }
  return reached ? "" : "the X display \"" + display + "\" cannot be reached";
}

std::string MissingWaylandDisplay() {
  const std::string name = Variable("WAYLAND_DISPLAY");
  if (name.empty()) return "WAYLAND_DISPLAY is not set";
  const std::string path = name.front() == '/' ? name : Variable("XDG_RUNTIME_DIR") + "/" + name;
  return ConnectsTo(path, false) ? "" : "the Wayland display \"" + name + "\" cannot be reached";
}

}  // namespace

std::string MissingDisplay() {
  // The first platform of the list, without its options ("xcb:option", "wayland;xcb").
  std::string platform = Variable("QT_QPA_PLATFORM");
  platform = platform.substr(0, platform.find_first_of(";:"));
  if (platform.empty() || platform == "xcb") return MissingXDisplay();
  if (platform.rfind("wayland", 0) == 0) return MissingWaylandDisplay();
  return "";
}

}  // namespace orvo::platform
