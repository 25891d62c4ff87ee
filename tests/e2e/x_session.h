// A private X display for one end-to-end test, as a person at a screen would have it: Xvfb on a free display
// number (stopped with the object), and xdotool to find windows, click into them and type.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/test_root.h"

namespace orvo::test {

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class XSession {
 public:
  // Starts Xvfb; fails the calling test (and returns null) when it cannot.
  static std::unique_ptr<XSession> Start(TestRoot& root);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // ":<n>", for DISPLAY.
  const std::string& Display() const { return display_; }

  // The first visible window whose whole name matches the regular expression (xdotool's), once one shows;
  // nullopt when none did within the limit.
  std::optional<std::string> WaitForWindow(const std::string& name, std::chrono::seconds limit);
  // Every visible window whose whole name matches, now.
  std::vector<std::string> Windows(const std::string& name);
  // A visible window of that name other than `other`, once one shows.
  std::optional<std::string> WaitForWindowBesides(const std::string& name, const std::string& other,
                                                  std::chrono::seconds limit);
  // Whether a visible window of that name is there now.
  bool HasWindow(const std::string& name);
  // Waits until no visible window has the name; false when one still has it after the limit.
  bool WaitUntilGone(const std::string& name, std::chrono::seconds limit);
  // The window's place and size on the screen.
  WindowGeometry Geometry(const std::string& window);
  // A left click at (x, y) of the window's client area.
  void Click(const std::string& window, int x, int y);
  // Gives the window the keyboard, then types the text or presses the keys ("Tab", "Escape", "ctrl+a").
  void Type(const std::string& window, const std::string& text);
  void Key(const std::string& window, const std::string& keys);
  // The whole screen as a PNG file, for a person to look at; false when it could not be taken.
  bool Screenshot(const std::filesystem::path& png);

 private:
  XSession(TestRoot& root, std::string display, std::unique_ptr<platform::Process> server)
      : root_(root), display_(std::move(display)), server_(std::move(server)) {}
  // Runs xdotool with the (shell) arguments and returns its standard output.
  std::string Xdotool(const std::string& arguments);

  TestRoot& root_;
  std::string display_;
  std::unique_ptr<platform::Process> server_;
};

}  // namespace orvo::test
