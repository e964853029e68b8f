// The millisecond clock of expiries and its replaceable source.

#include <atomic>
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/MilliClock.h"
#include "platform/Time.h"

using namespace platform;

namespace {

std::atomic<uint32_t> g_manual{0};
uint32_t ManualSource() { return g_manual.load(); }

}  // namespace

TEST(MilliClock, FollowsTheTickCountUntilReplaced) {
  uint32_t before = TickCount();
  uint32_t now = MilliClockNow();
  EXPECT_LE(static_cast<uint32_t>(now - before), 1000u);
}

TEST(MilliClock, AReplacedSourceAnswersUntilItIsPutBack) {
  g_manual = 0xFFFFFF00u;  // just below the wrap
  EXPECT_EQ(nullptr, SetMilliClockSource(&ManualSource));
  EXPECT_EQ(0xFFFFFF00u, MilliClockNow());
  uint32_t then = MilliClockNow();
  g_manual += 5100;  // wraps past 0
  // Readings compare by unsigned difference across the wrap.
  EXPECT_EQ(5100u, static_cast<uint32_t>(MilliClockNow() - then));
  EXPECT_EQ(&ManualSource, SetMilliClockSource(nullptr));
  uint32_t tick = TickCount();
  EXPECT_LE(static_cast<uint32_t>(MilliClockNow() - tick), 1000u);
}
