/*
 * Drives a private Xvfb display for one test by running helper programs through a POSIX shell
 * started by the platform launcher. Start launches Xvfb, polls a file for the display number the
 * server writes, and hands the running server to the session, whose destructor stops it. Every
 * query and input action goes through Xdotool, which runs one xdotool command against that
 * display, redirects its output into a file under the test root and reads the file back. The
 * waiting methods repeat those queries every 200 ms until a deadline. Screenshot dumps the root
 * window with xwd and turns the dump into a PNG with QImage. The output files have fixed names in
 * the root, so two calls running at once would write the same file.
 */
#include "e2e/x_session.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/win_types.h"

namespace orvo::test {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Reads the whole file as bytes; a file that does not exist yet yields an empty string, which is
// what the polling in Start expects.
std::string Slurp(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes one single-quoted shell word; each quote inside becomes '\'' (close, escaped quote,
// reopen), so it's turns into 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// On failure the EXPECT records a non-fatal test failure with the launcher's error code and null
// comes back, so every caller checks for null.
std::unique_ptr<platform::Process> Spawn(TestRoot& root, const std::string& script) {
  platform::SpawnRequest request;
  request.application = "Z:\\bin\\sh";
  request.command_line = platform::JoinCommandLine({"sh", "-c", script});
  std::uint32_t error = 0;
  auto process = root.Platform().launcher->Spawn(request, &error);
  EXPECT_NE(process, nullptr) << "cannot start: " << script << " (error " << error << ")";
  return process;
}

}  // namespace

std::unique_ptr<XSession> XSession::Start(TestRoot& root) {
  // Xvfb picks a free display itself and writes its number (-displayfd), so servers started at the same
  // time by other tests never meet on one display.
  const stdfs::path number_file = root.Root() / "x-display";
  // exec replaces the shell, so the process handle belongs to Xvfb itself and Terminate in the
  // destructor reaches the server; descriptor 3 goes into the number file.
  auto server = Spawn(root, "exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>" +
                                Quoted(number_file.string()) + " >/dev/null 2>&1");
  if (!server) return nullptr;
  std::string number;
  // 200 tries of 50 ms give Xvfb about ten seconds; only a trailing newline shows the number is
  // complete, so a partial read keeps polling.
  for (int i = 0; i < 200; ++i) {
    number = Slurp(number_file);
    if (number.find('\n') != std::string::npos) break;
    std::this_thread::sleep_for(50ms);
  }
  if (number.find('\n') == std::string::npos) {
    ADD_FAILURE() << "Xvfb did not start";
    (void)server->Terminate(1);  // the failure above is the one to report
    return nullptr;
  }
  // For example "99\n" becomes "99" and the display ":99".
  number.erase(number.find('\n'));
  return std::unique_ptr<XSession>(new XSession(root, ":" + number, std::move(server)));
}

XSession::~XSession() {
  // A display server that is gone already is what the end of the session wants.
  (void)server_->Terminate(1);
  (void)server_->Wait(5000);
}

std::string XSession::Xdotool(const std::string& arguments) {
  const stdfs::path out = root_.Root() / "xdotool.out";
  // The arguments go into the shell line unquoted, so callers quote names and text themselves;
  // each call overwrites the previous output.
  auto process = Spawn(root_, "DISPLAY=" + display_ + " exec xdotool " + arguments + " >" + Quoted(out.string()) +
                                  " 2>/dev/null");
  if (!process) return {};
  // After ten seconds the call gives an empty string, which the search methods read as no window.
  if (process->Wait(10000) != platform::kWaitObject0) {
    (void)process->Terminate(1);  // the failure below is the one to report
    ADD_FAILURE() << "xdotool " << arguments << " did not end";
    return {};
  }
  return Slurp(out);
}

std::vector<std::string> XSession::Windows(const std::string& name) {
  // The anchors make the whole name match; the name itself is used as a regular expression and is
  // not escaped.
  std::istringstream ids(Xdotool("search --onlyvisible --name " + Quoted("^" + name + "$")));
  std::vector<std::string> windows;
  for (std::string id; ids >> id;) windows.push_back(id);
  return windows;
}

std::optional<std::string> XSession::WaitForWindowBesides(const std::string& name, const std::string& other,
                                                          std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // do-while searches at least once, even with a zero limit.
  do {
    for (const std::string& id : Windows(name)) {
      if (id != other) return id;
    }
    std::this_thread::sleep_for(200ms);
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

bool XSession::HasWindow(const std::string& name) {
  return !Xdotool("search --onlyvisible --name " + Quoted("^" + name + "$")).empty();
}

std::optional<std::string> XSession::WaitForWindow(const std::string& name, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    std::istringstream ids(Xdotool("search --onlyvisible --name " + Quoted("^" + name + "$")));
    std::string id;
    if (ids >> id) return id;
    std::this_thread::sleep_for(200ms);
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

bool XSession::WaitUntilGone(const std::string& name, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // A name that is already absent returns true without waiting.
  while (HasWindow(name)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

WindowGeometry XSession::Geometry(const std::string& window) {
  // "X=..\nY=..\nWIDTH=..\nHEIGHT=..\n"
  std::istringstream lines(Xdotool("getwindowgeometry --shell " + window));
  WindowGeometry geometry;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    // atoi gives 0 for text that is not a number, and keys that are missing leave their fields at
    // 0.
    const int value = std::atoi(line.c_str() + equals + 1);
    if (key == "X") geometry.x = value;
    if (key == "Y") geometry.y = value;
    if (key == "WIDTH") geometry.width = value;
    if (key == "HEIGHT") geometry.height = value;
  }
  return geometry;
}

void XSession::Click(const std::string& window, int x, int y) {
  // As a hand does it: the pointer comes to rest, then the button goes down and up.
  Xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
          " sleep 0.2 mousedown 1 sleep 0.1 mouseup 1");
}

void XSession::Type(const std::string& window, const std::string& text) {
  // --sync waits until the window has the focus before typing, with 20 ms between keystrokes.
  Xdotool("windowfocus --sync " + window + " type --delay 20 " + Quoted(text));
}

void XSession::Key(const std::string& window, const std::string& keys) {
  // The keys stay unquoted, so several key names separated by blanks are pressed one after
  // another.
  Xdotool("windowfocus --sync " + window + " key " + keys);
}

bool XSession::Screenshot(const stdfs::path& png) {
  const stdfs::path dump = root_.Root() / "screen.xwd";
  auto process = Spawn(root_, "exec xwd -display " + display_ + " -root -silent >" + Quoted(dump.string()));
  if (!process || process->Wait(10000) != platform::kWaitObject0) return false;
  // An XWD dump of a 24-bit screen: a big-endian header, a colour map, then rows of BGRX pixels, four bytes each.
  const std::string bytes = Slurp(dump);
  // Reads a big-endian 32-bit value; an offset past the end reads as 0, so a short dump fails the
  // checks below.
  const auto word = [&bytes](std::size_t at) {
    if (at + 4 > bytes.size()) return 0u;
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 3]));
  };
  const unsigned header = word(0), width = word(16), height = word(20), row = word(48);
  // Pixels start after the header and the colour map of 12-byte entries: a 100-byte header with
  // 256 colours gives 100 + 3072 = 3172.
  const std::size_t pixels = header + std::size_t{word(76)} * 12;
  // Rejects a zero width, rows shorter than four bytes per pixel (1280 pixels need at least 5120)
  // and dumps too short for every row.
  if (width == 0 || row < width * 4 || pixels + std::size_t{row} * height > bytes.size()) return false;
  // This QImage constructor uses the buffer in place without copying it, so bytes has to outlive
  // image, which it does until the return. On a little-endian host, BGRX bytes read as RGB32
  // pixels.
  QImage image(reinterpret_cast<const uchar*>(bytes.data() + pixels), static_cast<int>(width),
               static_cast<int>(height), static_cast<qsizetype>(row), QImage::Format_RGB32);
  // The PNG's folder may not exist yet, and save would fail without it.
  stdfs::create_directories(png.parent_path());
  return image.save(QString::fromStdString(png.string()), "PNG");
}

}  // namespace orvo::test
