#include "telemetry/snapshot_lines.h"

#include "log/log.h"
#include "platform/platform.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "system/file_helpers.h"

namespace orvo::telemetry {

namespace {

using platform::Format;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr const char* kProcessListStart =
    "====================================================Process List"
    "====================================================";
constexpr const char* kProcessListEnd =
    "====================================================Process List End"
    "================================================\n";

int Int(std::uint64_t value) { return static_cast<int>(value); }

std::optional<ExecutableFacts> ReadExecutableFacts() {
  const std::string path = platform::OwnExecutablePath();
  if (path.empty() || !sys::FileExists(path)) return std::nullopt;
  ExecutableFacts facts;
  facts.path = path;
  facts.version = sys::FileVersionText(path);
  facts.iniVersion = sys::FileVersionText(platform::JoinPath(sys::SplitFolderAndName(path).folder,
                                                             "OrvoInstaller.ini"));
  return facts;
}

void AppendProcessList(const MachineFacts& facts, std::vector<std::string>& lines) {
  // The installer itself is always running: an empty list means the list could not be read.
  if (!facts.processes || facts.processes->empty()) {
    lines.emplace_back("CreateToolhelp32Snapshot Failed\n");
    return;
  }
  lines.emplace_back(kProcessListStart);
  for (const platform::ProcessEntry& process : *facts.processes) {
    lines.push_back(Format("Thread-Name:%s  Thread-ID:%d  Thread-Count:%d Parent-ID:%d", process.image_name.c_str(),
                           Int(process.id), Int(process.threads), Int(process.parent_id)));
  }
  lines.emplace_back(kProcessListEnd);
}

}  // namespace

bool IsWindowsUpdateRunning() { return platform::Current().profile.windows_update_busy; }

MachineFacts ReadMachineFacts() {
  MachineFacts facts;
  facts.profile = platform::Current().profile;
  facts.totalMemory = platform::ReadMemoryInfo().total_physical;
  facts.cpuBrand = platform::ReadCpuInfo().brand;
  facts.executable = ReadExecutableFacts();
  facts.windowsUpdateRunning = IsWindowsUpdateRunning();
  facts.processes = platform::SnapshotProcesses();
  return facts;
}

std::string GraphicsAdapterText(const std::vector<platform::GraphicsAdapter>& adapters) {
  std::string text = Format("adapter num:%d\n", Int(adapters.size()));
  if (adapters.empty()) return text;
  const platform::GraphicsAdapter& first = adapters.front();
  text += Format("Description:%s\n", first.description.c_str());
  text += Format("Device ID:%d\n", Int(first.device_id));
  text += Format("Memory:%d M\n", Int(first.shared_system_memory / kMiB));
  return text + "\n\n";
}

std::vector<std::string> SnapshotLines(const MachineFacts& facts) {
  const platform::SystemProfile& profile = facts.profile;
  std::vector<std::string> lines;
  lines.push_back(Format("OS Version:%d.%d BuildNumber:%d 64bitOS:%d", Int(profile.version.major),
                         Int(profile.version.minor), Int(profile.version.build), profile.windows64 ? 1 : 0));
  lines.push_back(Format("Memory Size:%d %s", Int(facts.totalMemory / kMiB), "M"));
  lines.push_back(Format("Current User: %s", profile.user_name.c_str()));
  if (profile.dns_domain) lines.push_back(Format("Current Domin: %s", profile.dns_domain->c_str()));
  if (facts.executable) {
    lines.push_back(Format("Installer version:%s, filePath:%s", facts.executable->version.c_str(),
                           facts.executable->path.c_str()));
    lines.push_back(Format("ini file version:%s", facts.executable->iniVersion.c_str()));
  }
  lines.emplace_back("bool isRunning = IsWindowsUpdateRunning();");
  lines.push_back(Format("IsWindowsUpdateRunning:%d", facts.windowsUpdateRunning ? 1 : 0));
  if (!facts.cpuBrand.empty()) lines.push_back(Format("OS CPU Info:%s", facts.cpuBrand.c_str()));
  lines.push_back("OS GPU Info:" + GraphicsAdapterText(profile.graphics_adapters));
  AppendProcessList(facts, lines);
  return lines;
}

void WriteEnvironmentSnapshot() {
  for (const std::string& line : SnapshotLines(ReadMachineFacts())) log::Debug("%s", line.c_str());
}

}  // namespace orvo::telemetry
