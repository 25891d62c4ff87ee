// orvo-eula-archive OUT.zip FILE: packs one file into a new zip archive, as its only entry, named by the
// file's name. The build makes the licence resources with it: each is an archive holding one RTF file.
// The entry carries no date, so the same text always gives the same archive.
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool Pack(const std::string& archive, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  zip_fileinfo info{};
  const std::string name = file.filename().string();
  bool written = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_BEST_COMPRESSION, 0) == ZIP_OK;
  written = written && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
  written = zipCloseFileInZip(zip) == ZIP_OK && written;
  return zipClose(zip, nullptr) == ZIP_OK && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: orvo-eula-archive OUT.zip FILE\n", stderr);
    return 2;
  }
  if (!Pack(argv[1], argv[2])) {
    std::fprintf(stderr, "orvo-eula-archive: cannot pack %s into %s\n", argv[2], argv[1]);
    std::filesystem::remove(argv[1]);
    return 1;
  }
  return 0;
}
