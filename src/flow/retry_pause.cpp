#include "flow/retry_pause.h"

#include <random>

namespace orvo::flow {

std::chrono::milliseconds SilentRetryPause(int attempt) {
  const double base_ms = attempt <= 2 ? 2000.0 : 8000.0;
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_real_distribution<double> jitter(0.75, 1.25);
  return std::chrono::milliseconds(static_cast<long long>(base_ms * jitter(generator)));
}

}  // namespace orvo::flow
