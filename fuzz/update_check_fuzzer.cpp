// The account service's answer to "/api/update/check", as the update-check thread reads it. An offer is
// what decides which program this elevated process starts next, so its rules must hold for any answer.
#include <cstddef>
#include <cstdint>

#include "flow/update_check.h"
#include "fuzz_support.h"
#include "platform/text.h"
#include "system/file_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvo;
  constexpr const char* kCurrent = "2.0.1.46";
  const flow::UpdateAnswer answer = flow::ReadUpdateAnswer(fuzz::Text(data, size), kCurrent);
  if (answer.kind != flow::UpdateAnswer::Kind::kUpdate) return 0;
  const flow::UpdateOffer& offer = answer.offer;
  // An offer names an https package and a version that is not below this installer's.
  if (!platform::StartsWithNoCase(offer.url, "https://")) __builtin_trap();
  if (offer.version.empty() || sys::CompareVersions(offer.version, kCurrent) < 0) __builtin_trap();
  return 0;
}
