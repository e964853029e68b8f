#include "platform/Time.h"

#include <errno.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include "platform/Deadline.h"

namespace platform {

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  if (ms == kInfinite) {
    for (;;) pause();
  }
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time still to sleep when a signal interrupts it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int64_t PerformanceCounter() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t PerformanceFrequency() { return 1000000000LL; }

uint32_t TickCount() {
  // Truncating the 64-bit millisecond count keeps the 32-bit wrap-around of a tick counter.
  return static_cast<uint32_t>(PerformanceCounter() / 1000000LL);
}

Deadline::Deadline(uint32_t timeoutMs)
    : infinite_(timeoutMs == kInfinite),
      endNs_(infinite_ ? 0 : PerformanceCounter() + static_cast<int64_t>(timeoutMs) * 1000000LL) {}

bool Deadline::Expired() const { return !infinite_ && PerformanceCounter() >= endNs_; }

uint32_t Deadline::RemainingMs() const {
  if (infinite_) return kInfinite;
  int64_t left = endNs_ - PerformanceCounter();
  if (left <= 0) return 0;
  // Round up: a round of (left / 1e6) ms would end just short of the deadline and cost one more round.
  return static_cast<uint32_t>((left + 999999) / 1000000);
}

int Deadline::PollTimeoutMs() const {
  if (infinite_) return -1;
  uint32_t ms = RemainingMs();
  return ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(ms);
}

}  // namespace platform
