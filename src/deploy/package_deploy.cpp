#include "deploy/package_deploy.h"

#include <optional>
#include <vector>

#include "deploy/package_commands.h"
#include "deploy/package_layout.h"
#include "deploy/package_scripts.h"
#include "deploy/package_shortcuts.h"
#include "deploy/seven_zip.h"
#include "deploy/uninstall_registration.h"
#include "deploy/zip_extract.h"
#include "log/log.h"
#include "platform/file_system.h"
#include "platform/system_drive.h"
#include "script/package_script.h"
#include "system/error_list.h"
#include "system/file_helpers.h"
#include "system/folders.h"
#include "system/installed_products.h"

namespace orvo::deploy {

namespace {

namespace fs = platform::fs;

bool IsInstallerItem(std::string_view uninstall_id) {
  return uninstall_id == "0" || uninstall_id == "OrvoInstaller";
}

bool IsEmptyFolder(const std::string& path) {
  std::vector<fs::FileInfo> entries;
  return fs::ListFolder(path, entries) == platform::error::kSuccess && entries.empty();
}

// One run of the worker: the step's values and what the steps decide on the way.
class PackageDeploy {
 public:
  PackageDeploy(const PackageDeployInputs& inputs, const PostResult& post)
      : inputs_(inputs), data_(inputs.step.install_data), post_(post),
        installerItem_(IsInstallerItem(data_.uninstallId)) {}

  void Run() {
    log::Debug("UnzipThreadProc Enter");
    if (!sys::FileExists(data_.FilePath)) {
      log::Debug("zip file not found %s", data_.FilePath.c_str());
      return Finish(0, -1);
    }
    RunPreexecFile();
    commonBase_ = sys::ExpandFolderMacro(data_.InstallFolder);
    multiActions_ = !data_.TopLevel || data_.SharedUninstallId || sys::IsMultiFolderProduct(data_.uninstallId);
    log::Debug("is multi actions %d", multiActions_ ? 1 : 0);
    ListTopLevel();
    multiFolder_ = IsMultiFolder(topList_);
    log::Debug("is multi folders in zip: %d", multiFolder_ ? 1 : 0);
    if (!ChooseLocation()) return Finish(0, -1);
    if (NotNewer()) return Finish(0, 0);
    RemoveOldVersion();
    if (!OldFoldersGone() && installerItem_) return Finish(0, 0);
    if (!Unpack()) return;
    InstallNew();
    Finish(resultStatus_, 0);
  }

 private:
  void Finish(std::uintptr_t status, std::intptr_t code) {
    post_(status, code);
    log::Debug("UnzipThreadProc Leave");
  }

  // The suite's folder, quoted, and the item's parameter.
  std::string PreexecArguments() const {
    std::string arguments = "\"" + platform::WithoutTrailingBackslash(inputs_.install_folder) + "\"";
    if (!data_.CommandLineParameter.empty()) arguments += " " + data_.CommandLineParameter;
    return arguments;
  }

  void RunPreexecFile() const {
    if (data_.preexecfile.empty()) return;
    const std::string arguments = PreexecArguments();
    const std::string scratch = sys::RunScratchFolder(inputs_.options.installId);
    sys::N_CreateFolder(scratch);
    std::vector<std::string> unpacked;
    ExtractZip(data_.FilePath, scratch, &unpacked, data_.preexecfile);
    const int code = unpacked.empty() ? -1 : RunProgram(platform::JoinPath(scratch, unpacked.back()), arguments);
    DeleteFolder(scratch);  // guarded: the installer id comes from the command line
    log::Debug("run preexecfile %s %s, ret: %d", data_.preexecfile.c_str(), arguments.c_str(), code);
  }

  void ListTopLevel() {
    const std::int32_t code = ExtractZip(data_.FilePath, {}, &topList_);
    if (code == 0 && !topList_.empty()) return;
    minizipUsable_ = false;
    const std::optional<fs::FileInfo> info = fs::Stat(data_.FilePath);
    log::Debug("unzip Failed when get top level folders, ErrorCode=%d, File:%s, Size:%lld", code,
               data_.FilePath.c_str(), info ? static_cast<long long>(info->size) : 0LL);
    log::Debug("Try 7zip to get top level folders");
    topList_.clear();
    SevenZipExtract(data_.FilePath, {}, topList_, true);
    if (topList_.empty()) {
      sys::AddSharedErrorOnce(kUnzipFailedTag);
      log::Error("Try 7zip to get top level folders, Failed");
    }
  }

