// The self-update: the check's answers (WM_SELFUPDATE_CHECKED, _FAILED, _NOT_NEEDED), the package's
// download (WM_SELFUPDATE_DOWNLOADED, _DOWNLOAD_FAILED), its unpacking and the handover to the new
// installer.
#include <algorithm>

#include "deploy/seven_zip.h"
#include "deploy/zip_extract.h"
#include "flow/component_download.h"
#include "flow/failure_texts.h"
#include "flow/main_controller.h"
#include "log/log.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/system_drive.h"
#include "platform/text.h"
#include "strings/string_cache.h"
#include "system/file_helpers.h"

namespace orvo::flow {

namespace {

constexpr const char* kInstallerFile = "OrvoInstaller.exe";
constexpr const char* kPackageFile = "OrvoInstaller.zip";
// The new installer's run: no second check, the default installer id (last on the line, so it wins) and
// no single-instance check, since this process still holds the mutex while the new one starts.
constexpr const char* kHandoverArguments = " /noselfupdate /installid uqe9137 /nomutexcheck";

constexpr FailureTexts kDownloadFailure{"Download self Failed.\r\n", 375,
                                        "Handling Download self update Failed - User try again.\r\n",
                                        "Handling Download self Failed - User skip.\r\n"};
constexpr FailureTexts kCheckFailure{"Checking self update Failed.\r\n", 377,
                                     "Handling Checking self update Failed - User try again.\r\n",
                                     "Handling Checking self update Failed - User skip.\r\n"};

// The name's last component is the installer itself (the zip reader's filter matches any name ending so).
bool NamesInstaller(std::string_view name) {
  const std::size_t slash = name.find_last_of('\\');
  return platform::EqualsNoCase(slash == std::string_view::npos ? name : name.substr(slash + 1), kInstallerFile);
}

std::string InstalledCopyFolder() {
  return platform::JoinPath(platform::Drive().KnownFolderPath(platform::KnownFolder::kProgramFiles),
                            "Orvo\\OrvoInstaller");
}

// The installed copy is replaced whole or not at all: the new file is written beside it and renamed over
// it, so a failed copy never leaves half an executable where the suite's programs start it.
void ReplaceInstalledCopy(const std::string& source) {
  const std::string folder = InstalledCopyFolder();
  const std::string target = platform::JoinPath(folder, kInstallerFile);
  const std::string part = target + ".part";
  std::uint32_t error = sys::N_CreateFolder(folder) ? 0 : platform::error::kPathNotFound;
  if (error == 0) error = platform::fs::CopyFile(source, part, true);
  if (error == 0) error = platform::fs::MoveFile(part, target, true);
  if (error != 0) {
    (void)platform::fs::DeleteFile(part);  // clean-up after the failure below, which is the one reported
    log::Error("The new installer was not copied to %s (error %u); the copy there is unchanged.", target.c_str(),
               error);
  }
}

}  // namespace

bool CMainDlg::SelfUpdateWanted() const {
  return options_.selfUpdate && !run_.localConfigFound && !traits_.managedDeployment;
}

void CMainDlg::StartSelfUpdateCheck(bool switch_pages) {
  if (traits_.managedDeployment) return;
  selfUpdate_ = SelfUpdateStage::kChecking;
  if (switch_pages) {
    ShowSelfUpdatePage();
    run_.configRetryCount = 0;
  }
  services_.selfUpdate->StartCheck(window_->Loop(), handle_, switch_pages);
}

// The progress page in its update modes: checking (373, status 376) or downloading (374, status 147 naming
// the installer).
void CMainDlg::ShowSelfUpdatePage() {
  page_ = page::kProgress;
  phase_ = phase::kWorking;
  if (view_.Page() != page::kProgress) view_.ShowPage(page_, false);
  view_.SetSelfUpdateMode(true);
  view_.SetText(control::kTitle, strings::Text(345));
  if (selfUpdate_ == SelfUpdateStage::kDownloading) {
    view_.SetMessageLink(strings::Text(374));
    view_.SetText(control::kStatusLine, strings::ProductNamed(147, kCaption));
  } else {
    view_.SetMessageLink(strings::Text(373));
    view_.SetText(control::kStatusLine, strings::Text(376));
  }
  view_.Repaint();
}

void CMainDlg::OnSelfUpdateNotNeeded() {
  log::Debug("Checking self update Succ.\r\n");
  EndSelfUpdateCheck();
}

// The run goes on with this installer: the welcome page, and an Install Now that waited for the check.
void CMainDlg::EndSelfUpdateCheck() {
  const bool checking = selfUpdate_ == SelfUpdateStage::kChecking;
  if (traits_.installationSettingsOffered && checking) {
    view_.Enable(control::kInstallationSettings, false);
    FetchConfiguration(true);
  }
  if (!checking) return;  // an answer nobody waits for changes nothing
  selfUpdate_ = SelfUpdateStage::kNone;
  // The update texts and header go; the progress page shows its own when the install starts.
  view_.SetSelfUpdateMode(false);
  view_.SetText(control::kTitle, "");
  view_.SetMessageLink("");
  view_.SetText(control::kStatusLine, "");
  ShowStartPage();
  if (options_.uninstall) {
    view_.Enable(control::kInstallNow, true);
    view_.Focus(control::kInstallNow);
  } else {
    view_.SetCheck(control::kLicenceBox, false);
    view_.Enable(control::kInstallNow, false);
    view_.Focus(control::kLicenceBox);
  }
  if (installNowHeld_) {
    installNowHeld_ = false;
    window_->Loop().Post(handle_, platform::kWmCommand, control::kInstallNow);
  }
}

void CMainDlg::OnSelfUpdateChecked() {
  std::optional<UpdateOffer> offer = services_.selfUpdate->TakeOffer();
  if (!offer || selfUpdate_ != SelfUpdateStage::kChecking) return;
  const std::string cached = platform::JoinPath(run_.workFolder, "temp\\OrvoInstaller\\OrvoInstaller.exe");
  if (platform::fs::IsFile(cached) && sys::FileVersionText(cached) == offer->version) {
    log::Info("Update Check Done, the latest version file has been downloaded, run it");
    SetProgress(100);
    if (RunNewInstaller(cached)) return;
    // A copy that does not start is no good: the package is fetched afresh.
  }
  updateOffer_ = std::move(*offer);
  run_.configRetryCount = 0;
  selfUpdate_ = SelfUpdateStage::kDownloading;
  ShowSelfUpdatePage();
  SetProgress(0);
  StartSelfUpdateDownload();
}

void CMainDlg::StartSelfUpdateDownload() {
  const std::string target = platform::JoinPath(run_.workFolder, kPackageFile);
  std::uint32_t error = 0;
  net::SharedFile file(platform::fs::File::Open(target, platform::fs::File::Mode::kCreateAlways, &error));
  if (!file.Valid()) {
    log::Error("The update package cannot be created (error %u): %s", error, target.c_str());
    window_->Loop().Post(handle_, msg::kSelfUpdateDownloadFailed, 0);
    return;
  }
  StartDownload(*requests_, {.url = updateOffer_.url,
                             .jobType = net::kJobUpdatePackage,
                             .target = target,
                             .file = file,
                             .successMessage = msg::kSelfUpdateDownloaded,
                             .failureMessage = msg::kSelfUpdateDownloadFailed});
}

void CMainDlg::OnSelfUpdateDownloaded() {
  if (selfUpdate_ != SelfUpdateStage::kDownloading) return;
  log::Debug("Download self Succ.\r\n");
  const std::string package = platform::JoinPath(run_.workFolder, kPackageFile);
  if (!updateOffer_.md5.empty()) {
    const std::optional<std::string> md5 = Md5Of(package);
    if (md5 != updateOffer_.md5) {
      log::Error("The update package does not match its MD5: %s, expected %s", md5.value_or("").c_str(),
                 updateOffer_.md5.c_str());
      sys::DeletePath(package);
      AskAfterSelfUpdateFailure(kDownloadFailure, 0);
      return;
    }
  }
  const std::optional<std::string> installer = UnpackUpdatePackage(package);
  SetProgress(100);
  if (!installer) {
    log::Error("The update package holds no %s: %s", kInstallerFile, package.c_str());
  } else if (RunNewInstaller(*installer)) {
    return;
  }
  // Nothing to hand over to: the same choice as a failed download, never a page that waits for ever.
  AskAfterSelfUpdateFailure(kDownloadFailure, 0);
}

// The new installer unpacked into workFolder\temp: the zip reader first, the seven-zip reader when it
// fails. The path of the unpacked executable, or nothing.
std::optional<std::string> CMainDlg::UnpackUpdatePackage(const std::string& package) {
  const std::string folder = platform::JoinPath(run_.workFolder, "temp");
  sys::N_CreateFolder(folder);
  std::vector<std::string> names;
  const std::int32_t code = deploy::ExtractZip(package, folder, &names, kInstallerFile);
  std::erase_if(names, [](const std::string& name) { return !NamesInstaller(name); });
  std::string file;
  if (code != 0 || names.empty()) {
    log::Info("unzip Failed, ErrorCode=%d, File:%s", code, package.c_str());
    log::Info("Try 7zip");
    std::vector<std::string> tops;
    if (deploy::SevenZipExtract(package, folder, tops, false) == 0 && !tops.empty()) {
      file = platform::JoinPath(tops.front(), kInstallerFile);
    }
  } else {
    file = names.back();
  }
  if (file.empty()) return std::nullopt;
  const std::string path = platform::JoinPath(folder, file);
  if (!platform::fs::IsFile(path)) return std::nullopt;
  return path;
}

bool CMainDlg::RunNewInstaller(const std::string& path) {
  ReplaceInstalledCopy(path);
  platform::SpawnRequest request;
  request.application = path;
  request.command_line = platform::OwnCommandLine() + kHandoverArguments;
  std::uint32_t error = 0;
  if (!platform::Current().launcher->Spawn(request, &error)) {
    log::Info("CreateProcess (%s) failed (%d).\n", path.c_str(), static_cast<int>(error));
    return false;
  }
  log::Info("The new installer runs on: %s", request.command_line.c_str());
  selfUpdate_ = SelfUpdateStage::kHandedOver;
  EndRun(kExitSuccess);
  return true;
}

void CMainDlg::OnSelfUpdateDownloadFailed(std::uintptr_t status) {
  if (selfUpdate_ != SelfUpdateStage::kDownloading) return;
  AskAfterSelfUpdateFailure(kDownloadFailure, status);
}

void CMainDlg::OnSelfUpdateFailed(std::uintptr_t status) {
  if (selfUpdate_ != SelfUpdateStage::kChecking) return;
  if (options_.acceptEula) {
    // A run that installs without waiting for its user does not stop at an unreachable update service.
    log::Debug("%s", kCheckFailure.first);
    log::Info("The update check failed (status %u); the run goes on with this installer.",
              static_cast<unsigned>(status));
    EndSelfUpdateCheck();
    return;
  }
  AskAfterSelfUpdateFailure(kCheckFailure, status);
}

// Retry checks or downloads again (the check without switching pages); Cancel ends the run.
void CMainDlg::AskAfterSelfUpdateFailure(const FailureTexts& texts, std::uintptr_t status) {
  log::Debug("%s", texts.first);
  SetProgress(0);
  const bool retry_offered = status < 400 && run_.configRetryCount < retry_->numbers.load();
  if (ShowRetryDialog(strings::Text(texts.message), kCaption, retry_offered, false) != kAnswerRetry) {
    log::Debug("%s", texts.skip);
    EndRun(kExitFailed);
    return;
  }
  ++run_.configRetryCount;
  log::Debug("%s", texts.try_again);
  if (&texts == &kCheckFailure) {
    StartSelfUpdateCheck(false);
  } else {
    StartSelfUpdateDownload();
  }
}

}  // namespace orvo::flow
