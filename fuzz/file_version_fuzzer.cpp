// The version resource of a package's Windows binary: the PE headers, the resource tree and the
// VS_VERSIONINFO blocks, read as the running-applications check and the version comparisons read them.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/file_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvo;
  const std::string_view image = fuzz::Text(data, size);
  platform::ParseFixedFileVersion(image);
  platform::ParseVersionString(image, "CompanyName");
  if (const auto resource = platform::FindVersionResource(image)) {
    platform::QueryVersionString(*resource, "040904b0", "ProductVersion");
  }
  // The resource reader on its own, which a damaged image rarely reaches.
  platform::QueryVersionString(image, "040904b0", "CompanyName");
  return 0;
}
