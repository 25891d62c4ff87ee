// A fresh system root in the temporary folder with the platform services installed, for a benchmark.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/platform.h"

namespace orvo::bench {

class BenchRoot {
 public:
  BenchRoot() {
    path_ = std::filesystem::temp_directory_path() / ("orvo-bench-" + std::to_string(std::random_device()()));
    if (!std::filesystem::create_directory(path_)) std::abort();
    std::string problem;
    std::unique_ptr<orvo::platform::Platform> platform = orvo::platform::CreatePlatform(path_, &problem);
    if (!platform) std::abort();
    scoped_ = std::make_unique<orvo::platform::ScopedPlatform>(std::move(platform));
  }
  ~BenchRoot() {
    scoped_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BenchRoot(const BenchRoot&) = delete;
  BenchRoot& operator=(const BenchRoot&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::unique_ptr<orvo::platform::ScopedPlatform> scoped_;
};

}  // namespace orvo::bench
