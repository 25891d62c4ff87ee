/*
 * Lists and unpacks zip archives through minizip, reading them either from disk through the
 * platform file layer or from a block in memory. Minizip's callback tables are filled with
 * ZipFileStream, which adds a two-window read cache, or with MemoryStream, and minizip owns each
 * stream between its open and close calls. ExtractZip and ListZipInMemory open the archive with
 * one of these tables and hand it to WalkEntries. WalkEntries drives one ZipWalk per archive,
 * entry by entry. The walk checks each name against IsSafeEntryName, applies the filter, and
 * writes files, folders or link files below the destination. ReadFirstZipEntry reuses the memory
 * table to return the first entry whole.
 */
#include "deploy/zip_extract.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

#include "log/log.h"
#include "platform/file_system.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "system/file_helpers.h"

namespace orvo::deploy {

namespace fs = platform::fs;

namespace {

// ---------------------------------------------------------------------------------------------------------
// Minizip's file functions over platform::fs::File.

// Minizip reads an entry's header in the central directory, then its local header and data elsewhere, in
// small pieces with a seek before each; two cached windows serve both places without a system call each.
class ZipFileStream {
 public:
  ZipFileStream(std::unique_ptr<fs::File> file, bool writing) : file_(std::move(file)), writing_(writing) {
    // Reads need the size, both to stop a refill at the end and to seek from the end; when it
    // cannot be read, the size is 0 and every read returns nothing. A new archive starts at 0 and
    // grows with writes.
    size_ = writing_ ? 0 : file_->Size().value_or(0);
  }

  uLong Read(void* buffer, uLong size) {
    auto* out = static_cast<char*>(buffer);
    uLong done = 0;
    while (done < size) {
      // Each pass copies what one window holds from the current position. A request that crosses a
      // window's end is finished from the other window or a fresh refill.
      Window* window = Find(position_);
      if (window == nullptr) window = Refill(position_);
      if (window == nullptr) break;
      const std::size_t offset = static_cast<std::size_t>(position_ - window->start);
      // Example: a window starting at 1000 and holding 131072 bytes, with the position at 1500,
      // gives offset 500 and at most 130572 bytes from this window.
      const std::size_t count = std::min<std::size_t>(size - done, window->length - offset);
      std::memcpy(out + done, window->bytes.data() + offset, count);
      done += static_cast<uLong>(count);
      position_ += count;
    }
    return done;
  }

  uLong Write(const void* buffer, uLong size) {
    if (!writing_ || !file_->Write(buffer, size)) {
      failed_ = true;
      return 0;
    }
    position_ += size;
    // Keeps the furthest byte written, so that a seek from the end lands after the last write.
    size_ = std::max(size_, position_);
    return size;
  }

  ZPOS64_T Tell() const { return position_; }

  long Seek(ZPOS64_T offset, int origin) {
    std::uint64_t target = 0;
    switch (origin) {
      case ZLIB_FILEFUNC_SEEK_SET: target = offset; break;
      case ZLIB_FILEFUNC_SEEK_CUR: target = position_ + offset; break;
      case ZLIB_FILEFUNC_SEEK_END: target = size_ + offset; break;
      default: return -1;
    }
    // Reads seek lazily (the cache may hold the place); writes go where minizip points.
    if (writing_ && !file_->Seek(target)) return -1;
    position_ = target;
    return 0;
  }

  int Error() const { return failed_ ? 1 : 0; }

 private:
  static constexpr std::size_t kWindowSize = 128 * 1024;
  struct Window {
    std::uint64_t start = 0;
    std::size_t length = 0;
    std::vector<char> bytes;
    std::uint64_t last_use = 0;
  };

  Window* Find(std::uint64_t at) {
    for (Window& window : windows_) {
      // A window with length 0 was never filled or is empty, and it must never match.
      if (window.length > 0 && at >= window.start && at - window.start < window.length) {
        window.last_use = ++uses_;
        return &window;
      }
    }
    return nullptr;
  }

