#include "app/startup.h"

#include <cstdio>
#include <memory>
#include <random>

#include "app/controller_factory.h"
#include "app/windowed_run.h"
#include "flow/main_window.h"
#include "flow/working_folders.h"
#include "log/log.h"
#include "platform/copy_data.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/message_loop.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "strings/string_cache.h"
#include "system/installed_products.h"

namespace orvo::app {

namespace {

constexpr const char* kCaption = "Orvo Installer";
constexpr int kStringAnotherInstallRunning = 152;
constexpr int kStringCommonStillNeeded = 321;

void ShowMessage(int string_id, std::string_view app_name = {}) {
  // No window has let the user choose a language yet.
  strings::LoadStartStrings(platform::Current().profile.ui_language);
  std::string text = strings::Text(string_id);
  if (!app_name.empty()) text = platform::ReplaceAll(text, "[AppName]", app_name);
  platform::Current().message_boxes->MessageBox(text, kCaption, platform::kMbOk);
}

std::string RandomSuffix() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::mt19937 generator(device());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix += kAlphabet[pick(generator)];
  return suffix;
}

// The copy's folder is where an elevated program is started from: it must be ours alone.
bool CopyInto(const std::string& folder, const std::string& executable) {
  const std::uint32_t refused = platform::fs::CreatePrivateFolder(folder);
  if (refused != platform::error::kSuccess) {
    log::Error("The folder of the temporary copy is refused (error %u): %s", refused, folder.c_str());
    return false;
  }
  return platform::fs::CopyFile(executable, platform::JoinPath(folder, "OrvoInstaller.exe"), true) ==
         platform::error::kSuccess;
}

// A run that waits for a person at its window, on a machine with no display to show it on: said on standard
// error and in the run's log, and the run ends as failed rather than waiting for nobody.
int EndWithoutDisplay(const flow::RunOptions& options, const std::string& missing) {
  const std::string text = "No display to show the installer's window on (" + missing +
                           "): start it with /silent, or /accepteula to install without a window.";
  std::fprintf(stderr, "OrvoInstaller: %s\n", text.c_str());
  flow::WorkingFolders folders;
  if (flow::PrepareWorkingFolders(options, folders) && flow::OpenRunLog(options, folders)) {
    log::Error("%s", text.c_str());
    log::Close();
  }
  return flow::kExitFailed;
}

}  // namespace

bool CommonComponentStillNeeded() {
  platform::Registry& registry = platform::Reg();
  std::vector<platform::RegValue> products;
  if (registry.ListValues(platform::Hive::kLocalMachine, sys::kProductIndexKey, products) != platform::error::kSuccess) {
    return false;
  }
  for (const auto& product : products) {
    if (product.type != platform::RegType::kString) continue;
    const std::string& id = product.text;
    if (id.find("Orvo Common") != std::string::npos) continue;
    if (registry.ReadString(platform::Hive::kLocalMachine, sys::UninstallKeyPath(id), "DisplayName")) return true;
  }
  return false;
}

CopyOutcome StartTemporaryCopy() {
  const std::string executable = platform::OwnExecutablePath();
  if (executable.empty()) return CopyOutcome::kStarted;
  if (executable.find("OrvoUnInstaller") != std::string::npos) return CopyOutcome::kContinue;

  const std::string temp = platform::Drive().KnownFolderPath(platform::KnownFolder::kTemp);
  std::string folder = platform::JoinPath(temp, "OrvoUnInstaller");
  if (!CopyInto(folder, executable)) {
    folder = platform::JoinPath(temp, "OrvoUnInstaller_" + RandomSuffix());
    CopyInto(folder, executable);
  }
  platform::SpawnRequest request;
  request.application = platform::JoinPath(folder, "OrvoInstaller.exe");
  request.command_line = platform::OwnCommandLine();
  std::uint32_t error = 0;
  if (!platform::Current().launcher->Spawn(request, &error)) {
    std::printf("CreateProcess failed (%d).\n", static_cast<int>(error));
    std::fflush(stdout);
  }
  return CopyOutcome::kStarted;
}

int RunInstaller(flow::RunOptions& options) {
  if (options.uninstall) {
    if (options.product.empty()) return flow::kExitSuccess;
    if (options.product == "Orvo Common" && CommonComponentStillNeeded()) {
      ShowMessage(kStringCommonStillNeeded, "Orvo Start");
      return flow::kExitSuccess;
    }
  }
  if (options.daemon && !platform::WindowExists(options.hostWindow)) return flow::kExitSuccess;
  if ((options.uninstall || options.daemon) && StartTemporaryCopy() == CopyOutcome::kStarted) {
    return flow::kExitSuccess;
  }

  // Held until the process ends.
  static std::unique_ptr<platform::NamedMutex> single_instance;
  if (!options.silent && !options.uninstall && options.mutexCheck) {
    single_instance = std::make_unique<platform::NamedMutex>("OrvoInstaller_Mutex");
    if (single_instance->Error() != platform::error::kSuccess) {
      ShowMessage(kStringAnotherInstallRunning);
      return flow::kExitSuccess;
    }
  }

  platform::MessageLoop loop;
  // Silent and host-mode runs never open a window, so they need no display.
  std::string missing_display;
  if (!options.silent) {
    missing_display = platform::MissingDisplay();
    if (missing_display.empty()) return RunWithWindow(options, loop);
    if (!options.acceptEula) return EndWithoutDisplay(options, missing_display);
  }
  std::unique_ptr<flow::WindowController> controller = MakeMainController(options, loop, missing_display);
  return flow::RunMainWindow(loop, *controller);
}

}  // namespace orvo::app
