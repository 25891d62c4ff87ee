// The display check before a window is opened: which display the toolkit's platform would use, and whether
// its server answers (a listening socket of the test stands in for the X server or the compositor).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/display.h"
#include "support/scoped_env.h"
#include "support/test_root.h"

namespace orvo::platform {
namespace {

using test::ScopedEnv;

// A listening socket: a Unix one (abstract when `abstract`) or a TCP one on the loopback port.
class Listener {
 public:
  Listener(const std::string& path, bool abstract) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    ok_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd_, 1) == 0;
  }
  explicit Listener(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 1) == 0;
  }
  ~Listener() { close(fd_); }
  bool Ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
};

// A display number no X server of the machine uses.
int FreeDisplayNumber() {
  for (int number = 4711;; ++number) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) return number;
  }
}

TEST(DisplayTest, PlatformsThatDrawWithoutADisplayNeedNone) {
  ScopedEnv no_x("DISPLAY", std::nullopt);
  for (const char* platform : {"offscreen", "minimal", "vnc:size=800x600"}) {
    ScopedEnv qpa("QT_QPA_PLATFORM", platform);
    EXPECT_EQ(MissingDisplay(), "") << platform;
  }
}

TEST(DisplayTest, TheXDisplayMustBeSetWellFormedAndAnswer) {
  const int number = FreeDisplayNumber();
  const std::string display = ":" + std::to_string(number);
  for (const std::optional<std::string>& qpa : {std::optional<std::string>(), std::optional<std::string>("xcb")}) {
    ScopedEnv platform("QT_QPA_PLATFORM", qpa);
    {
      ScopedEnv x("DISPLAY", std::nullopt);
      EXPECT_EQ(MissingDisplay(), "DISPLAY is not set");
    }
    {
      ScopedEnv x("DISPLAY", "localhost");
      EXPECT_EQ(MissingDisplay(), "DISPLAY \"localhost\" names no display");
    }
    ScopedEnv x("DISPLAY", display + ".0");
    EXPECT_EQ(MissingDisplay(), "the X display \"" + display + ".0\" cannot be reached");
    Listener server("/tmp/.X11-unix/X" + std::to_string(number), true);
    ASSERT_TRUE(server.Ok());
    EXPECT_EQ(MissingDisplay(), "");
  }
}

TEST(DisplayTest, ARemoteXDisplayIsReachedOverTcp) {
  ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
  for (int number = 60; number < 99; ++number) {
    Listener server(6000 + number);
    if (!server.Ok()) continue;  // the port is taken: another number
    ScopedEnv x("DISPLAY", "127.0.0.1:" + std::to_string(number));
    EXPECT_EQ(MissingDisplay(), "");
    return;
  }
  GTEST_SKIP() << "no free port for a display between 6060 and 6098";
}

TEST(DisplayTest, AWaylandPlatformNeedsItsCompositorsSocket) {
  test::TempFolder folder;
  ScopedEnv platform("QT_QPA_PLATFORM", "wayland");
  ScopedEnv runtime("XDG_RUNTIME_DIR", folder.Path().string());
  {
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_EQ(MissingDisplay(), "WAYLAND_DISPLAY is not set");
  }
  ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-9");
  EXPECT_EQ(MissingDisplay(), "the Wayland display \"wayland-9\" cannot be reached");
  Listener compositor((folder.Path() / "wayland-9").string(), false);
  ASSERT_TRUE(compositor.Ok());
  EXPECT_EQ(MissingDisplay(), "");
}

}  // namespace
}  // namespace orvo::platform
