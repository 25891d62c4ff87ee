// What a host sends the installer's main window in host mode: the first byte is the command, the rest its
// text, which the product-list commands hand to the plan builder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "flow/host_channel.h"
#include "fuzz_support.h"

namespace {

using namespace orvo;

class BuildingSink final : public flow::HostCommandSink {
 public:
  void SetInstallFolder(const std::string& folder) override { folder_ = folder; }
  void SetLaunchFile(const std::string& file) override { launch_file_ = file; }
  void AppendFinishStep() override {}
  int AppendInstallProducts(const std::string& list) override {
    fuzz::FuzzBuilder builder;
    return static_cast<int>(builder.Get().BuildPlanFromItems(list).size());
  }
  int AppendUninstallProducts(const std::string& list) override {
    fuzz::FuzzBuilder builder;
    return static_cast<int>(builder.Get().BuildUninstallPlan(list).size());
  }
  void DispatchIfIdle() override {}

 private:
  std::string folder_;
  std::string launch_file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::UseTemporaryPlatform();
  if (size == 0) return 0;
  platform::CopyData command;
  command.kind = data[0] % 6;  // the four commands, and two that mean nothing
  command.bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  BuildingSink sink;
  // No host window exists, so reports go nowhere.
  flow::HostReporter reporter(platform::WindowHandle{1}, true, platform::WindowHandle{2});
  flow::HandleHostCommand(true, command, sink, reporter);
  return 0;
}
