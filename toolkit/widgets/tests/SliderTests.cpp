// The position button under the private X server, pressed and dragged through XTest: absolute
// presses in the four directions, the pointer put on the handle at the release, relative drags, a
// drag ended by another element taking the capture, and the range and setters of a new slider.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/IPositionButton.h"
#include "toolkit/widgets/WidgetProperties.h"
#include "toolkit/widgets/tests/WidgetTestBed.h"

using testsupport::RecordingKind;
using widgets::IntegerOr;
using widgets::Lookup;
using widgets::SetInteger;
using widgettest::CountPointer;
using widgettest::CursorCount;
using widgettest::NotesOf;
using widgettest::Scene;
using windowtest::WithGuiLoop;

namespace {

bool SetText(IElement* e, const char* name, const char* text) {
  std::u16string wide(text, text + std::char_traits<char>::length(text));
  return e->SetProperty(name, const_cast<char16_t*>(wide.c_str()), kPropertyText);
}

bool operator==(TPoint a, TPoint b) { return a.x == b.x && a.y == b.y; }

struct Slider {
  RecordingKind* kind = widgettest::NewKindOver(&IID_PositionButton);
  IPositionButton* face = widgettest::FaceOf<IPositionButton>(kind, IID_PositionButton);
};

// A slider on rect of the scene with the orientation and relative mode, pressed at (x, y) of the
// window, moved to (toX, toY) and released there; answers once its drag ended.
Slider Drag(Scene& s, TRect rect, const char* orientation, bool relative, TPoint press, TPoint to) {
  Slider slider;
  EXPECT_TRUE(slider.face);
  SetText(slider.face, "orientation", orientation);
  SetInteger(slider.face, "relative", relative ? 1 : 0);
  EXPECT_TRUE(s.Add(slider.kind, rect));
  s.MoveTo(press.x, press.y);
  s.user.Button(1, true);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return CountPointer(slider.kind, kButtonPressed) == 1; }));
  if (!(to == press)) {
    s.MoveTo(to.x, to.y);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return CountPointer(slider.kind, kButtonDragged) >= 1; }));
  }
  s.user.Button(1, false);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return NotesOf(slider.kind, kNotifyValueFinal).size() == 1; }));
  return slider;
}

}  // namespace

// Range 0 to 65536 on tracks 100 long: the value of the pressed place, measured from the end the
// direction starts at, held within the range when the pointer leaves the track; the pointer ends
// on the handle, the middle across the track.
TEST(PositionButton, APressSetsTheValueOfItsPlaceInEachDirection) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    const struct Case {
      const char* orientation;
      TRect rect;
      TPoint press, to;
      int32_t value;
      TPoint handle;  // window coordinates
    } cases[] = {
        {"left_to_right", {20, 20, 120, 40}, {70, 30}, {70, 30}, 32768, {70, 30}},
        {"left_to_right", {20, 50, 120, 70}, {70, 60}, {170, 60}, 65536, {120, 60}},
        {"right_to_left", {20, 80, 120, 100}, {45, 90}, {45, 90}, 49152, {45, 90}},
        {"VERTICAL", {150, 20, 170, 120}, {160, 45}, {160, 45}, 16384, {160, 45}},
        {"bottom_to_top", {180, 20, 200, 120}, {190, 45}, {190, 45}, 49152, {190, 45}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.orientation) + " to " + std::to_string(c.value));
      Slider slider = Drag(s, c.rect, c.orientation, false, c.press, c.to);
      EXPECT_EQ(c.value, slider.face->GetValue());
      EXPECT_EQ(std::vector<intptr_t>{c.value}, NotesOf(slider.kind, kNotifyValueFinal));
      ASSERT_FALSE(NotesOf(slider.kind, kNotifyValueChanged).empty());
      EXPECT_EQ(c.value, NotesOf(slider.kind, kNotifyValueChanged).back());
      EXPECT_TRUE(testsupport::WaitUntil([&] { return s.Pointer() == c.handle; }))
          << "the pointer is at " << s.Pointer().x << ", " << s.Pointer().y;
      EXPECT_EQ(0, CursorCount(s.window.Face()));
    }
  });
}

// Relative: a press that does not move keeps the value (nothing proposed); a drag moves the value
// at the press by the travel, 65536 / 100 a pixel, and the pointer goes back to the press point.
TEST(PositionButton, ARelativeDragMovesByTheTravelOnly) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    Slider bare = Drag(s, TRect{20, 20, 120, 40}, "left_to_right", true, TPoint{70, 30}, TPoint{70, 30});
    EXPECT_EQ(0, bare.face->GetValue());
    EXPECT_TRUE(NotesOf(bare.kind, kNotifyValueProposed).empty());

    Slider moved = Drag(s, TRect{20, 50, 120, 70}, "right_to_left", true, TPoint{70, 60}, TPoint{60, 60});
    EXPECT_EQ(6554, moved.face->GetValue());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return s.Pointer() == TPoint{70, 60}; }));
  });
}

// The capture taken away during a drag ends it where it was: the value stays, 260 comes once and
// the pointer shows again.
TEST(PositionButton, ALostCaptureEndsTheDragKeepingTheValue) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    Slider slider;
    ASSERT_TRUE(s.Add(slider.kind, TRect{20, 20, 120, 40}));
    s.MoveTo(70, 30);
    s.user.Button(1, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return slider.face->GetValue() == 32768; }));
    EXPECT_TRUE(slider.face->IsDragging());
    ASSERT_TRUE(s.root->HandleEvent(kEventCapturePointer, 0, 0, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CountPointer(slider.kind, kButtonReleased) == 1; }));
    widgettest::Settle(s.window.Face());
    EXPECT_EQ(32768, slider.face->GetValue());
    EXPECT_FALSE(slider.face->IsDragging());
    EXPECT_EQ(std::vector<intptr_t>{32768}, NotesOf(slider.kind, kNotifyValueFinal));
    EXPECT_EQ(0, CursorCount(s.window.Face()));
    s.user.Button(1, false);
    s.root->HandleEvent(kEventReleasePointer, 0, 0, nullptr, nullptr, 0, 0);
  });
}

// A new slider without a range gets 0 to 65536; the setters refuse what is out of range or
// already set; a range of one value answers position 0.
TEST(PositionButton, ANewSliderHasItsRangeAndSetters) {
  Slider slider;
  ASSERT_NE(nullptr, slider.face);
  EXPECT_EQ(0, IntegerOr(slider.face, "posbutton_min", Lookup::kOwn, -1));
  EXPECT_EQ(65536, IntegerOr(slider.face, "posbutton_max", Lookup::kOwn, -1));
  EXPECT_TRUE(slider.face->SetPosition(0.5));
  EXPECT_EQ(32768, slider.face->GetValue());
  EXPECT_FALSE(slider.face->SetValue(32768));
  EXPECT_FALSE(slider.face->SetValue(65537));
  EXPECT_FALSE(slider.face->SetPosition(-0.1));
  TPoint p{40, 0};
  EXPECT_EQ(0, slider.face->ValueFromPoint(&p)) << "a track without length gives min";

  SetInteger(slider.face, "posbutton_min", 7);
  SetInteger(slider.face, "posbutton_max", 7);
  EXPECT_TRUE(slider.face->SetValue(7));
  EXPECT_EQ(0.0, slider.face->GetPosition());
  EXPECT_EQ(0.0, slider.face->PositionFromPoint(&p));
  slider.kind->Release();
}
