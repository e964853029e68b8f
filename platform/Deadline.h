#pragma once
// Deadline: the end of a time-out in milliseconds, for the wait loops of this layer.
//
// Threading: a value owned by one wait; not shared. A wait loop makes one Deadline at its start and asks
// it for the time left before each blocking round, so interrupted or spurious wake-ups never stretch
// the whole wait beyond the caller's time-out.

#include <cstdint>

#include "platform/Time.h"

namespace platform {

class Deadline {
 public:
  explicit Deadline(uint32_t timeoutMs);  // kInfinite never expires

  bool IsInfinite() const { return m_infinite; }
  bool Expired() const;
  // Milliseconds left, rounded up so that a round never ends before the deadline; kInfinite when
  // unbounded, 0 when expired.
  uint32_t RemainingMs() const;
  // poll()'s time-out that never expires.
  static constexpr int kPollForever = -1;
  // The time left as a poll() time-out: kPollForever when unbounded, else RemainingMs() clamped to
  // INT_MAX (a loop around poll() covers time-outs beyond 24.8 days).
  int PollTimeoutMs() const;

 private:
  bool m_infinite;
  int64_t m_endNs;
};

}  // namespace platform