  // Null at the end of the file or on a read error (then the error flag is set).
  Window* Refill(std::uint64_t at) {
    if (writing_ || at >= size_) return nullptr;
    // Replaces the window used least recently; on a tie, as with two unused windows, the first one
    // is taken.
    Window& window = windows_[0].last_use <= windows_[1].last_use ? windows_[0] : windows_[1];
    window.bytes.resize(kWindowSize);
    window.start = at;
    window.length = 0;
    if (!file_->Seek(at)) {
      failed_ = true;
      return nullptr;
    }
    // The platform read may return fewer bytes than asked, so reading goes on until the window is
    // full, the file ends or an error occurs.
    while (window.length < kWindowSize) {
      const long long got = file_->Read(window.bytes.data() + window.length, kWindowSize - window.length);
      if (got < 0) {
        failed_ = true;
        break;
      }
      if (got == 0) break;
      window.length += static_cast<std::size_t>(got);
    }
    // Nothing read means the end of the file or an error, and the caller stops copying.
    if (window.length == 0) return nullptr;
    window.last_use = ++uses_;
    return &window;
  }

  std::unique_ptr<fs::File> file_;
  bool writing_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  bool failed_ = false;
  Window windows_[2];
  std::uint64_t uses_ = 0;
};

ZipFileStream* AsFile(voidpf stream) { return static_cast<ZipFileStream*>(stream); }

voidpf OpenFile(voidpf, const void* name, int mode) {
  if (name == nullptr) return nullptr;
  // Minizip asks either to read an existing archive or to create a new one; the filter bits tell
  // the two apart.
  const bool reading = (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ;
  // Only what the installer does: read an archive, or create a new one.
  if (!reading && (mode & ZLIB_FILEFUNC_MODE_CREATE) == 0) return nullptr;
  auto file =
      fs::File::Open(static_cast<const char*>(name), reading ? fs::File::Mode::kRead : fs::File::Mode::kCreateAlways);
  if (!file) return nullptr;
  // On a failed allocation, minizip gets null and treats the open as failed, as it does when the
  // file is missing. The stream created here is deleted in CloseFile.
  return new (std::nothrow) ZipFileStream(std::move(file), !reading);
}
uLong ReadFile(voidpf, voidpf stream, void* buffer, uLong size) { return AsFile(stream)->Read(buffer, size); }
uLong WriteFile(voidpf, voidpf stream, const void* buffer, uLong size) { return AsFile(stream)->Write(buffer, size); }
ZPOS64_T TellFile(voidpf, voidpf stream) { return AsFile(stream)->Tell(); }
long SeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) { return AsFile(stream)->Seek(offset, origin); }
int CloseFile(voidpf, voidpf stream) {
  delete AsFile(stream);
  return 0;
}
int FileError(voidpf, voidpf stream) { return AsFile(stream)->Error(); }

// ---------------------------------------------------------------------------------------------------------
// Minizip's file functions over a memory block (the archive is never written to disk).

struct MemoryBlock {
  // The block is only read; it belongs to the caller and must outlive every stream opened on it.
  const unsigned char* data;
  std::uint64_t size;
};
struct MemoryStream {
  const MemoryBlock* block;
  std::uint64_t position = 0;
};

MemoryStream* AsMemory(voidpf stream) { return static_cast<MemoryStream*>(stream); }

voidpf OpenMemory(voidpf opaque, const void*, int mode) {
  // Only reading is supported; any other mode makes minizip's open fail.
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  // The opaque pointer set in MemoryFunctions is the block; each stream that minizip opens keeps
  // its own position in it.
  return new (std::nothrow) MemoryStream{static_cast<const MemoryBlock*>(opaque)};
}
uLong ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  MemoryStream& memory = *AsMemory(stream);
  if (memory.position >= memory.block->size) return 0;
  // Example: a block of 100 bytes at position 90 with 64 bytes asked returns 10, and the next read
  // returns 0.
  const std::uint64_t count = std::min<std::uint64_t>(size, memory.block->size - memory.position);
  std::memcpy(buffer, memory.block->data + memory.position, static_cast<std::size_t>(count));
  memory.position += count;
  return static_cast<uLong>(count);
}
uLong WriteMemory(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T TellMemory(voidpf, voidpf stream) { return AsMemory(stream)->position; }
long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  MemoryStream& memory = *AsMemory(stream);
  std::uint64_t target = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: target = offset; break;
    case ZLIB_FILEFUNC_SEEK_CUR: target = memory.position + offset; break;
    case ZLIB_FILEFUNC_SEEK_END: target = memory.block->size + offset; break;
    default: return -1;
  }
  // A seek to exactly the end is allowed, because minizip looks for the end record from there.
  // Anything past the end fails.
  if (target > memory.block->size) return -1;
  memory.position = target;
  return 0;
}
int CloseMemory(voidpf, voidpf stream) {
  delete AsMemory(stream);
  return 0;
}
int MemoryError(voidpf, voidpf) { return 0; }

