#include "flow/run_services.h"

#include "deploy/product_removal.h"
#include "log/log.h"

namespace orvo::flow {

std::thread StepWorkers::StartInstall(const deploy::InstallerRunInputs& inputs, const deploy::DeployOptions& options,
                                      deploy::PostResult post) {
  if (inputs.step.install_data.InstallType == plan::InstallKind::ZipPackage) {
    deploy::PackageDeployInputs package{inputs.step, inputs.install_folder, options};
    return std::thread(
        [package = std::move(package), post = std::move(post)] { deploy::UnzipThreadProc(package, post); });
  }
  return std::thread([inputs, post = std::move(post)] { deploy::InstallThreadProc(inputs, post); });
}

std::thread StepWorkers::StartUninstall(const deploy::InstallerRunInputs& inputs, deploy::PostResult post) {
  return std::thread([step = inputs.step, post = std::move(post)] { deploy::UninstallThreadProc(step, post); });
}

void ComputerRestart::Restart() {
  // The emulated machine has no computer to restart; the request is what the run leaves behind.
  log::Info("A restart of the computer was requested.");
}

}  // namespace orvo::flow
