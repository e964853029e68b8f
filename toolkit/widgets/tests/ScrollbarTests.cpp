// The scrollbar under the private X server, driven through XTest: the thumb's place and length
// mirroring the destination, a thumb drag, the scrollbar hiding and showing itself as the
// destination's content shrinks and grows, paging at the press and repeated on a clock the test
// sets, and an arrow held down.
#include <gtest/gtest.h>

#include "testsupport/ManualClock.h"
#include "toolkit/IScrollbar.h"
#include "toolkit/element/Scrolling.h"
#include "toolkit/widgets/WidgetProperties.h"
#include "toolkit/widgets/tests/WidgetTestBed.h"

using testsupport::RecordingKind;
using widgets::SetInteger;
using widgettest::Scene;
using widgettest::Settle;
using windowtest::WithGuiLoop;

namespace {

TPoint Info(IElement* e, int32_t code) {
  TPoint p{-1, -1};
  e->QueryInfo(code, &p, sizeof p);
  return p;
}

bool SetContentHeight(IElement* e, int32_t height) {
  ElementChange change{};
  change.target.contentWidth = Info(e, kInfoSize).x;
  change.target.contentHeight = height;
  return e->HandleEvent(kChangeContentSize, 0, 0, &change, nullptr, 0, 0);
}

// A destination 100 x 100 at (150, 20) of the window with the content height given (its content
// extent counting in its content size), and a
// vertical scrollbar 10 x 100 beside it at (260, 20): arrows 10 high, a track of 80 from y = 30.
struct ScrollScene : Scene {
  IElement* destination = elementtest::NewElement();
  RecordingKind* kind = widgettest::NewKindOver(&IID_Scrollbar);
  IScrollbar* bar = widgettest::FaceOf<IScrollbar>(kind, IID_Scrollbar);

  bool Open(int32_t contentHeight) {
    if (!bar || !Scene::Open() || !Add(destination, TRect{150, 20, 250, 120}, kFlagContentRelative)) return false;
    if (!SetContentHeight(destination, contentHeight)) return false;
    Settle(window.Face());
    bar->SetProperty("scrolldest", destination, kPropertyObject);
    SetInteger(bar, "scrolltype", 1);
    if (!Add(kind, TRect{260, 20, 270, 120})) return false;
    // The arrows, asked for before the scrollbar was in, come in at the pass after it.
    Settle(window.Face());
    return kind->GetChild(0) && kind->GetChild(1);
  }
  int32_t Offset() { return Info(destination, kInfoContentOffset).y; }
  bool Visible() { return (static_cast<uint32_t>(kind->QueryInfo(kInfoFlags, nullptr, 0)) & kFlagVisible) != 0; }
  std::pair<int32_t, int32_t> Thumb() {
    int32_t s = -1, e = -1;
    bar->GetThumbRange(80, &s, &e);
    return {s, e};
  }
  bool ScrollTo(int32_t y) {
    ScrollContentTo(destination, 0, y, nullptr);
    return testsupport::WaitUntil([&] { return Offset() == y; });
  }
};

}  // namespace

// 100 of 300 visible: the thumb is 0 to 26 at offset 0 and 53 to 80 at 200; dragging it 27 pixels
// down scrolls to 100; content that fits hides the scrollbar and growing it shows it again, with no
// call by the owner.
TEST(Scrollbar, TheThumbMirrorsTheDestinationAndDragsIt) {
  WithGuiLoop([] {
    ScrollScene s;
    ASSERT_TRUE(s.Open(300));
    EXPECT_TRUE(s.Visible());
    EXPECT_EQ(100, s.bar->GetPageSize());
    EXPECT_EQ((std::pair<int32_t, int32_t>{0, 26}), s.Thumb());
    ASSERT_TRUE(s.ScrollTo(200));
    EXPECT_EQ((std::pair<int32_t, int32_t>{53, 80}), s.Thumb());
    ASSERT_TRUE(s.ScrollTo(0));

    s.MoveTo(265, 30 + 13);
    s.user.Button(1, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return widgettest::CountPointer(s.kind, kButtonPressed) == 1; }));
    s.MoveTo(265, 30 + 13 + 27);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.Offset() == 100; })) << "offset " << s.Offset();
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return widgettest::CountPointer(s.kind, kButtonReleased) == 1; }));
    Settle(s.window.Face());
    EXPECT_EQ(100, s.Offset());

    ASSERT_TRUE(SetContentHeight(s.destination, 100));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !s.Visible(); }));
    EXPECT_EQ(static_cast<uint32_t>(kModeInactive), s.kind->HitTest(nullptr));
    ASSERT_TRUE(SetContentHeight(s.destination, 300));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.Visible(); }));
  });
}