// ---------------------------------------------------------------------------------------------------------

class ZipReader {
 public:
  // Owns the minizip handle and closes it once; null is allowed and is then left alone.
  explicit ZipReader(unzFile zip) : zip_(zip) {}
  ~ZipReader() {
    if (zip_ != nullptr) unzClose(zip_);
  }
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  unzFile get() const { return zip_; }

 private:
  unzFile zip_;
};

// Closes the entry's data when the handling of an entry ends, whatever the way out.
class OpenEntry {
 public:
  explicit OpenEntry(unzFile zip) : zip_(zip) {}
  ~OpenEntry() {
    if (zip_ != nullptr) unzCloseCurrentFile(zip_);
  }
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;
  // Closes now; UNZ_CRCERROR when the data read does not match the entry's checksum.
  int Close() {
    // After this call the destructor does nothing, so the entry is never closed twice.
    const int result = unzCloseCurrentFile(zip_);
    zip_ = nullptr;
    return result;
  }

 private:
  unzFile zip_;
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits on either separator and drops empty parts. Example: "a\\\\b/" gives "a" and "b"; "" and
// "\\" give no parts.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= path.size(); ++at) {
    if (at == path.size() || IsSeparator(path[at])) {
      if (at > start) parts.push_back(path.substr(start, at - start));
      start = at + 1;
    }
  }
  return parts;
}

bool ClimbsLikeDotDot(std::string_view part) {
  // Example: "..", "...", ". ." and ".. " count as climbing; "." and "a.." do not.
  const bool dots_and_spaces = part.find_first_not_of(". ") == std::string_view::npos;
  return dots_and_spaces && std::count(part.begin(), part.end(), '.') >= 2;
}

bool StartsWithDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsUnixLink(const unz_file_info64& info) {
  constexpr uLong kMadeOnUnix = 3;
  constexpr uLong kTypeMask = 0170000;
  constexpr uLong kLink = 0120000;
  // Zip's "version made by" high byte 3 is Unix; the upper half of the external attributes then
  // holds the Unix mode, whose file type bits mark a symbolic link.
  return (info.version >> 8) == kMadeOnUnix && ((info.external_fa >> 16) & kTypeMask) == kLink;
}

// Example: "D:\\out\\app\\x.txt" gives "D:\\out\\app"; a path without a backslash gives an empty
// string.
std::string FolderOf(std::string_view path) {
  const std::size_t last = path.find_last_of('\\');
  return std::string(last == std::string_view::npos ? std::string_view() : path.substr(0, last));
}

// One walk of ExtractZip: the arguments and what the walk has seen.
class ZipWalk {
 public:
  ZipWalk(unzFile zip, std::string_view destination, std::vector<std::string>* names, std::string_view filter,
          std::string_view changed_top)
      : zip_(zip), destination_(destination), names_(names), filter_(filter), changed_top_(changed_top) {}

