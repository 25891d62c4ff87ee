// A fresh system root for the deploy workers: zip packages made with minizip, encrypted package scripts,
// main files with a version resource, a zip install step as the plan builder makes it, and the worker's one
// result message.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "deploy/package_deploy.h"
#include "deploy/zip_fixtures.h"
#include "plan/plan_model.h"
#include "support/log_capture.h"
#include "support/test_root.h"

namespace orvo::test {

struct Posted {
  std::uintptr_t status = 0;
  std::intptr_t code = 0;
  bool operator==(const Posted&) const = default;
};

class PackageFixture : public ::testing::Test {
 protected:
  static constexpr const char* kSuite = R"(C:\Program Files (x86)\Orvo\Suite)";
  static constexpr const char* kOrvo = R"(C:\Program Files (x86)\Orvo)";
  static constexpr const char* kTestKey = R"(SOFTWARE\Orvo\Test)";

  void SetUp() override;
  void TearDown() override;

  // The package at "C:\Packages\<file>".
  std::string WritePackage(const std::string& file, const std::vector<ZipEntry>& entries) const;
  // A zip install step: "uninstallid" and "displayname" as given, a main item with registration.
  static plan::PlanStep ZipStep(const std::string& package, const std::string& uninstall_id,
                                const std::string& display_name);
  // Runs the deploy worker for the step in the suite's folder; its one result.
  Posted Deploy(const plan::PlanStep& step, deploy::DeployOptions options = {});

  // An encrypted "orvopack.bin" whose "registry" section writes (install) or removes (uninstall) the value
  // name = data under HKLM kTestKey.
  static std::string RegistryScript(const std::string& name, const std::string& data);
  // A main file with the file version.
  static std::string MainFile(std::uint16_t major, std::uint16_t minor);

  std::optional<std::string> TestValue(const std::string& name) const;
  std::optional<std::string> EntryValue(const std::string& uninstall_id, const std::string& name) const;
  std::filesystem::path Linux(const std::string& windows_path) const { return root_.Linux(windows_path); }
  bool LogHas(const std::string& debug_line) const { return log_.Contains(log::Level::kDebug, debug_line); }
  // The Debug lines of the run, in order.
  std::vector<std::string> DebugLines() const;

  TestRoot root_;
  log::ScopedCapture log_;
};

}  // namespace orvo::test
