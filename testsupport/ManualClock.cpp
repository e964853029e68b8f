/*
 * Replaces the platform's millisecond clock with a shared atomic value for as long as the object
 * lives; destruction passes a null source.
 */
#include "testsupport/ManualClock.h"

#include <atomic>

#include "platform/MilliClock.h"

namespace testsupport {

namespace {

std::atomic<uint32_t> g_now{0};
uint32_t ManualNow() { return g_now.load(); }

}  // namespace

ScopedManualClock::ScopedManualClock(uint32_t start) {
  // Set before the source is switched, so no reader gets a leftover time.
  g_now = start;
  platform::SetMilliClockSource(&ManualNow);
}

ScopedManualClock::~ScopedManualClock() { platform::SetMilliClockSource(nullptr); }

void ScopedManualClock::Set(uint32_t ms) { g_now = ms; }

void ScopedManualClock::Advance(uint32_t ms) { g_now.fetch_add(ms); }

uint32_t ScopedManualClock::Now() const { return g_now.load(); }

}  // namespace testsupport
