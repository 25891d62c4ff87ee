// The pause before a silent run's next download attempt. Without one, a network blip shorter than a second
// uses up all three attempts at once.
#pragma once

#include <chrono>
#include <functional>

namespace orvo::flow {

// The pause before attempt 2 or 3 (attempt 1 has none).
using RetryPauses = std::function<std::chrono::milliseconds(int attempt)>;

// About 2 s before the second attempt and about 8 s before the third, each up to a quarter longer or
// shorter at random, so that installers cut off by the same outage do not all come back at once.
std::chrono::milliseconds SilentRetryPause(int attempt);

}  // namespace orvo::flow
