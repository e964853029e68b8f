// The radial knob under the private X server, dragged through XTest: the linear drag with the
// pointer hidden and put back at the press point after every move, the radial drag by the
// pointer's angle, a drag ended by another element taking the capture, and the setters.
#include <gtest/gtest.h>

#include "toolkit/IRadialKnob.h"
#include "toolkit/widgets/WidgetProperties.h"
#include "toolkit/widgets/tests/WidgetTestBed.h"

using testsupport::RecordingKind;
using widgets::SetInteger;
using widgettest::CursorCount;
using widgettest::NotesOf;
using widgettest::Scene;
using windowtest::WithGuiLoop;

namespace {

// A knob 0 to 100 at (20, 20, 80, 80) of the scene (its centre at (50, 50) of the window), below a
// recording kind.
struct KnobScene : Scene {
  RecordingKind* kind = widgettest::NewKindOver(&IID_RadialKnob);
  IRadialKnob* knob = widgettest::FaceOf<IRadialKnob>(kind, IID_RadialKnob);

  bool Open() {
    if (!knob || !Scene::Open()) return false;
    SetInteger(knob, "posbutton_max", 100);
    return Add(kind, TRect{20, 20, 80, 80});
  }
  bool PressAt(int x, int y) {
    MoveTo(x, y);
    user.Button(1, true);
    return testsupport::WaitUntil([&] { return widgettest::CountPointer(kind, kButtonPressed) == 1; });
  }
};

bool operator==(TPoint a, TPoint b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// Sensitivity 150: 10 pixels to the right are 0.015 of the turn, value 2; the pointer is hidden
// from the press to the release and back at the press point after the move.
TEST(RadialKnob, ALinearDragHidesThePointerAndPutsItBack) {
  WithGuiLoop([] {
    KnobScene s;
    ASSERT_TRUE(s.Open());
    IWindow* window = s.window.Face();
    ASSERT_EQ(0, CursorCount(window));
    ASSERT_TRUE(s.PressAt(50, 50));
    EXPECT_EQ(-1, CursorCount(window));

    s.MoveTo(60, 50);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !NotesOf(s.kind, kNotifyValueProposed).empty(); }));
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return s.Pointer() == TPoint{50, 50};
    })) << "the pointer is at "
        << s.Pointer().x << ", " << s.Pointer().y;
    EXPECT_EQ(2, s.knob->GetValue());
    EXPECT_NEAR(0.015, s.knob->GetPosition(), 1e-12);
    EXPECT_EQ(2, NotesOf(s.kind, kNotifyValueProposed)[0]);
    // The outermost element answered 258: 259 follows.
    ASSERT_FALSE(NotesOf(s.kind, kNotifyValueChanged).empty());
    EXPECT_EQ(2, NotesOf(s.kind, kNotifyValueChanged)[0]);
    EXPECT_EQ(-1, CursorCount(window));

    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return NotesOf(s.kind, kNotifyValueFinal).size() == 1; }));
    EXPECT_EQ(2, NotesOf(s.kind, kNotifyValueFinal)[0]);
    EXPECT_EQ(0, CursorCount(window));
  });
}

// The capture taken by another element during a drag reaches the knob as the loss and as the
// button's release: the drag ends once, with one 260, and the pointer shows again.
TEST(RadialKnob, ALostCaptureEndsTheDragOnce) {
  WithGuiLoop([] {
    KnobScene s;
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(s.PressAt(50, 50));
    ASSERT_TRUE(s.root->HandleEvent(kEventCapturePointer, 0, 0, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return widgettest::CountPointer(s.kind, kButtonReleased) == 1; }));
    widgettest::Settle(s.window.Face());
    EXPECT_EQ(1u, widgettest::CountPointer(s.kind, kPointerCaptureLost));
    EXPECT_EQ(std::vector<intptr_t>{0}, NotesOf(s.kind, kNotifyValueFinal));
    EXPECT_EQ(0, CursorCount(s.window.Face()));
    s.user.Button(1, false);
    s.root->HandleEvent(kEventReleasePointer, 0, 0, nullptr, nullptr, 0, 0);
  });
}

// Radial mode with the default angles: the position is the pointer's angle clockwise from
// straight down; the pointer is neither hidden nor moved.
TEST(RadialKnob, ARadialDragFollowsThePointersAngle) {
  WithGuiLoop([] {
    KnobScene s;
    ASSERT_TRUE(s.Open());
    SetInteger(s.knob, "radialknob", 1);
    SetInteger(s.knob, "radialknobcontrol", 1);
    ASSERT_TRUE(s.PressAt(50, 52));
    EXPECT_EQ(0, CursorCount(s.window.Face()));
    const struct {
      int x, y;
      int32_t value;
    } cases[] = {{25, 50, 25}, {50, 25, 50}, {75, 50, 75}};
    size_t seen = NotesOf(s.kind, kNotifyValueProposed).size();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
      s.MoveTo(c.x, c.y);
      ASSERT_TRUE(testsupport::WaitUntil([&] { return NotesOf(s.kind, kNotifyValueProposed).size() > seen; }));
      seen = NotesOf(s.kind, kNotifyValueProposed).size();
      EXPECT_EQ(c.value, NotesOf(s.kind, kNotifyValueProposed).back());
      EXPECT_TRUE(s.Pointer() == (TPoint{c.x, c.y}));
    }
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return NotesOf(s.kind, kNotifyValueFinal).size() == 1; }));
    EXPECT_EQ(75, NotesOf(s.kind, kNotifyValueFinal)[0]);
  });
}

// The setters refuse what is out of range; a range of one value puts it at position 0.
TEST(RadialKnob, SettersKeepTheKnobInItsRange) {
  RecordingKind* kind = widgettest::NewKindOver(&IID_RadialKnob);
  IRadialKnob* knob = widgettest::FaceOf<IRadialKnob>(kind, IID_RadialKnob);
  ASSERT_NE(nullptr, knob);
  SetInteger(knob, "posbutton_min", 10);
  SetInteger(knob, "posbutton_max", 110);
  EXPECT_TRUE(knob->SetPosition(0.5));
  EXPECT_EQ(60, knob->GetValue());
  EXPECT_FALSE(knob->SetPosition(1.5));
  EXPECT_FALSE(knob->SetValue(111));
  EXPECT_FALSE(knob->SetValue(60));
  EXPECT_TRUE(knob->SetValue(35));
  EXPECT_DOUBLE_EQ(0.25, knob->GetPosition());
  EXPECT_EQ(35, knob->GetValue());

  SetInteger(knob, "posbutton_min", 50);
  SetInteger(knob, "posbutton_max", 50);
  EXPECT_TRUE(knob->SetValue(50));
  EXPECT_EQ(0.0, knob->GetPosition());
  kind->Release();
}
