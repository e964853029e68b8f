// A millisecond clock that the test steps by hand: while a ScopedManualClock
// lives, the platform's MilliClockNow of this program answers its time (the
// code linked into the test program; a library loaded through the framework
// keeps its own clock).
//
// Threading: the time is atomic, so the code under test may read it on any
// thread while the test steps it. One clock at a time.
#pragma once

#include <cstdint>

namespace testsupport {

class ScopedManualClock {
 public:
  explicit ScopedManualClock(uint32_t start = 1000);
  ~ScopedManualClock();
  ScopedManualClock(const ScopedManualClock&) = delete;
  ScopedManualClock& operator=(const ScopedManualClock&) = delete;

  void Set(uint32_t ms);
  void Advance(uint32_t ms);  // wraps like the real clock
  uint32_t Now() const;
};

}  // namespace testsupport
