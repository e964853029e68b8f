/*
 * Reads the clock through one atomic function pointer; while it is null, readings come from
 * TickCount.
 */
#include "platform/MilliClock.h"

#include <atomic>

#include "platform/Time.h"

namespace platform {

namespace {

std::atomic<MilliClockSource> g_source{nullptr};

}  // namespace

uint32_t MilliClockNow() {
  // Loaded once, so the pointer tested is the one called.
  MilliClockSource source = g_source.load(std::memory_order_acquire);
  return source ? source() : TickCount();
}

MilliClockSource SetMilliClockSource(MilliClockSource source) {
  return g_source.exchange(source, std::memory_order_acq_rel);
}

}  // namespace platform
