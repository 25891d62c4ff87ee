// Packages for the benchmarks: a zip archive of a given size in a given number of files below one top
// folder, compressible and incompressible files mixed as in the suite's packages, and what a folder holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvo::bench {

struct PackageStats {
  std::uint64_t bytes = 0;  // unpacked
  std::size_t files = 0;
  std::uint64_t archive_bytes = 0;
};

// About `bytes` in `files` files "<top_folder>/moduleN/partN/fileN.txt|.bin", six in ten of them text that
// deflate shrinks about four times, the others bytes it cannot shrink. The seed fixes the content.
// Exits the program when the archive cannot be written.
PackageStats MakeBenchPackage(const std::filesystem::path& archive, const std::string& top_folder,
                              std::uint64_t bytes, std::size_t files, std::uint64_t seed);

// The regular files below the folder and their bytes (archive_bytes stays 0).
PackageStats CountFilesBelow(const std::filesystem::path& folder);

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> values);

}  // namespace orvo::bench