// A press on the track beside the thumb pages once at once; held with "pagespeed" 0 it pages no
// more. With "pagespeed" 4 a pass that comes 500 ms after the press finds two pages due and
// scrolls both.
TEST(Scrollbar, PagingScrollsEveryPageThatIsDue) {
  WithGuiLoop([] {
    testsupport::ScopedManualClock clock;
    ScrollScene s;
    ASSERT_TRUE(s.Open(1000));
    EXPECT_EQ((std::pair<int32_t, int32_t>{0, 10}), s.Thumb()) << "the least thumb length";
    s.MoveTo(265, 30 + 70);
    s.user.Button(1, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.Offset() == 100; }));
    for (int i = 0; i < 5; ++i) {
      clock.Advance(500);
      Settle(s.window.Face());
    }
    EXPECT_EQ(100, s.Offset());
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return widgettest::CountPointer(s.kind, kButtonReleased) == 1; }));

    SetInteger(s.bar, "pagespeed", 4);
    s.user.Button(1, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return s.Offset() == 200; }));
    Settle(s.window.Face());
    clock.Advance(500);
    Settle(s.window.Face());
    Settle(s.window.Face());
    EXPECT_EQ(400, s.Offset());
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return widgettest::CountPointer(s.kind, kButtonReleased) == 2; }));
    clock.Advance(1000);
    Settle(s.window.Face());
    EXPECT_EQ(400, s.Offset()) << "the release stopped the paging";
  });
}

// "ArrowSpeed" 50: holding the lower arrow scrolls a pixel every 20 ms, the first 20 ms after the
// press.
TEST(Scrollbar, AHeldArrowScrollsAtItsSpeed) {
  WithGuiLoop([] {
    testsupport::ScopedManualClock clock;
    ScrollScene s;
    ASSERT_TRUE(s.Open(300));
    SetInteger(s.bar, "ArrowSpeed", 50);
    s.MoveTo(265, 115);
    s.user.Button(1, true);
    Settle(s.window.Face());
    EXPECT_EQ(0, s.Offset());
    for (int i = 0; i < 5; ++i) {
      clock.Advance(20);
      Settle(s.window.Face());
    }
    Settle(s.window.Face());
    EXPECT_EQ(5, s.Offset());
    s.user.Button(1, false);
  });
}

// The default drawing in the property colours: a sunken track (light edges right and bottom) and
// a raised thumb on it, the arrows at both ends.
TEST(Scrollbar, DrawsTheTrackAndThumbInItsColours) {
  WithGuiLoop([] {
    constexpr uint32_t kTrack = 0xFF203040, kThumb = 0xFF80A0C0, kLight = 0xFFFFFFFF, kDark = 0xFF000000;
    ScrollScene s;
    SetInteger(s.bar, "scrollbarbg", static_cast<int32_t>(kTrack));
    SetInteger(s.bar, "scrollbarfg", static_cast<int32_t>(kThumb));
    SetInteger(s.bar, "scrollbarin", static_cast<int32_t>(0xFFC0C000));
    SetInteger(s.bar, "scrollbarhl", static_cast<int32_t>(kLight));
    SetInteger(s.bar, "scrollbarll", static_cast<int32_t>(kDark));
    ASSERT_TRUE(s.Open(300));
    Settle(s.window.Face());
    const testsupport::WindowRect area{widgettest::kLeft + 255, widgettest::kTop + 15, 20, 110};
    // Window (x, y) in the picture: (x - 255, y - 15). The thumb spans y 30 to 56, the track 30 to
    // 110, both x 260 to 270.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return windowtest::Screenshot(area).At(10, 28) == kThumb; }));
    const testsupport::PngPicture shot = windowtest::Screenshot(area);
    const struct {
      int x, y;
      uint32_t colour;
      const char* what;
    } pixels[] = {
        {10, 28, kThumb, "thumb"},
        {5, 15, kLight, "thumb's top edge"},
        {5, 30, kLight, "thumb's left edge"},
        {14, 28, kDark, "thumb's right edge"},
        {10, 40, kDark, "thumb's bottom edge"},
        {10, 70, kTrack, "track"},
        {14, 70, kLight, "track's right edge"},
        {5, 70, kDark, "track's left edge"},
    };
    for (const auto& p : pixels) EXPECT_EQ(p.colour, shot.At(p.x, p.y)) << p.what;
    windowtest::ExpectLikeReference(shot, "scrollbar_default", 2, "toolkit/widgets/tests/reference");
  });
}
