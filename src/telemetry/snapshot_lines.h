// The environment snapshot's log lines: what support needs to know about the machine when it reads a
// problem report. The facts are gathered once (system profile, CPU, memory, own executable, process list)
// and turned into the lines separately, so that the wording can be checked against fixed facts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/system_profile.h"

namespace orvo::telemetry {

struct ExecutableFacts {
  std::string path;            // the running executable (Windows form)
  std::string version;         // its file version "a.b.c.d"; empty when it has none
  std::string iniVersion;      // the same of "OrvoInstaller.ini" beside it (normally empty)
};

struct MachineFacts {
  platform::SystemProfile profile;
  std::uint64_t totalMemory = 0;  // bytes of physical memory
  std::string cpuBrand;           // empty when the processor gives none
  std::optional<ExecutableFacts> executable;  // absent when the executable's path cannot be found
  bool windowsUpdateRunning = false;
  // Absent when no process snapshot can be taken.
  std::optional<std::vector<platform::ProcessEntry>> processes;
};

// True when the Windows Update installer agent reports that it is busy (the system profile says so here).
bool IsWindowsUpdateRunning();

// The facts of this machine and process.
MachineFacts ReadMachineFacts();
// "adapter num:%d\n", then for the first adapter its description, device id and shared memory, and "\n\n".
std::string GraphicsAdapterText(const std::vector<platform::GraphicsAdapter>& adapters);
// The Debug lines of WriteEnvironmentSnapshot, in order.
std::vector<std::string> SnapshotLines(const MachineFacts& facts);
// Writes the lines of this machine to the log.
void WriteEnvironmentSnapshot();

}  // namespace orvo::telemetry
