#include "deploy/package_fixture.h"

#include "platform/platform.h"
#include "platform/registry.h"
#include "script/cipher.h"
#include "support/pe_builder.h"
#include "system/error_list.h"

namespace orvo::test {

void PackageFixture::SetUp() { sys::TakeSharedErrors(); }

void PackageFixture::TearDown() { sys::TakeSharedErrors(); }

std::string PackageFixture::WritePackage(const std::string& file, const std::vector<ZipEntry>& entries) const {
  const std::string path = "C:\\Packages\\" + file;
  WriteZip(root_.Linux(path), entries);
  return path;
}

plan::PlanStep PackageFixture::ZipStep(const std::string& package, const std::string& uninstall_id,
                                       const std::string& display_name) {
  plan::PlanStep step(plan::StepType::PackageInstall);
  plan::InstallData& data = step.install_data;
  data.InstallType = plan::InstallKind::ZipPackage;
  data.UpdateType = "setup";
  data.FilePath = package;
  data.uninstallId = uninstall_id;
  data.DisplayName = display_name;
  data.TopLevel = true;
  data.RegisterUninstall = true;
  return step;
}

Posted PackageFixture::Deploy(const plan::PlanStep& step, deploy::DeployOptions options) {
  std::vector<Posted> posts;
  if (options.installId.empty()) options.installId = "uqe9137";
  const deploy::PackageDeployInputs inputs{step, kSuite, options};
  EXPECT_EQ(deploy::UnzipThreadProc(inputs, [&](std::uintptr_t s, std::intptr_t c) { posts.push_back({s, c}); }), 0);
  EXPECT_EQ(posts.size(), 1u) << "exactly one result message";
  return posts.empty() ? Posted{99, 99} : posts[0];
}

std::string PackageFixture::RegistryScript(const std::string& name, const std::string& data) {
  const nlohmann::json script = {
      {"registry", {{{"path", std::string("HKLM\\") + kTestKey}, {"name", name}, {"data", data}}}}};
  return script::AesCipher::ForPackageScripts().Encrypt(script.dump());
}

std::string PackageFixture::MainFile(std::uint16_t major, std::uint16_t minor) {
  PeImageOptions options;
  options.version->file_version = {major, minor, 0, 0};
  return BuildPeImage(options).bytes;
}

std::optional<std::string> PackageFixture::TestValue(const std::string& name) const {
  return platform::Reg().ReadString(platform::Hive::kLocalMachine, kTestKey, name);
}

std::optional<std::string> PackageFixture::EntryValue(const std::string& uninstall_id, const std::string& name) const {
  return platform::Reg().ReadString(platform::Hive::kLocalMachine,
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + uninstall_id, name);
}

std::vector<std::string> PackageFixture::DebugLines() const {
  std::vector<std::string> lines;
  for (const auto& entry : log_.Entries()) {
    if (entry.level == log::Level::kDebug) lines.push_back(entry.message);
  }
  return lines;
}

}  // namespace orvo::test