  int HandleEntry() {
    unz_file_info64 info{};
    // One byte more than minizip is allowed to fill, all zero, so a name that reaches the limit
    // still ends in a terminator.
    char raw_name[kMaxEntryNameBytes + 1] = {};
    const int read = unzGetCurrentFileInfo64(zip_, &info, raw_name, kMaxEntryNameBytes, nullptr, 0, nullptr, 0);
    if (read != UNZ_OK) return read;
    // size_filename is the name's full length even when only the first kMaxEntryNameBytes bytes
    // were copied.
    if (info.size_filename > kMaxEntryNameBytes) {
      // A cut name could land on another entry's file or split a character: the entry is refused instead.
      log::Error("zip entry refused, its name is longer than %zu bytes: %s", kMaxEntryNameBytes,
                 EntryName(FullName(info).c_str()).c_str());
      return -1;
    }
    const std::string name = EntryName(raw_name);
    if (!IsSafeEntryName(name)) {
      log::Error("zip entry refused, it would land outside the destination: %s", name.c_str());
      return -1;
    }
    // Listing happens inside Selected, so with an empty destination names are still collected
    // before returning.
    if (!Selected(name)) return 0;
    if (destination_.empty()) return 0;

    const std::string target = platform::JoinPath(destination_, name);
    // IsSafeEntryName has already refused an empty name, so back() is valid; a name ending in a
    // backslash is a folder entry.
    if (name.back() == '\\') return CreateFolder(target) ? 0 : -1;
    if (name.find('\\') != std::string::npos && !CreateFolder(FolderOf(target))) return -1;
    // Bit 0 of the general purpose flag marks an encrypted entry, and there is no way to pass a
    // password here.
    if ((info.flag & 1) != 0) {
      log::Error("zip entry is encrypted and no password is given: %s", name.c_str());
      return -1;
    }
    if (IsUnixLink(info)) return ExtractLink(name, target);
    return ExtractFile(name, target);
  }

 private:
  std::string EntryName(const char* raw) const {
    // Read as UTF-8 whatever the archive's flags say; what is not UTF-8 becomes U+FFFD.
    std::string name = platform::Utf16ToUtf8(platform::Utf8ToUtf16(raw));
    std::replace(name.begin(), name.end(), '/', '\\');
    const std::size_t first = name.find('\\');
    // Example: with changed_top "new", "pkg\\bin\\a.dll" becomes "new\\bin\\a.dll"; "readme.txt"
    // has no backslash and is kept. The replacement happens before the safety check, so the result
    // is checked too.
    if (!changed_top_.empty() && first != std::string::npos) name = std::string(changed_top_) + name.substr(first);
    return name;
  }

  std::string FullName(const unz_file_info64& info) const {
    // Used only for the log line of a refused name, so the full length is read into a buffer of
    // exactly that size.
    std::string name(info.size_filename, '\0');
    unzGetCurrentFileInfo64(zip_, nullptr, name.data(), info.size_filename, nullptr, 0, nullptr, 0);
    return name;
  }

  // Lists the entry as the filter asks; true when it is to be unpacked.
  bool Selected(const std::string& name) {
    if (filter_.empty()) {
      if (names_ != nullptr) {
        const std::size_t first = name.find('\\');
        if (first == std::string::npos) {
          names_->push_back(name);
        } else if (std::string top = name.substr(0, first + 1); top_folders_.insert(top).second) {
          names_->push_back(std::move(top));
        }
      }
      return true;
    }
    if (filter_ == kAllEntries) {
      if (names_ != nullptr) names_->push_back(name);
      return false;
    }
    // Example: the filter "setup.exe" selects "pkg\\SETUP.EXE" as well as "pkg\\notsetup.exe".
    if (!platform::EndsWithNoCase(name, filter_)) return false;
    if (names_ != nullptr) names_->push_back(name);
    return true;
  }

  bool CreateFolder(const std::string& folder) {
    const std::string path = platform::WithoutTrailingBackslash(folder);
    // Only the last folder made is remembered, so a folder met again after another one is created
    // again.
    if (path == last_folder_) return true;  // the entries of one folder follow each other
    if (!sys::N_CreateFolder(path)) {
      const std::uint32_t error = fs::CreateFolder(path);
      log::Error("isFolder false, N_CreateFolder %s failed, LastError: %d ", path.c_str(), static_cast<int>(error));
      return false;
    }
    last_folder_ = path;
    return true;
  }

