// Click synthesis: the double-click state machine on the millisecond clock, its settings read from
// the element, the window or the global table, the drag, pan and resize starts of a press, the
// cursor a resize edge asks for, and the pointer-state codes passed on as notifications.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/element/tests/ElementTestBed.h"

namespace {

using testsupport::RecordingKind;

// One input to the state machine. Times are gaps that Play adds up, so a row's third step happens
// at startMs plus its first three gaps.
struct Step {
  bool press;
  uint32_t afterMs;  // since the previous step
  TPoint at;
};

struct Outcome {
  int doubles;
  ClickPhase phase;
};

// Runs the steps on a fresh ClickState, so rows can't affect each other. Only Release reports a
// double click; the phase left at the end is returned with the count.
Outcome Play(const std::vector<Step>& steps, uint32_t startMs = 1000, ClickSettings settings = {}) {
  ClickState state;
  uint32_t now = startMs;
  int doubles = 0;
  for (const Step& s : steps) {
    // Unsigned addition wraps: from 0xFFFFFF00, gaps of 100 and 200 put the second press at 44, so
    // the state machine has to compare differences rather than absolute times.
    now += s.afterMs;
    if (s.press)
      state.Press(now, s.at, settings);
    else
      doubles += state.Release(now, s.at, settings) ? 1 : 0;
  }
  return Outcome{doubles, state.Phase()};
}

TEST(ClickState, Sequences) {
  const TPoint o{10, 10};
  struct Case {
    const char* what;
    std::vector<Step> steps;
    uint32_t startMs;
    Outcome expected;
  };
  // With default settings the limits are inclusive: a hold of 400 ms counts and 401 doesn't, a gap
  // of 500 ms counts and 501 doesn't. The gap runs from the first release, not the first press. A
  // point (3, 3) away is about 4.24 px off, hence beyond 4. A second press too late or too far
  // becomes a new first press, while a second click held too long or released too far away falls
  // back to idle.
  const Case cases[] = {
      {"double click within 200 ms and 3 px",
       {{true, 0, o}, {false, 100, o}, {true, 200, {13, 10}}, {false, 100, {13, 10}}},
       1000,
       {1, kClickIdle}},
      {"second press 5 px away starts over",
       {{true, 0, o}, {false, 100, o}, {true, 200, {15, 10}}},
       1000,
       {0, kClickFirstHeld}},
      {"... and its release is a first click",
       {{true, 0, o}, {false, 100, o}, {true, 200, {15, 10}}, {false, 100, {15, 10}}},
       1000,
       {0, kClickFirstDone}},
      {"a press held 401 ms", {{true, 0, o}, {false, 401, o}}, 1000, {0, kClickIdle}},
      {"a press held 400 ms", {{true, 0, o}, {false, 400, o}}, 1000, {0, kClickFirstDone}},
      {"distance is Euclidean: (3, 3) is beyond 4",
       {{true, 0, o}, {false, 50, o}, {true, 50, {13, 13}}, {false, 50, {13, 13}}},
       1000,
       {0, kClickFirstDone}},
      {"second press 501 ms after the first release",
       {{true, 0, o}, {false, 50, o}, {true, 501, o}, {false, 50, o}},
       1000,
       {0, kClickFirstDone}},
      {"second press 500 ms after the first release",
       {{true, 0, o}, {false, 50, o}, {true, 500, o}, {false, 50, o}},
       1000,
       {1, kClickIdle}},
      {"second press held 401 ms",
       {{true, 0, o}, {false, 50, o}, {true, 50, o}, {false, 401, o}},
       1000,
       {0, kClickIdle}},
      {"second release 5 px from the first press",
       {{true, 0, o}, {false, 50, o}, {true, 50, o}, {false, 50, {10, 15}}},
       1000,
       {0, kClickIdle}},
      {"a release without a press", {{false, 0, o}}, 1000, {0, kClickIdle}},
      {"presses while held change nothing",
       {{true, 0, o}, {true, 10, {50, 50}}, {false, 10, o}, {true, 10, o}, {true, 10, {90, 0}}, {false, 10, o}},
       1000,
       {1, kClickIdle}},
      {"across the clock's wrap",
       {{true, 0, o}, {false, 100, o}, {true, 200, o}, {false, 100, o}},
       0xFFFFFF00u,
       {1, kClickIdle}},
  };
  for (const Case& c : cases) {
    Outcome got = Play(c.steps, c.startMs);
    // The count alone can't separate the failing rows, since an abandoned click and a completed
    // first click both give 0; the phase tells them apart.
    EXPECT_EQ(c.expected.doubles, got.doubles) << c.what;
    EXPECT_EQ(c.expected.phase, got.phase) << c.what;
  }
}

TEST(ClickState, CursorForEachHitCode) {
  struct Case {
    uint32_t hit;
    int32_t cursor;
  };
  // Opposite edges and opposite corners share a cursor. The row with kModeActive added shows that
  // a further bit beside the resize code doesn't hide it.
  const Case cases[] = {{kModeLeft, kCursorSizeWe},
                        {kModeRight, kCursorSizeWe},
                        {kModeTopLeft, kCursorSizeNwse},
                        {kModeBottomRight, kCursorSizeNwse},
                        {kModeTop, kCursorSizeNs},
                        {kModeBottom, kCursorSizeNs},
                        {kModeTopRight, kCursorSizeNesw},
                        {kModeBottomLeft, kCursorSizeNesw},
                        {kModeDrag, kCursorNone},
                        {kModePan, kCursorNone},
                        {kModeActive, kCursorNone},
                        {kModeTopRight | kModeActive, kCursorSizeNesw},
                        {0xF000, kCursorNone}};
  for (const Case& c : cases) EXPECT_EQ(c.cursor, CursorForHitCode(c.hit)) << std::hex << c.hit;
}

// Sends clicks through PointerInput of a child under a root, so that a setting can be placed on
// the element, its parent or the window. The fixture holds a reference to both elements and gives
// them back in TearDown.
class ClickSynthesis : public elementtest::TestBed {
 protected:
  void SetUp() override {
    root = elementtest::NewKind();
    kind = elementtest::NewKind();
    ASSERT_TRUE(AttachRoot(root));
    ASSERT_TRUE(AttachChild(kind, root));
  }
  void TearDown() override {
    kind->Release();
    root->Release();
  }

