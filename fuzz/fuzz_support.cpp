#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/win_types.h"

namespace orvo::fuzz {
namespace {

namespace stdfs = std::filesystem;

// Hostile input must never start a program, whatever path a parser takes.
class NoProcesses final : public platform::ProcessLauncher {
 public:
  std::unique_ptr<platform::Process> Spawn(const platform::SpawnRequest&, std::uint32_t* error) override {
    if (error != nullptr) *error = platform::error::kAccessDenied;
    return nullptr;
  }
};

class TemporaryRoot {
 public:
  TemporaryRoot() {
    std::random_device device;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const stdfs::path candidate = stdfs::temp_directory_path() / ("orvo-fuzz-" + std::to_string(device()));
      std::error_code error;
      if (stdfs::create_directory(candidate, error)) path_ = candidate;
    }
    if (path_.empty()) Fail("cannot create a temporary folder");
    std::string problem;
    auto services = platform::CreatePlatform(path_, &problem);
    if (!services) Fail("cannot create the platform: " + problem);
    services->launcher = std::make_unique<NoProcesses>();
    platform::Install(std::move(services));
  }
  ~TemporaryRoot() {
    std::error_code error;
    stdfs::remove_all(path_, error);
  }
  TemporaryRoot(const TemporaryRoot&) = delete;
  TemporaryRoot& operator=(const TemporaryRoot&) = delete;

 private:
  [[noreturn]] static void Fail(const std::string& problem) {
    std::fprintf(stderr, "fuzz target set-up: %s\n", problem.c_str());
    std::abort();
  }

  stdfs::path path_;
};

plan::BuildInputs FixedInputs() {
  plan::BuildInputs inputs;
  inputs.hostMode = true;
  inputs.localConfigFolder = "C:\\Installer\\OrvoInstaller";
  inputs.workFolder = "C:\\Users\\Public\\Temp\\OrvoWork";
  inputs.msiLogPath = "C:\\Users\\Public\\Temp\\OrvoWork\\msi.log";
  return inputs;
}

plan::RuntimeChecks InputDrivenChecks() {
  plan::RuntimeChecks checks;
  checks.registryVersion = [](std::string_view key, std::string_view, bool) { return key.size() % 2 == 0; };
  checks.fileVersion = [](bool, std::string_view file, std::string_view) { return file.size() % 2 == 0; };
  checks.releaseNumber = [](std::string_view key, std::string_view) { return key.size() % 2 == 0; };
  return checks;
}

plan::InstalledProductIndex FixedProducts() {
  plan::InstalledProductIndex products;
  products.list = [] { return std::vector<std::string>{"Orvo Common", "Orvo Photo", "Orvo Video"}; };
  products.findByLocation = [](std::string_view folder) {
    return folder.find("Photo") != std::string_view::npos ? std::string("Orvo Photo") : std::string();
  };
  return products;
}

}  // namespace

void UseTemporaryPlatform() { static TemporaryRoot root; }

FuzzBuilder::FuzzBuilder()
    : inputs_(FixedInputs()), builder_(inputs_, selection_, suite_, InputDrivenChecks(), FixedProducts()) {
  suite_.installFolder = "C:\\Program Files (x86)\\Orvo";
}

}  // namespace orvo::fuzz
