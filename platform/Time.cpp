#include "platform/Time.h"

#include <errno.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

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

}  // namespace platform
