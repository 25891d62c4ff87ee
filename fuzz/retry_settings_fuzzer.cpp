// The account service's answer to "/api/setting/general", as the retry-settings thread reads it.
#include <cstddef>
#include <cstdint>

#include "flow/retry_settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvo;
  const flow::RetrySettings settings = flow::ParseRetrySettings(fuzz::Text(data, size));
  // Whatever the answer, the numbers the download step uses are positive.
  if (settings.numbers <= 0 || settings.interval <= 0) __builtin_trap();
  return 0;
}
