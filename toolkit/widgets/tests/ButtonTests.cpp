// The toolkit's button under the private X server, pressed and released through XTest: clicks of
// a toggle in the captured mode, the pointer events of a press, a drag out of it and a release
// outside, the click modes that click at the press or the release, and a face fade stepped pass by
// pass on a clock the test sets.
#include <gtest/gtest.h>

#include "testsupport/ManualClock.h"
#include "toolkit/widgets/WidgetProperties.h"
#include "toolkit/widgets/tests/WidgetTestBed.h"

using testsupport::RecordingButton;
using widgettest::Scene;
using widgettest::Settle;
using windowtest::WithGuiLoop;

namespace {

// A two-state toggle in the captured mode (3) at (20, 20, 120, 70) of the scene.
RecordingButton* AddToggle(Scene& s) {
  RecordingButton* b = widgettest::NewRecordingButton();
  EXPECT_EQ(0, b->SetStateCount(2));
  EXPECT_TRUE(widgets::SetInteger(b, "button_toggle", 1));
  EXPECT_TRUE(s.Add(b, TRect{20, 20, 120, 70}));
  return b;
}

}  // namespace

TEST(Button, AToggleClicksOnlyWhenReleasedOverIt) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    RecordingButton* b = AddToggle(s);

    s.MoveTo(50, 40);
    s.user.Button(1, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return b->CountPointer(kButtonPressed) == 1; }));
    s.MoveTo(60, 45);
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return b->CountPointer(kButtonReleased) == 1; }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return b->NotesOf(kNotifyClick).size() == 1; }));
    EXPECT_EQ(std::vector<intptr_t>{1}, b->NotesOf(kNotifyClick));
    EXPECT_EQ(1, b->GetState());
    // The press, the move while pressed and the release all carry the press point (30, 20).
    for (const RecordingButton::Pointer& p : b->PointerCalls())
      if (p.code >= kButtonPressed && p.code <= kButtonReleased) {
        EXPECT_EQ(30, p.press.x);
        EXPECT_EQ(20, p.press.y);
      }

    // Pressed over it, dragged out and released outside: the drag ends, nothing clicks.
    b->Clear();
    s.user.Button(1, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return b->CountPointer(kButtonPressed) == 1; }));
    s.MoveTo(200, 150);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return b->CountPointer(kButtonDragged) >= 1; }));
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return b->CountPointer(kButtonReleased) == 1; }));
    Settle(s.window.Face());
    EXPECT_TRUE(b->NotesOf(kNotifyClick).empty());
    EXPECT_EQ(1, b->GetState());
    // The release outside is still the button's: the capture brought it there.
    EXPECT_EQ(1u, b->CountPointer(kPointerLeftUp));
  });
}

// Mode 0 clicks at the press, mode 1 at a release over it, mode 2 never; a four-state toggle
// moves only between 0 and 1.
TEST(Button, ClickModesClickAtThePressTheReleaseOrNever) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    struct Case {
      int32_t mode;
      int32_t states;
      int32_t startState;
      bool clicksAtPress;
      bool clicksAtRelease;
      int32_t newState;
    };
    const Case cases[] = {
        {kClickAtPress, 2, 0, true, false, 1},
        {kClickAtRelease, 2, 1, false, true, 0},
        {kClickHoverOnly, 2, 0, false, false, 0},
        {kClickCaptured, 4, 2, false, true, 2},
    };
    int x = 10;
    for (const Case& c : cases) {
      SCOPED_TRACE("mode " + std::to_string(c.mode));
      RecordingButton* b = widgettest::NewRecordingButton();
      b->SetStateCount(c.states);
      widgets::SetInteger(b, "button_toggle", 1);
      EXPECT_EQ(kClickCaptured, b->SetMode(c.mode));
      EXPECT_EQ(0, b->SetState(c.startState, false));
      ASSERT_TRUE(s.Add(b, TRect{x, 100, x + 50, 150}));
      s.MoveTo(x + 25, 125);
      s.user.Button(1, true);
      ASSERT_TRUE(testsupport::WaitUntil([&] { return b->CountPointer(kPointerLeftDown) == 1; }));
      Settle(s.window.Face());
      EXPECT_EQ(c.clicksAtPress ? 1u : 0u, b->NotesOf(kNotifyClick).size());
      s.user.Button(1, false);
      ASSERT_TRUE(testsupport::WaitUntil([&] { return b->CountPointer(kPointerLeftUp) == 1; }));
      Settle(s.window.Face());
      const std::vector<intptr_t> clicks = b->NotesOf(kNotifyClick);
      ASSERT_EQ((c.clicksAtPress || c.clicksAtRelease) ? 1u : 0u, clicks.size());
      if (!clicks.empty()) {
        EXPECT_EQ(c.newState, clicks[0]);
      }
      x += 70;
    }
  });
}

// Hovering a button whose hovered face fades in over 500 ms: the window's passes step the fade on
// a clock the test sets, 50 ms a pass; the faces drawn at the 250 ms pass weigh normal and hovered
// 0.5 each, and from the 500 ms pass on the hovered face alone.
TEST(Button, AFadeStepsTheFaceWeightsPassByPass) {
  WithGuiLoop([] {
    testsupport::ScopedManualClock clock;
    Scene s;
    ASSERT_TRUE(s.Open());
    RecordingButton* b = widgettest::NewRecordingButton();
    widgets::SetInteger(b, "button_hover", 1);
    b->SetFadeDuration(500);
    b->SetClock([&clock] { return clock.Now(); });
    ASSERT_TRUE(s.Add(b, TRect{20, 20, 120, 70}));

    const uint32_t start = clock.Now();
    s.MoveTo(50, 40);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !b->NotesOf(kNotifyHoverOwner).empty(); }));
    // The call runs in a pass after the fade's step of that pass.
    for (uint32_t at = 0; at <= 600; at += 50) {
      windowtest::OnWindowThread(s.window.Face(), [&] { b->Draw(nullptr, nullptr); });
      clock.Advance(50);
    }
    bool sawHalf = false;
    for (const RecordingButton::Drawn& d : b->DrawnFaces()) {
      ASSERT_EQ(1u, d.weights.size());
      const double normal = d.weights[0].face[kFaceNormal], hovered = d.weights[0].face[kFaceHovered];
      SCOPED_TRACE(std::to_string(d.time - start) + " ms");
      EXPECT_EQ(kFaceHovered, d.face);
      EXPECT_NEAR(1.0, normal + hovered, 1e-12);
      if (d.time - start == 250) {
        sawHalf = true;
        EXPECT_DOUBLE_EQ(0.5, normal);
        EXPECT_DOUBLE_EQ(0.5, hovered);
      }
      if (d.time - start >= 500) {
        EXPECT_EQ(0.0, normal);
        EXPECT_EQ(1.0, hovered);
      }
    }
    EXPECT_TRUE(sawHalf);
  });
}
