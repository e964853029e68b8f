// A text display's scrolling: the scroll length, the chain of timed events with their kinds and
// durations, and where the text stands while one runs, for the displays skins make (a 300-pixel
// line in a 100-pixel room at 10 ms a pixel with a 20-pixel gap, wrapped and back and forth); and
// a check box's rectangles; a fill bar's bar, parts, handle and track, and the answers of its
// event scripts that let a change go ahead; a spin button's turned look; an edit box's caret colour; what a
// console runs for a typed line.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/TestSupport.h"
#include "zml/widgets/ZmlConsole.h"
#include "zml/widgets/ZmlEditBox.h"
#include "zml/widgets/ZmlFillBar.h"
#include "zml/widgets/ZmlFillBarGeometry.h"
#include "zml/widgets/ZmlSpinButton.h"

#include "zml/widgets/ZmlButton.h"
#include "framework/foundation/TextScroll.h"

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

namespace {

// The check box's box over a 100 x 20 window: alignment (0, 0, 0, 1) and offset (2, 2, 18, -2)
// give (2, 2, 18, 18); fractions of the extent are truncated toward zero.
TEST(CheckBoxRects, AnAlignmentAndAnOffsetOverTheWindow) {
  const struct {
    TRectF alignment;
    TRectF offset;
    TRect expected;
  } rows[] = {
      {{0, 0, 0, 1}, {2, 2, 18, -2}, {2, 2, 18, 18}},
      {{0, 0, 1, 1}, {22, 0, 0, 0}, {22, 0, 100, 20}},
      {{0.333, 0.5, 0.666, 0.75}, {0, 0, 0, 0}, {33, 10, 66, 15}},
      {{0, 0, 0, 0}, {-1.5, 0, 1.5, 0}, {-1, 0, 1, 0}},
  };
  for (const auto& r : rows) {
    const TRect got = ZmlDlgCheckBox::Place(TRect{0, 0, 100, 20}, r.alignment, r.offset);
    EXPECT_EQ(r.expected.left, got.left);
    EXPECT_EQ(r.expected.top, got.top);
    EXPECT_EQ(r.expected.right, got.right);
    EXPECT_EQ(r.expected.bottom, got.bottom);
  }
}

bool operator==(const TRect& a, const TRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const TRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

FillBarGeometry Plain() { return FillBarGeometry{}; }

// Bar (5, 5, 105, 15) in absolute pixels, as bar_offset_rect alone gives it.
FillBarGeometry Absolute() {
  FillBarGeometry g;
  g.barOffset = TRect{5, 5, 105, 15};
  g.barAlign = TRectF{0, 0, 0, 0};
  g.fillOffset = TRect{0, 1, 0, -1};
  return g;
}

// A 10-pixel handle centred on the position of a horizontal bar.
FillBarGeometry Handle() {
  FillBarGeometry g;
  g.hasHandle = true;
  g.outerHandleOffset = g.innerHandleOffset = TRect{-5, 0, 5, 20};
  return g;
}

// A vertical bar whose handle is a tenth of its length, given as alignments: the travel it limits
// runs along the bar, so its extent is a tenth of the bar's height (not of its width).
FillBarGeometry VerticalHandle() {
  FillBarGeometry g;
  g.vertical = true;
  g.hasHandle = true;
  g.outerHandleAlign = g.innerHandleAlign = TRectF{0, -0.05, 1, 0.05};
  return g;
}

TEST(FillBarGeometry, BarPartsHandleAndTrack) {
  const struct {
    const char* what;
    FillBarGeometry geometry;
    int32_t width, height;
    double position;
    TRect bar, first, second, handle, track;
    double handleX, handleY;
  } cases[] = {
      {"the whole window", Plain(), 200, 20, 0.5, {0, 0, 200, 20}, {0, 0, 100, 20}, {100, 0, 200, 20}, {0, 0, 0, 0},
       {0, 0, 200, 20}, 100, 10},
      {"absolute bar, whatever the size", Absolute(), 300, 40, 0.255, {5, 5, 105, 15}, {5, 6, 30, 14},
       {30, 5, 105, 15}, {0, 0, 0, 0}, {5, 5, 105, 15}, 30, 10},
      {"vertical without handle", [] { FillBarGeometry g; g.vertical = true; return g; }(), 20, 100, 0.25,
       {0, 0, 20, 100}, {0, 0, 20, 25}, {0, 25, 20, 100}, {0, 0, 0, 0}, {0, 0, 20, 100}, 10, 25},
      {"handle in the middle", Handle(), 100, 20, 0.5, {0, 0, 100, 20}, {0, 0, 50, 20}, {50, 0, 100, 20},
       {45, 0, 55, 20}, {5, 0, 95, 20}, 50, 10},
      {"handle at the end stays inside", Handle(), 100, 20, 1.0, {0, 0, 100, 20}, {0, 0, 95, 20},
       {95, 0, 100, 20}, {90, 0, 100, 20}, {5, 0, 95, 20}, 95, 10},
      {"vertical handle at the start", VerticalHandle(), 20, 100, 0.0, {0, 0, 20, 100}, {0, 0, 20, 5},
       {0, 5, 20, 100}, {0, 0, 20, 10}, {0, 5, 20, 95}, 10, 5},
      {"vertical handle at the end", VerticalHandle(), 20, 100, 1.0, {0, 0, 20, 100}, {0, 0, 20, 95},
       {0, 95, 20, 100}, {0, 90, 20, 100}, {0, 5, 20, 95}, 10, 95},
  };
  for (const auto& c : cases) {
    const FillBarLayout l = c.geometry.Layout(c.width, c.height, c.position);
    EXPECT_TRUE(l.bar == c.bar) << c.what << ": " << Show(l.bar);
    EXPECT_TRUE(l.first == c.first) << c.what << ": " << Show(l.first);
    EXPECT_TRUE(l.second == c.second) << c.what << ": " << Show(l.second);
    EXPECT_TRUE(l.handle == c.handle) << c.what << ": " << Show(l.handle);
    EXPECT_DOUBLE_EQ(c.handleX, l.handleX) << c.what;
    EXPECT_DOUBLE_EQ(c.handleY, l.handleY) << c.what;
    const TRect track = c.geometry.Track(c.width, c.height);
    EXPECT_TRUE(track == c.track) << c.what << ": " << Show(track);
  }
}

TEST(FillBarGeometry, RedrawsOnlyWhenAPixelMoves) {
  const FillBarGeometry g = Absolute();
  EXPECT_FALSE(g.MovesDrawing(300, 40, 0.255, 0.259));
  EXPECT_TRUE(g.MovesDrawing(300, 40, 0.255, 0.26));
  FillBarGeometry vertical = Plain();
  vertical.vertical = true;
  EXPECT_FALSE(vertical.MovesDrawing(1000, 10, 0.1, 0.15)) << "a vertical bar measures its height";
}

TEST(FillBarEvents, AScriptResultAllowsAChangeUnlessEmptyZeroOrFalse) {
  const struct {
    const char* result;
    bool allows;
  } cases[] = {{"", false}, {"0", false}, {"false", false}, {"FaLsE", false}, {"1", true}, {"true", true},
               {"yes", true}, {"00", true}};
  for (const auto& c : cases)
    EXPECT_EQ(c.allows, ZmlFillBar::Allows(testsupport::Wide(c.result))) << c.result;
}

TEST(SpinButtonLook, TurnsFromTheStartToTheStopAngleBeyondItsOwn) {
  const struct {
    float own;
    double start, stop, r;
    float angle, time;
  } cases[] = {{0, 30, 330, 0.5, 180, 0.5f}, {0, 30, 330, 0, 30, 30.0f / 360}, {90, 0, 360, 1, 450, 1.25f},
               {0, 300, 60, 0.5, 180, 0.5f}};
  for (const auto& c : cases) {
    ZmlDrawState look = kZmlPlainDrawState;
    look.angle = c.own;
    const ZmlDrawState turned = ZmlSpinButton::Turned(look, c.start, c.stop, c.r);
    EXPECT_FLOAT_EQ(c.angle, turned.angle) << c.start << " " << c.stop << " " << c.r;
    EXPECT_FLOAT_EQ(c.time, turned.time) << c.start << " " << c.stop << " " << c.r;
    EXPECT_FLOAT_EQ(static_cast<float>(c.r), turned.position);
    EXPECT_FLOAT_EQ(1.0f, turned.opacity);
  }
}

TEST(ZmlEditBoxLook, TheCaretColourMixesItsTwoColoursByTheBlink) {
  struct Case {
    uint32_t on, off;
    double blink;
    uint32_t expected;
  };
  const Case cases[] = {
      {0xFF00FFFF, 0x00000000, 1.0, 0xFF00FFFF},
      {0xFF00FFFF, 0x00000000, 0.0, 0x00000000},
      {0xFF00FFFF, 0x00000000, 0.5, 0x7F007F7F},
      {0xFF102030, 0x80302010, 0.25, 0x9F282018},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, ZmlEditBox::CaretColour(c.on, c.off, c.blink)) << c.blink << " " << std::hex << c.on;
}

TEST(ZmlConsoleCommand, ATypedLineIsTrimmedAndAHelpRequestBecomesTheHelpCall) {
  const struct {
    const char* typed;
    const char* command;
  } cases[] = {
      {" \t:app.Foo()\r\n", ":app.Foo()"},
      {"? :app", ":app.Help()"},
      {"  ? :app.  ", ":app.Help()"},
      {"?:app", "?:app"},
      {"?", "?"},
      {"\n\t ", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.command, testsupport::Narrow(ZmlConsole::CommandOf(testsupport::Wide(c.typed)))) << c.typed;
}

}  // namespace
