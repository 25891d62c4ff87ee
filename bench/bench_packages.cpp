#include "bench_packages.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace orvo::bench {

namespace {

// Text that deflate shrinks about four times, like program resources and scripts.
void FillCompressible(std::string& data, std::size_t size, std::mt19937_64& random) {
  static const char* const kWords[] = {"install", "package", "orvo",  "folder", "registry", "value", "string",
                                       "version", "product", "setup", "data",   "module",   "=",     "\r\n"};
  data.clear();
  while (data.size() < size) {
    data += kWords[random() % std::size(kWords)];
    data += ' ';
    if (random() % 4 == 0) data += std::to_string(random() % 100000);
  }
  data.resize(size);
}

// Bytes deflate cannot shrink, like compressed media and signed binaries.
void FillIncompressible(std::string& data, std::size_t size, std::mt19937_64& random) {
  data.resize(size);
  for (std::size_t at = 0; at < size; at += 8) {
    const std::uint64_t word = random();
    std::memcpy(data.data() + at, &word, std::min<std::size_t>(8, size - at));
  }
}

}  // namespace

PackageStats MakeBenchPackage(const std::filesystem::path& archive, const std::string& top_folder,
                              std::uint64_t bytes, std::size_t files, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) {
    std::fprintf(stderr, "cannot create %s\n", archive.c_str());
    std::exit(1);
  }
  PackageStats stats;
  std::string data;
  const std::uint64_t mean = bytes / files;
  for (std::size_t index = 0; index < files; ++index) {
    const std::size_t size = static_cast<std::size_t>(1024 + random() % (2 * mean - 2048));
    const bool compressible = random() % 10 < 6;
    if (compressible) {
      FillCompressible(data, size, random);
    } else {
      FillIncompressible(data, size, random);
    }
    const std::string name = top_folder + "/module" + std::to_string(index % 40) + "/part" +
                             std::to_string(index % 3) + "/file" + std::to_string(index) +
                             (compressible ? ".txt" : ".bin");
    zip_fileinfo info{};
    // Packers deflate everything; incompressible data only costs them time at a high level.
    const int level = compressible ? Z_DEFAULT_COMPRESSION : 1;
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, level, 0) !=
            ZIP_OK ||
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      std::exit(1);
    }
    stats.bytes += size;
    ++stats.files;
  }
  zipClose(zip, nullptr);
  stats.archive_bytes = std::filesystem::file_size(archive);
  return stats;
}

PackageStats CountFilesBelow(const std::filesystem::path& folder) {
  PackageStats stats;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    ++stats.files;
    stats.bytes += it->file_size();
  }
  return stats;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace orvo::bench