  std::unique_ptr<fs::File> CreateTarget(const std::string& target) const {
    std::uint32_t error = 0;
    auto file = fs::File::Open(target, fs::File::Mode::kCreateAlways, &error);
    if (!file) log::Error("CreateFile %s failed, LastError: %d ", target.c_str(), static_cast<int>(error));
    return file;
  }

  int CheckedClose(OpenEntry& entry, int result, const std::string& name) const {
    const int closed = entry.Close();
    // A CRC failure counts only when reading itself went well; an earlier error is kept as the
    // result.
    if (result == 0 && closed == UNZ_CRCERROR) {
      log::Error("zip entry failed its CRC check: %s", name.c_str());
      return closed;
    }
    return result;
  }

  int ExtractFile(const std::string& name, const std::string& target) {
    const int opened = unzOpenCurrentFile(zip_);
    if (opened != UNZ_OK) return opened;
    OpenEntry entry(zip_);
    auto file = CreateTarget(target);
    if (!file) return -1;
    int result = 0;
    while (true) {
      result = unzReadCurrentFile(zip_, block_, kCopyBlockSize);
      // 0 is the end of the entry's data, a negative value a minizip read error, and either ends
      // the copy.
      if (result <= 0) break;
      if (!file->Write(block_, static_cast<std::size_t>(result))) {
        log::Error("unzReadCurrentFile: %s, ret: %d, WriteFile: %d", name.c_str(), result, 0);
        result = -1;
        break;
      }
    }
    // The target is closed before the checksum check so that RemoveFailed can delete it.
    file.reset();
    result = CheckedClose(entry, result, name);
    if (result != 0) RemoveFailed(target);
    return result;
  }

  // What a failed entry wrote is damaged or short: it goes, so nothing half-written passes for the file.
  static void RemoveFailed(const std::string& target) {
    if (fs::DeleteFile(target) == 0) log::Info("removed the file of the failed entry: %s", target.c_str());
  }

  // A link is written as a file holding its target, as on Windows, once the target is known to stay inside.
  int ExtractLink(const std::string& name, const std::string& target) {
    const int opened = unzOpenCurrentFile(zip_);
    if (opened != UNZ_OK) return opened;
    OpenEntry entry(zip_);
    std::string link;
    int result = 0;
    // The loop stops once the text passes the limit; with 8192-byte blocks a single read can
    // already take it above 4096, and the check after the checksum then refuses it.
    while (link.size() <= kMaxLinkTargetBytes) {
      result = unzReadCurrentFile(zip_, block_, kCopyBlockSize);
      if (result <= 0) break;
      link.append(block_, static_cast<std::size_t>(result));
    }
    // On a read error, OpenEntry's destructor closes the entry and nothing is written.
    if (result < 0) return result;
    result = CheckedClose(entry, result, name);
    if (result != 0) return result;
    // Refused only after the checksum passed, so damaged data is reported as a CRC error rather
    // than as an unsafe link.
    if (link.size() > kMaxLinkTargetBytes || !LinkStaysInside(name, link)) {
      log::Error("zip entry refused, its link points outside the destination: %s", name.c_str());
      return -1;
    }
    auto file = CreateTarget(target);
    if (!file) return -1;
    if (!file->Write(link.data(), link.size())) {
      log::Error("unzReadCurrentFile: %s, ret: %d, WriteFile: %d", name.c_str(), static_cast<int>(link.size()), 0);
      file.reset();
      RemoveFailed(target);
      return -1;
    }
    return 0;
  }

  unzFile zip_;
  // The views point into ExtractZip's arguments, which outlive the walk.
  std::string_view destination_;
  std::vector<std::string>* names_;
  std::string_view filter_;
  std::string_view changed_top_;
  std::unordered_set<std::string> top_folders_;
  std::string last_folder_;
  // One copy buffer serves every entry of the walk.
  char block_[kCopyBlockSize];
};