  std::string RegisteredLocation() const {
    const std::string registered = sys::GetInstallLocation(data_.uninstallId);
    if (registered.empty() || !sys::FolderExists(registered) || !sys::IsFolderWritable(registered)) return {};
    if (!IsPlainAbsolutePath(registered)) {
      log::Error("registered install location passed over, it is no plain folder path: %s", registered.c_str());
      return {};
    }
    return registered;
  }

  bool ChooseLocation() {
    location_ = installerItem_ ? sys::InstallerProgramFolder() : inputs_.install_folder;
    log::Debug("custom install folder %s", location_.c_str());
    if (!installerItem_) {
      if (std::string registered = RegisteredLocation(); !registered.empty()) {
        location_ = std::move(registered);
        log::Debug("already installed location: %s", location_.c_str());
      } else {
        const std::string& name = multiActions_ ? data_.uninstallId : data_.DisplayName;
        location_ = NewInstallLocation(location_, commonBase_, data_.InstallFolder, name);
        if (location_.empty()) {
          log::Error("install folder refused, it leaves the suite's folder: %s", data_.InstallFolder.c_str());
          return false;
        }
        log::Debug("new install location: %s", location_.c_str());
      }
    }
    target_ = ChooseUnzipTarget(location_, topList_, multiFolder_, multiActions_);
    log::Debug("unzip to folder %s", target_.folder.c_str());
    if (!target_.top_name.empty() && !IsSingleName(target_.top_name)) {
      log::Error("install location refused, it names no folder: %s", location_.c_str());
      return false;
    }
    return true;
  }

  std::string ChangedTopName() const { return multiFolder_ ? std::string() : target_.top_name; }

  // The version of the package's own main file, unpacked into its scratch folder for the moment.
  std::string PackageMainFileVersion() const {
    const std::string scratch = sys::VersionScratchFolder(inputs_.options.installId);
    sys::N_CreateFolder(scratch);
    std::vector<std::string> unpacked;
    ExtractZip(data_.FilePath, scratch, &unpacked, data_.checkVersionFile);
    const std::string version =
        unpacked.empty() ? std::string() : sys::FileVersionText(platform::JoinPath(scratch, unpacked.back()));
    DeleteFolder(scratch);  // guarded: the installer id comes from the command line
    return version;
  }

  // The installed version is newer, or the same with every file of the package in place.
  bool NotNewer() {
    if (!minizipUsable_ || !data_.CheckVersion || data_.checkVersionFile.empty()) return false;
    std::vector<std::string> entries;
    ExtractZip(data_.FilePath, {}, &entries, kAllEntries, ChangedTopName());
    bool complete = true;
    std::vector<std::string> found;
    for (const std::string& name : entries) {
      const std::string path = platform::JoinPath(target_.folder, name);
      if (!sys::FolderExists(path) && !sys::FileExists(path)) {
        log::Debug("not all file exist: %s", path.c_str());
        complete = false;
        break;
      }
      sys::FindFiles(path, data_.checkVersionFile, kSearchDepth, found, true, false);
    }
    if (found.empty()) return false;
    oldVersion_ = sys::FileVersionText(sys::NewestFile(found));
    const std::string new_version = PackageMainFileVersion();
    log::Debug("check version old: %s, new: %s", oldVersion_.c_str(), new_version.c_str());
    if (oldVersion_.empty() || new_version.empty()) return false;
    const int order = sys::CompareVersions(new_version, oldVersion_);
    if (order > 0 || (order == 0 && !complete)) return false;
    log::Debug("Current version %s, new version %s", oldVersion_.c_str(), new_version.c_str());
    return true;
  }

  std::string TopLevelPath(const std::string& name) const { return platform::JoinPath(target_.folder, name); }

  // The suite's own folder (or the common one) is no old product folder: deleting it, or running the
  // scripts found below it, would take every other product with it.
  bool HoldsTheSuite(const std::string& path) const {
    return IsAtOrAbove(path, inputs_.install_folder) || (!commonBase_.empty() && IsAtOrAbove(path, commonBase_));
  }