  // The clock moves before the input is sent, so afterMs is the gap since the previous input, as
  // in Step.
  void Press(uint32_t afterMs, TPoint at, uint32_t mode = kModeActive) {
    clock.Advance(afterMs);
    EXPECT_EQ(0, kind->PointerInput(kPointerLeftDown, &at, mode, 0));
  }
  void Up(uint32_t afterMs, TPoint at) {
    clock.Advance(afterMs);
    EXPECT_EQ(0, kind->PointerInput(kPointerLeftUp, &at, kModeActive, 0));
  }
  // Two clicks: the first held holdMs, the second pressed gapMs after the first release at second.
  size_t DoubleClicks(uint32_t holdMs, uint32_t gapMs, TPoint first, TPoint second) {
    // Drops notes of earlier pairs, so the returned count belongs to this call alone.
    kind->Clear();
    Press(0, first);
    Up(holdMs, first);
    Press(gapMs, second);
    Up(50, second);
    clock.Advance(10000);  // the next pair starts afresh
    // A click far off clears what the pair left behind. Held 1000 ms, it ends idle under the 400
    // ms limit; when the limit is raised to 1000 it counts as a first click, but the next pair at
    // (10, 10) is some 155 px away and starts over.
    Press(0, TPoint{-100, -100});
    Up(1000, TPoint{-100, -100});
    return kind->NotesOf(kNotifyDoubleClick).size();
  }

