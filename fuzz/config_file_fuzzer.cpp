// The install configuration as downloaded: the INI reader, the section lookups and the plan built from it.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "plan/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvo;
  fuzz::UseTemporaryPlatform();
  const plan::ConfigFile file = plan::ConfigFile::Parse(fuzz::Text(data, size));
  for (const plan::NamedSection& named : file.Sections()) {
    named.section.Chain("shortcutnameandpath");
    named.section.IsYes("checkversion");
  }
  fuzz::FuzzBuilder builder;
  builder.Get().BuildPlanFromConfig(file);
  return 0;
}
