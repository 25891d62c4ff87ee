/*
 * Builds zip archives on the host file system with minizip for the tests, and reads files and
 * folders back so results can be checked. WriteZip turns each ZipEntry into one minizip entry: the
 * CRC is computed in advance and passed along with the optional password, host byte, external
 * attributes and flags. That single path yields stored, deflated, encrypted and Unix link entries
 * alike. CorruptAt damages an archive after it is written, and ReadLinuxFile and FilesBelow let
 * tests compare the bytes and file layout that were unpacked.
 */
#include "deploy/zip_fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvo::test {

namespace stdfs = std::filesystem;

ZipEntry UnixLink(const std::string& name, const std::string& target) {
  ZipEntry entry;
  entry.name = name;
  entry.data = target;
  entry.level = 0;
  // The high byte 3 marks a Unix host, so readers take the external attributes as a Unix mode
  // rather than FAT attributes.
  entry.made_by = (3u << 8) | 30u;
  // The Unix mode sits in the high 16 bits of the external attributes; here it is the
  // symbolic-link type with all permission bits.
  entry.external = 0120777ul << 16;
  return entry;
}

void WriteZip(const stdfs::path& file, const std::vector<ZipEntry>& entries) {
  stdfs::create_directories(file.parent_path());
  zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) throw std::runtime_error("cannot create " + file.string());
  for (const ZipEntry& entry : entries) {
    zip_fileinfo info{};
    info.tmz_date = entry.time;
    info.external_fa = entry.external;
    // The CRC is needed before the data is written because minizip's traditional encryption uses
    // it to build the encryption header when a password is given.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()));
    const int method = entry.level == 0 ? 0 : Z_DEFLATED;
    // The negative window bits ask zlib for raw deflate without a zlib header, which is the form
    // zip entries hold.
    if (zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, entry.level, 0,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, entry.password, crc, entry.made_by,
                                entry.flags, 0) != ZIP_OK ||
        zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      // The archive is closed before throwing so the handle is not left open.
      zipClose(zip, nullptr);
      throw std::runtime_error("cannot add " + entry.name);
    }
  }
  if (zipClose(zip, nullptr) != ZIP_OK) throw std::runtime_error("cannot close " + file.string());
}

void CorruptAt(const stdfs::path& file, const std::string& marker) {
  std::string bytes = ReadLinuxFile(file);
  const std::size_t at = bytes.find(marker);
  if (at == std::string::npos) throw std::runtime_error("marker not in " + file.string());
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  // The whole file is rewritten with only that one byte changed.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadLinuxFile(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesBelow(const stdfs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  // The error_code form stops the walk instead of throwing, so a missing folder gives an empty
  // list.
  for (auto it = stdfs::recursive_directory_iterator(folder, error);
       !error && it != stdfs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file()) files.push_back(stdfs::relative(it->path(), folder).generic_string());
  }
  // Sorting makes comparisons independent of the order in which the directory walk returns files.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace orvo::test