  RecordingKind* root = nullptr;
  RecordingKind* kind = nullptr;
};

// Through the element: notification 14 with the release point, the settings as integers only, from
// the element, an ancestor, the window or the global table.
TEST_F(ClickSynthesis, DoubleClickNotificationAndSettings) {
  Press(0, TPoint{10, 10});
  Up(100, TPoint{10, 10});
  Press(200, TPoint{13, 10});
  // Released at a point that neither press used, so the check below can tell which point the
  // notification carries.
  Up(100, TPoint{12, 11});
  auto notes = kind->NotesOf(kNotifyDoubleClick);
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ(12, notes[0].point.x);
  EXPECT_EQ(11, notes[0].point.y);

  EXPECT_EQ(1u, DoubleClicks(100, 200, {10, 10}, {13, 10}));
  EXPECT_EQ(0u, DoubleClicks(100, 200, {10, 10}, {15, 10}));
  // A hold of 450 ms is over the default 400. The same call is repeated below, where its answer
  // changes only if a larger limit has been read.
  EXPECT_EQ(0u, DoubleClicks(450, 50, {10, 10}, {10, 10}));

  // "maxclickms" 1000: stored as a real it is ignored, as an integer (in any case) it counts.
  double real = 1000;
  ASSERT_TRUE(kind->SetProperty("maxclickms", &real, kPropertyDouble));
  EXPECT_EQ(0u, DoubleClicks(450, 50, {10, 10}, {10, 10}));
  ASSERT_TRUE(kind->SetProperty("MaxClickMs", reinterpret_cast<void*>(1000), kPropertyInteger));
  EXPECT_EQ(1u, DoubleClicks(450, 50, {10, 10}, {10, 10}));
  // Puts the limit back under the other spelling, which names the same property, so the raised
  // value doesn't carry into the checks that follow.
  ASSERT_TRUE(kind->SetProperty("maxclickms", reinterpret_cast<void*>(400), kPropertyInteger));

  // "maxclickdistance" 0 on the window: only the very same point.
  window.SetWindowProperty("maxclickdistance", 0);
  // The distance limit is inclusive too: 0 is not greater than 0, so the same point passes and one
  // pixel fails.
  EXPECT_EQ(1u, DoubleClicks(100, 100, {10, 10}, {10, 10}));
  EXPECT_EQ(0u, DoubleClicks(100, 100, {10, 10}, {11, 10}));
  window.SetWindowProperty("maxclickdistance", 4);

  // "maxdoubleclickms" on the parent.
  ASSERT_TRUE(root->SetProperty("MAXDOUBLECLICKMS", reinterpret_cast<void*>(100), kPropertyInteger));
  // The child has no such property of its own, so the root's 100 ms applies: a gap of exactly 100
  // counts, and 150, fine under the default 500, no longer does.
  EXPECT_EQ(1u, DoubleClicks(50, 100, {10, 10}, {10, 10}));
  EXPECT_EQ(0u, DoubleClicks(50, 150, {10, 10}, {10, 10}));
}

// A press whose hit code has a drag, pan or resize code starts it through the element's own face
// (the modifier byte aside) and still counts towards a double click.
TEST_F(ClickSynthesis, PressesStartDragsPansAndResizes) {
  struct Case {
    uint32_t mode;
    int32_t operation;  // 0: none
  };
  const Case cases[] = {{kModeDragX, kCaptureDrag},
                        {kModeDragY, kCaptureDrag},
                        {kModeDrag, kCaptureDrag},
                        {kModePanX, kCapturePan},
                        {kModePan, kCapturePan},
                        {kModeLeft, kCaptureResize},
                        {kModeBottomLeft, kCaptureResize},
                        {kModeActive, 0},
                        {kModeDropTarget, 0},
                        {kModeDrag | (3u << kModifierShift), kCaptureDrag}};
  for (const Case& c : cases) {
    window.ClearRecords();
    TPoint at{7, 9};
    EXPECT_EQ(0, kind->PointerInput(kPointerLeftDown, &at, c.mode, 0));
    EXPECT_EQ(0, kind->PointerInput(kPointerLeftUp, &at, c.mode, 0));
    // Longer than the 500 ms gap, so the next row's press at the same point is not taken as a
    // second click.
    clock.Advance(1000);
    auto captures = window.Captures();
    if (!c.operation) {
      EXPECT_TRUE(captures.empty()) << std::hex << c.mode;
      // Without a capture there is no record to index, so the field checks are skipped.
      continue;
    }
    ASSERT_EQ(1u, captures.size()) << std::hex << c.mode;
    EXPECT_EQ(c.operation, captures[0].operation);
    // Both pointers are resolved to their Element first, because the capture may name the same
    // element through a different interface pointer.
    EXPECT_EQ(Element::From(kind), Element::From(captures[0].element));
    // The mask leaves only the operation's bits, so the last row, with modifier bits set, expects
    // the same code as plain kModeDrag.
    EXPECT_EQ(static_cast<int32_t>(c.mode & kModeDragCodes), captures[0].drag.code);
    EXPECT_EQ(7, captures[0].drag.x);
    EXPECT_EQ(9, captures[0].drag.y);
    EXPECT_EQ(0, captures[0].drag.button);
  }

  // The rows above left notes on the element; clearing them makes the single double click below
  // this pair's own.
  kind->Clear();
  Press(0, TPoint{10, 10}, kModeDrag);
  Up(100, TPoint{10, 10});
  Press(100, TPoint{10, 10}, kModeDrag);
  Up(100, TPoint{10, 10});
  EXPECT_EQ(1u, kind->NotesOf(kNotifyDoubleClick).size());
}

// The cursor query and the pointer-state codes; everything else answers 0 and does nothing.
TEST_F(ClickSynthesis, CursorQueryAndPointerStates) {
  TPoint at{1, 1};
  // For this query the return value is the cursor itself, unlike the button codes, which answer 0.
  EXPECT_EQ(kCursorSizeNesw, kind->PointerInput(kPointerCursorQuery, &at, kModeTopRight, 0));
  EXPECT_EQ(kCursorNone, kind->PointerInput(kPointerCursorQuery, &at, kModeDrag, 0));
  EXPECT_EQ(kCursorSizeWe, kind->PointerInput(kPointerCursorQuery, &at, kModeRight | (1u << kModifierShift), 0));

  kind->Clear();
  window.ClearRecords();
  kind->PointerInput(kPointerHoverOwner, &at, 0, 1);
  kind->PointerInput(kPointerInside, &at, 0, 1);
  // Neither the hover code nor entering releases the cursor; only kPointerInside with value 0,
  // sent next, does.
  EXPECT_TRUE(window.CursorReleases().empty());
  kind->PointerInput(kPointerInside, &at, 0, 0);
  ASSERT_EQ(1u, window.CursorReleases().size());
  EXPECT_EQ(static_cast<IElement*>(kind), window.CursorReleases()[0]);
  auto notes = kind->Notes();
  // One note for each of the three calls, in call order, with the value passed through.
  ASSERT_EQ(3u, notes.size());
  EXPECT_EQ(kNotifyHoverOwner, notes[0].code);
  EXPECT_EQ(1, notes[0].value);
  EXPECT_EQ(kNotifyPointerInside, notes[1].code);
  EXPECT_EQ(kNotifyPointerInside, notes[2].code);
  EXPECT_EQ(0, notes[2].value);

  kind->Clear();
  // The mode is kModeDrag on purpose: a left press with it would start a drag, so the empty
  // captures show that these codes don't act on the mode. The window's records were last cleared
  // before the pointer-state calls, so those are covered as well.
  for (int32_t code :
       {kPointerMiddleDown, kPointerMiddleUp, kPointerRightDown, kPointerRightUp, kPointerMove, kPointerCaptureLost})
    EXPECT_EQ(0, kind->PointerInput(code, &at, kModeDrag, 0)) << code;
  EXPECT_TRUE(kind->Notes().empty());
  EXPECT_TRUE(window.Captures().empty());
}

}  // namespace