// Minizip refuses an archive that holds nothing but its end record; such an archive simply has no entries.
bool IsEmptyArchive(const std::string& path) {
  constexpr std::size_t kEndRecord = 22;
  const auto size = fs::Stat(path).value_or(fs::FileInfo{}).size;
  // An end record is 22 bytes and may be followed by a comment of up to 0xFFFF bytes, so a file
  // outside this range cannot be a bare end record.
  if (size < kEndRecord || size > kEndRecord + 0xFFFF) return false;
  const auto bytes = fs::ReadFile(path);
  if (!bytes || bytes->size() != size) return false;
  const auto word = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at])) |
           static_cast<unsigned>(static_cast<unsigned char>((*bytes)[at + 1])) << 8;
  };
  // Walks backwards from the last place an end record can start. Example: a 22-byte file checks
  // only position 0.
  for (std::size_t at = bytes->size() - kEndRecord + 1; at-- > 0;) {
    if (bytes->compare(at, 4, "PK\x05\x06") != 0) continue;
    // The record counts only when its comment length makes it end exactly at the end of the file.
    if (at + kEndRecord + word(at + 20) != bytes->size()) continue;
    // No entries on this disk or in all, and an empty central directory.
    return word(at + 8) == 0 && word(at + 10) == 0 && word(at + 12) == 0 && word(at + 14) == 0;
  }
  return false;
}

}  // namespace

namespace detail {

void FillPlatformFileFunctions(zlib_filefunc64_def_s* functions) {
  functions->zopen64_file = OpenFile;
  functions->zread_file = ReadFile;
  functions->zwrite_file = WriteFile;
  functions->ztell64_file = TellFile;
  functions->zseek64_file = SeekFile;
  functions->zclose_file = CloseFile;
  functions->zerror_file = FileError;
  // Minizip passes opaque back to each callback; the file callbacks never use it.
  functions->opaque = nullptr;
}

}  // namespace detail

bool IsSafeEntryName(std::string_view name) {
  // Example: "\\x", "/x" and "C:x" are refused, as is the empty name.
  if (name.empty() || IsSeparator(name.front()) || StartsWithDrive(name)) return false;
  const auto parts = Components(name);
  // Example: "a\\..\\b" and "a\\. .\\b" are refused; "a\\.\\b" and "a..b\\c" pass.
  return std::none_of(parts.begin(), parts.end(), ClimbsLikeDotDot);
}

