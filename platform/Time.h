#pragma once
// Time: sleeping, the millisecond tick count and the nanosecond performance counter.
//
// Threading: every function may be called from any thread; none keeps state. Both clocks are
// CLOCK_MONOTONIC, so they never jump when the wall clock is set, and they agree with the time-outs
// of every wait in this layer.

#include <cstdint>

namespace platform {

// The time-out that never expires, for every wait of this layer.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Suspends the calling thread for at least ms milliseconds (a signal does not cut it short).
// 0 gives the processor to another ready thread; kInfinite never returns.
void SleepMs(uint32_t ms);

// Milliseconds since an arbitrary start; wraps at 32 bits (every 49.7 days), so compare two ticks
// by unsigned difference, never by order.
uint32_t TickCount();

// Nanoseconds since an arbitrary start; PerformanceFrequency() is the count per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();  // 1'000'000'000

}  // namespace platform
