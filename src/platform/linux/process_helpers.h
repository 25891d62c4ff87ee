// Small pieces shared by the process files of the Linux layer (process, program launch, process list).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace orvo::platform::linux_detail {

// Owns one descriptor, -1 meaning none; moving hands it over and leaves the source at -1, so each
// descriptor is closed once.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  // Gives the descriptor to the caller unclosed; the destructor then does nothing.
  int Release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Reads a whole (small, /proc-style) file.
inline bool ReadWholeFile(const std::string& path, std::string* content, std::size_t limit = 1 << 20) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return false;
  content->clear();
  char buffer[4096];
  // The limit is checked before each read, so content may pass it by up to one 4096-byte chunk,
  // and a cut-off read still returns true.
  while (content->size() < limit) {
    ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // End of file; an empty file yields true with empty content.
    if (got == 0) break;
    content->append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

inline std::string WindowsBaseName(std::string_view path) {
  // Either slash counts: "C:\dir/app.exe" gives "app.exe"; with none, the whole string returns.
  std::size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

inline bool IsFile(const std::filesystem::path& path) {
  std::error_code ec;
  // Errors go to ec, so a missing path returns false rather than throwing.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace orvo::platform::linux_detail