  void RemoveOldVersion() {
    PackageScripts old;
    for (const std::string& name : target_.top_list) {
      const std::string path = TopLevelPath(name);
      if (fs::Exists(path) && !HoldsTheSuite(path)) FindPackageScripts(path, old);
    }
    RunOldScripts(old, data_.uninstallId, oldVersion_);
    for (const std::string& name : target_.top_list) {
      const std::string path = TopLevelPath(name);
      log::Debug("delete old folder: %s", path.c_str());
      if (HoldsTheSuite(path)) {
        log::Error("old folder kept, it holds the suite's folder: %s", path.c_str());
        continue;
      }
      DeleteFolder(path);
    }
  }

  // False when an old folder or file is still there; the package then goes to a fresh folder (or, for the
  // installer itself, nowhere).
  bool OldFoldersGone() {
    for (const std::string& name : target_.top_list) {
      const std::string path = TopLevelPath(name);
      if (sys::FolderExists(path) && IsEmptyFolder(path)) {
        log::Debug("delete old folder: %s  success", path.c_str());
        continue;
      }
      if (!fs::Exists(path)) continue;
      log::Debug("cannot delete old folder: %s", path.c_str());
      log::Debug("can not delete old files");
      if (installerItem_) {
        log::Debug("can not delete old OrvoInstaller folder");
        return false;
      }
      MoveAside(target_, multiFolder_, sys::RandomNameSuffix());
      log::Debug("new install folder: %s", target_.folder.c_str());
      return false;
    }
    return true;
  }

  bool Unpack() {
    if (!sys::N_CreateFolder(target_.folder)) {
      log::Debug("create folder failed: %s", target_.folder.c_str());
      sys::AddSharedErrorOnce(kCreateFolderFailedTag);
      Finish(0, -1);
      return false;
    }
    log::Debug("create folder : %s  success", target_.folder.c_str());
    log::Debug("start unzip file %s", data_.FilePath.c_str());
    const std::int32_t code = ExtractZip(data_.FilePath, target_.folder, nullptr, {}, ChangedTopName());
    if (code == 0) {
      log::Debug("unzip to install folder %s", target_.folder.c_str());
      return true;
    }
    log::Debug("minizip unzip Failed, ErrorCode=%d", code);
    log::Debug("retry 7zip");
    const std::int32_t seven_zip = SevenZipExtract(data_.FilePath, target_.folder, target_.top_list, false);
    if (seven_zip == 0) return true;
    sys::AddSharedErrorOnce(kUnzipFailedTag);
    log::Debug("7zip unzip Failed, ErrorCode=%ld", static_cast<long>(seven_zip));
    Finish(0, seven_zip);
    return false;
  }

  void InstallNew() {
    PackageScripts scripts;
    std::vector<std::string> main_files;
    for (const std::string& name : target_.top_list) {
      const std::string path = TopLevelPath(name);
      FindPackageScripts(path, scripts);
      if (!data_.checkVersionFile.empty()) {
        sys::FindFiles(path, data_.checkVersionFile, kSearchDepth, main_files, true, false);
      }
    }
    if (scripts.package.empty()) {
      log::Debug("cannot find orvopack.bin");
      if (scripts.batch.empty()) log::Debug("cannot find orvopack.bat or orvopack.pak");
    }
    const DeployOptions& options = inputs_.options;
    resultStatus_ = RunNewBatchScripts(scripts.batch, data_, options.useExtension);
    for (const std::string& script : scripts.package) script::RunPackageScript(script, false, options.useExtension);
    const std::string main_file = main_files.empty() ? data_.checkVersionFile : main_files.front();
    if (!installerItem_) {
      AddUninstallThreadProc(inputs_.step, location_, main_file, multiActions_, options.running_executable);
    }
    CreateShortcuts(data_, ShortcutsToMake(data_, target_.folder, target_.top_list, options),
                    InternetShortcutsToMake(data_, target_.folder, target_.top_list), options.text);
  }

  const PackageDeployInputs& inputs_;
  const plan::InstallData& data_;
  const PostResult& post_;
  const bool installerItem_;
  std::string commonBase_;
  bool multiActions_ = false;
  bool minizipUsable_ = true;
  std::vector<std::string> topList_;
  bool multiFolder_ = false;
  std::string location_;
  UnzipTarget target_;
  std::string oldVersion_;
  std::uintptr_t resultStatus_ = 0;
};

}  // namespace

int UnzipThreadProc(const PackageDeployInputs& inputs, const PostResult& post) {
  PackageDeploy(inputs, post).Run();
  return 0;
}

}  // namespace orvo::deploy