bool LinkStaysInside(std::string_view link_name, std::string_view target) {
  if (target.empty() || IsSeparator(target.front()) || StartsWithDrive(target)) return false;
  // Depth below the destination while the target is followed from the link's folder.
  long long depth = static_cast<long long>(Components(link_name).size()) - 1;
  for (std::string_view part : Components(target)) {
    if (part == ".") continue;
    if (ClimbsLikeDotDot(part)) {
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  return true;
}

namespace {

// ExtractZip's walk over an open archive.
std::int32_t WalkEntries(unzFile zip, std::string_view destination, std::vector<std::string>* names,
                         std::string_view filter, std::string_view changedTopfile) {
  unz_global_info64 global{};
  const int counted = unzGetGlobalInfo64(zip, &global);
  if (counted != UNZ_OK) return counted;

  // The walk and its copy block are kept on the heap.
  auto walk = std::make_unique<ZipWalk>(zip, destination, names, filter, changedTopfile);
  const std::string changed(changedTopfile);
  std::int32_t first_failure = 0;
  for (ZPOS64_T index = 0; index < global.number_entry; ++index) {
    const int handled = walk->HandleEntry();
    if (handled != 0) {
      log::Error("decompress folder entry failed");
      if (!changed.empty()) log::Error("changedTopfile: %s ", changed.c_str());
      // Only the first failure's code is returned; later entries are still handled and logged.
      if (first_failure == 0) first_failure = handled;
    }
    // Minizip starts on the first entry, so a move is needed only between entries; none is tried
    // after the last one.
    if (index + 1 < global.number_entry) {
      const int moved = unzGoToNextFile(zip);
      if (moved != UNZ_OK) {
        log::Error("decompress folder entry failed,entry number:%d", static_cast<int>(global.number_entry));
        // Nothing after a broken directory record can be reached.
        if (first_failure == 0) first_failure = moved;
        break;
      }
    }
  }
  return first_failure;
}

// Minizip's file functions over the memory block.
zlib_filefunc64_def MemoryFunctions(const MemoryBlock& block) {
  // Minizip's opaque pointer is not const, but the memory callbacks only read through it.
  return {OpenMemory,  ReadMemory,  WriteMemory, TellMemory, SeekMemory,
          CloseMemory, MemoryError, const_cast<MemoryBlock*>(&block)};
}

}  // namespace

std::int32_t ExtractZip(std::string_view archive, std::string_view destination, std::vector<std::string>* names,
                        std::string_view filter, std::string_view changedTopfile) {
  zlib_filefunc64_def functions{};
  detail::FillPlatformFileFunctions(&functions);
  const std::string path(archive);
  // An empty path never reaches minizip, and the handle stays null.
  ZipReader zip(path.empty() ? nullptr : unzOpen2_64(path.c_str(), &functions));
  if (zip.get() == nullptr) {
    // An archive that holds only its end record is reported as handled, with no names listed and
    // nothing unpacked.
    if (!path.empty() && IsEmptyArchive(path)) return 0;
    log::Error("cannot open zip file %s", path.c_str());
    return -1;
  }
  return WalkEntries(zip.get(), destination, names, filter, changedTopfile);
}

std::int32_t ListZipInMemory(const void* data, std::size_t size, std::vector<std::string>* names,
                             std::string_view filter, std::string_view changedTopfile) {
  if (data == nullptr || size == 0) return -1;
  // The block is declared before the reader, so it is destroyed after minizip's close has run.
  const MemoryBlock block{static_cast<const unsigned char*>(data), size};
  zlib_filefunc64_def functions = MemoryFunctions(block);
  // OpenMemory ignores the name; it must only be non-null for minizip.
  ZipReader zip(unzOpen2_64("memory", &functions));
  if (zip.get() == nullptr) return -1;
  // An empty destination makes the walk list only.
  return WalkEntries(zip.get(), {}, names, filter, changedTopfile);
}

std::optional<std::vector<std::uint8_t>> ReadFirstZipEntry(const void* data, std::size_t size) {
  if (data == nullptr || size == 0) return std::nullopt;
  const MemoryBlock block{static_cast<const unsigned char*>(data), size};
  zlib_filefunc64_def functions = MemoryFunctions(block);
  ZipReader zip(unzOpen2_64("memory", &functions));
  if (zip.get() == nullptr) return std::nullopt;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return std::nullopt;
  // Deflate expands at most about 1,032 times; a larger claimed size is a damaged or hostile header.
  if (info.uncompressed_size > static_cast<ZPOS64_T>(size) * 1100 + 1024) return std::nullopt;
  if (unzOpenCurrentFile(zip.get()) != UNZ_OK) return std::nullopt;
  OpenEntry entry(zip.get());
  std::vector<std::uint8_t> buffer;
  try {
    // A claimed size that still passes the check can be too large to allocate; that gives nothing
    // rather than an exception.
    buffer.resize(static_cast<std::size_t>(info.uncompressed_size));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  std::size_t done = 0;
  while (done < buffer.size()) {
    // Chunks of at most 1 MiB fit the unsigned count that minizip takes.
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(buffer.size() - done, 1 << 20));
    const int got = unzReadCurrentFile(zip.get(), buffer.data() + done, chunk);
    // Data shorter than the header claims, or a read error, gives nothing.
    if (got <= 0) return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  std::uint8_t probe = 0;
  if (unzReadCurrentFile(zip.get(), &probe, 1) != 0) return std::nullopt;  // more data than its header says
  // Close reports the checksum, so only data that matches it is returned.
  if (entry.Close() != UNZ_OK) return std::nullopt;
  return buffer;
}

}  // namespace orvo::deploy
