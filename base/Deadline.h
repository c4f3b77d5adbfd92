// Deadlines for waits in poll(): a point on the steady clock in
// milliseconds, -1 for "no limit".
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace base::deadline {

inline int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The deadline timeoutMs from now; -1 when timeoutMs is negative.
inline int64_t after(int timeoutMs) { return timeoutMs < 0 ? -1 : nowMs() + timeoutMs; }

// Milliseconds left until deadline, as poll() takes them (-1: no limit).
inline int remainingMs(int64_t deadline) {
  if (deadline < 0) return -1;
  const int64_t left = deadline - nowMs();
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1 << 30));
}

}  // namespace base::deadline
