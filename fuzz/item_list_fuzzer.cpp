// The texts of "/install" and "/uninstall": the item lists and the plans built from them.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "plan/item_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvo;
  fuzz::UseTemporaryPlatform();
  const std::string_view text = fuzz::Text(data, size);
  fuzz::FuzzBuilder install;
  install.Get().BuildPlanFromItems(text);
  fuzz::FuzzBuilder uninstall;
  uninstall.Get().BuildUninstallPlan(text);
  return 0;
}
