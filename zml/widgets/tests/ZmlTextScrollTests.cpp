// A text display's scrolling: the scroll length, the chain of timed events with their kinds and
// durations, and where the text stands while one runs, for the displays skins make (a 300-pixel
// line in a 100-pixel room at 10 ms a pixel with a 20-pixel gap, wrapped and back and forth).
#include <gtest/gtest.h>

#include "zml/widgets/ZmlTextScroll.h"

namespace {

using namespace text_scroll;

TEST(TextScroll, TheBandCyclesOverTheTextAndItsGap) {
  const Measure m = Extent(kHorizontal, 300, 100, 20);
  EXPECT_EQ(320, m.extent);
  EXPECT_TRUE(m.mustScroll);
  const Step first = Next(0, kHorizontal, 10, m, 100);
  EXPECT_EQ(kBand, first.kind);
  EXPECT_EQ(3200, first.duration);
  const Step again = Next(kBand, kHorizontal, 10, m, 100);
  EXPECT_EQ(kBand, again.kind);
  EXPECT_EQ(3200, again.duration);
  // Offsets along one cycle: the band moves a pixel every 10 ms and wraps at the extent.
  const struct {
    uint32_t t;
    int32_t offset;
  } at[] = {{0, 0}, {9, 0}, {10, 1}, {1600, 160}, {3199, 319}, {3200, 0}};
  for (const auto& a : at) EXPECT_EQ(a.offset, Offset(kBand, a.t, 3200, 10, 320)) << a.t;
}

TEST(TextScroll, PingPongSweepsTheOverflowForwardThenBack) {
  const Measure m = Extent(kHorizontal | kPingPong, 300, 100, 20);
  Step s = Next(0, kHorizontal | kPingPong, 10, m, 100);
  EXPECT_EQ(kForward, s.kind);
  EXPECT_EQ(2200, s.duration) << "the overflow is 220: the gap counts in the extent";
  s = Next(s.kind, kHorizontal | kPingPong, 10, m, 100);
  EXPECT_EQ(kBackward, s.kind);
  EXPECT_EQ(2200, s.duration);
  s = Next(s.kind, kHorizontal | kPingPong, 10, m, 100);
  EXPECT_EQ(kForward, s.kind);
  EXPECT_EQ(220, Offset(kForward, 2200, 2200, 10, 320));
  EXPECT_EQ(220, Offset(kBackward, 0, 2200, 10, 320));
  EXPECT_EQ(0, Offset(kBackward, 2200, 2200, 10, 320));
  EXPECT_EQ(kBackward, Next(0, kHorizontal | kPingPong | kReverse, 10, m, 100).kind) << "reverse starts backward";
}

TEST(TextScroll, WhatDoesNotScroll) {
  const struct {
    uint32_t mode;
    int32_t length;
    int32_t room;
    int32_t speed;
    int32_t extent;
    int32_t kind;
    int32_t duration;
  } rows[] = {
      {kHorizontal, 80, 100, 10, 80, kNone, 0},      // it fits: no gap added, nothing runs
      {0, 300, 100, 10, 0, kNone, 0},                // no direction
      {kVertical, 300, 100, 0, 320, kBand, 320},     // speed 0 counts as 1
      {kVertical, 300, 100, -10, 320, kBand, 3200},  // the pace is the speed's size
  };
  for (const auto& r : rows) {
    const Measure m = Extent(r.mode, r.length, r.room, 20);
    EXPECT_EQ(r.extent, m.extent) << r.mode << " " << r.length;
    const Step s = Next(0, r.mode, r.speed, m, r.room);
    EXPECT_EQ(r.kind, s.kind) << r.mode << " " << r.length;
    EXPECT_EQ(r.duration, s.duration) << r.mode << " " << r.length;
  }
  EXPECT_EQ(0, Offset(kBand, 500, 3200, 10, 0)) << "a band without extent stands";
}

}  // namespace
