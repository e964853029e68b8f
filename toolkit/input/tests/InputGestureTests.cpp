// The input dispatcher's gestures and captures under the private X server, driven through XTest: a
// window dragged by its root docks to another window's dock point and then follows it; pans by
// their code; drag limits; explicit capture, its end and its loss; releasing everything; captures
// dropped when their element leaves the window; the modal stack giving back what it saved; and the
// capture's timer reporting a pointer that a moving window left behind.
#include <memory>

#include "toolkit/IPlacement.h"
#include "toolkit/input/InputDispatcher.h"
#include "toolkit/input/tests/InputScene.h"

using inputtest::operator==;
using inputtest::KeyEvents;
using inputtest::NoteValues;
using inputtest::PointerValues;
using inputtest::PositionOf;
using inputtest::Scene;
using inputtest::ScrollOf;
using testsupport::RecordingKind;
using testsupport::WaitUntil;
using windowtest::WithGuiLoop;

namespace {

// A dock point on the element (the element holds it from then on).
void AddDockPoint(IElement* element, const char16_t* name, double alignX, double alignY, bool master) {
  void* out = nullptr;
  ASSERT_EQ(kOk, elementtest::LocalCreate(CLSID_Tovrin, IID_Placement, &out, nullptr));
  auto* point = static_cast<IPlacement*>(out);
  ASSERT_TRUE(point->Set(reinterpret_cast<const unsigned short*>(name), 0, 0, alignX, alignY, master));
  ASSERT_TRUE(element->AddDockPoint(point, master));
  point->Release();
}

// The codes of the element's dock notifications (32), in order.
std::vector<int32_t> DockCodes(RecordingKind* kind) {
  std::vector<int32_t> out;
  for (const RecordingKind::Note& n : kind->NotesOf(kNotifyDocking)) out.push_back(n.dock.code);
  return out;
}

TPoint ScreenOf(Scene& s) {
  TPoint at{-1, -1};
  s.window.Impl()->ScreenPosition(&at);
  return at;
}

// Whether the window is placed at the screen point and the server shows it there (what the user
// sees before moving on: a pointer event the server made before the window got there would be
// measured from where it was).
bool PlacedAt(testsupport::ServerView& view, Scene& s, TPoint at) {
  if (!(ScreenOf(s) == at)) return false;
  const TPoint origin = s.window.Impl()->Origin();
  const testsupport::WindowFacts facts = view.Facts(s.window.Handle());
  return facts.x == at.x - origin.x && facts.y == at.y - origin.y;
}

std::string Text(TPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

std::string Calls(RecordingKind* k) {
  std::string t;
  for (auto& c : k->PointerCalls())
    t += " " + std::to_string(c.code) + "@" + Text(c.point) + "=" + std::to_string(c.value);
  t += " keys";
  for (auto& c : k->KeyCalls()) t += " " + std::to_string(c.code);
  return t;
}

}  // namespace

TEST(InputGestures, ADraggedWindowDocksToAnotherAndFollowsIt) {
  WithGuiLoop([] {
    // The upper window has a master point at its lower left corner, the lower one a slave point of
    // the same name at its upper left corner; both roots are dragged by the user.
    testsupport::ServerView view(windowtest::DisplayName());
    Scene upper(100, 60, 200, 100);
    upper.picture = [](int, int) { return 0xFF2050C0u; };
    upper.root->SetHitCode(kModeDrag | kModeActive);
    AddDockPoint(upper.root, u"under", 0, 1, true);
    ASSERT_TRUE(upper.Open());
    Scene lower(100, 260, 200, 100);
    lower.picture = [](int, int) { return 0xFFE08020u; };
    lower.root->SetHitCode(kModeDrag | kModeActive);
    AddDockPoint(lower.root, u"under", 0, 0, false);
    ASSERT_TRUE(lower.Open());

    // Held at (50, 40) and moved up: at 50 pixels from the point nothing docks; at 5 it docks and
    // the window takes the master point's place exactly.
    lower.MoveTo(50, 40);
    lower.user.Button(1, true);
    lower.user.MoveTo(150, 250);
    ASSERT_TRUE(WaitUntil([&] { return PlacedAt(view, lower, TPoint{100, 210}); })) << Text(ScreenOf(lower));
    // That move's pass is over: a move applied after the dock would take the window out of it.
    lower.Settle();
    EXPECT_TRUE(DockCodes(lower.root).empty());
    lower.user.MoveTo(150, 205);
    ASSERT_TRUE(WaitUntil([&] { return PlacedAt(view, lower, TPoint{100, 160}); })) << Text(ScreenOf(lower));
    // Moved on within the range the dock holds; the window stays at its place.
    const size_t moves = Scene::Count(lower.root, kPointerMove);
    lower.user.MoveTo(153, 208);
    ASSERT_TRUE(WaitUntil([&] { return Scene::Count(lower.root, kPointerMove) > moves; }));
    lower.Settle();
    lower.user.Button(1, false);
    // The click that opened the window was a drag of its own.
    ASSERT_TRUE(WaitUntil([&] { return NoteValues(lower.root, kNotifyDrag).size() == 4; }));
    EXPECT_EQ((std::vector<int32_t>{kDockSlaveDocked}), DockCodes(lower.root));
    EXPECT_EQ((std::vector<int32_t>{kDockMasterDocked}), DockCodes(upper.root));
    ASSERT_EQ(1u, lower.root->NotesOf(kNotifyDocking).size());
    EXPECT_EQ(TString<unsigned short>(W(u"under")), lower.root->NotesOf(kNotifyDocking)[0].dock.name);
    // Both windows list their roots as docked.
    EXPECT_TRUE(lower.window.Impl()->ListsDocked(lower.root));
    EXPECT_TRUE(upper.window.Impl()->ListsDocked(upper.root));
    lower.Settle();
    EXPECT_TRUE(ScreenOf(lower) == (TPoint{100, 160})) << Text(ScreenOf(lower));

    // The upper window dragged by (30, -20): the docked one goes along and stays docked.
    // The press activates the window (which looks at where the pointer is then): the move waits
    // for it.
    upper.MoveTo(50, 40);
    upper.user.Button(1, true);
    ASSERT_TRUE(WaitUntil([&] { return Scene::Count(upper.root, kPointerLeftDown) == 2; }));
    upper.user.MoveTo(180, 80);
    ASSERT_TRUE(WaitUntil([&] { return PlacedAt(view, upper, TPoint{130, 40}); })) << Text(ScreenOf(upper));
    upper.user.Button(1, false);
    ASSERT_TRUE(WaitUntil([&] { return PlacedAt(view, lower, TPoint{130, 140}); })) << Text(ScreenOf(lower));
    EXPECT_EQ((std::vector<int32_t>{kDockSlaveDocked}), DockCodes(lower.root));
    EXPECT_TRUE(lower.window.Impl()->ListsDocked(lower.root));
    // On the screen the two fill the rectangle they make together: they meet without a gap or an
    // overlap (the desktop around them is another test's).
    windowtest::ExpectLikeReference(windowtest::Screenshot({130, 40, 200, 200}), "docked_windows", 0);
  });
}

TEST(InputGestures, EachPanCodeMovesItsOwnAxes) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    struct Case {
      uint32_t code;
      TPoint scroll;  // after the pointer moved by (-15, -10)
    };
    const Case cases[] = {{kModePanX, {15, 0}}, {kModePanY, {0, 10}}, {kModePan, {15, 10}}};
    int left = 10;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      RecordingKind* e = s.Add(TRect{left, 20, left + 80, 100}, c.code | kModeActive);
      ElementChange content{};
      content.target.contentWidth = 400;
      content.target.contentHeight = 400;
      ASSERT_TRUE(e->HandleEvent(kChangeContentSize, 0, 0, &content, nullptr, 0, 0));
      s.PressAndMove(left + 40, 60, left + 25, 50);
      ASSERT_TRUE(WaitUntil([&] { return !e->NotesOf(kNotifyPanning).empty(); }));
      s.user.Button(1, false);
      ASSERT_TRUE(WaitUntil([&] { return NoteValues(e, kNotifyPan).size() == 2; }));
      s.Settle();
      EXPECT_TRUE(ScrollOf(e) == c.scroll) << Text(ScrollOf(e));
      EXPECT_TRUE(e->NotesOf(kNotifyPanning).back().point == c.scroll);
      EXPECT_EQ((std::vector<intptr_t>{1, 0}), NoteValues(e, kNotifyPan));
      left += 90;
    }
  });
}

TEST(InputGestures, DragLimitsKeepTheElementWithinThem) {
  WithGuiLoop([] {
    Scene s;  // 300 x 200
    ASSERT_TRUE(s.Open());
    RecordingKind* e = s.Add(TRect{100, 80, 160, 120}, kModeDrag | kModeActive);
    // At least (10, 5) from the parent's origin, at most the parent's size less the element's.
    const TPoint low{10, 5}, high{-60, -40};
    const TPointF none{0, 0}, whole{1, 1};
    ASSERT_TRUE(e->SetDragLimit(kDragLimitMinimum, true, &low, &none));
    ASSERT_TRUE(e->SetDragLimit(kDragLimitMaximum, true, &high, &whole));
    s.PressAndMove(110, 90, 295, 195);
    ASSERT_TRUE(WaitUntil([&] { return PositionOf(e) == TPoint{240, 160}; })) << Text(PositionOf(e));
    s.MoveTo(2, 2);
    ASSERT_TRUE(WaitUntil([&] { return PositionOf(e) == TPoint{10, 5}; })) << Text(PositionOf(e));
    s.MoveTo(50, 50);  // within the limits the element follows the pointer again
    ASSERT_TRUE(WaitUntil([&] { return PositionOf(e) == TPoint{40, 40}; })) << Text(PositionOf(e));
    s.user.Button(1, false);
    ASSERT_TRUE(WaitUntil([&] { return NoteValues(e, kNotifyDrag).size() == 2; }));
  });
}

TEST(InputGestures, AnExplicitCaptureTakesThePointerUntilItEndsOrIsTaken) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    InputDispatcher& input = s.window.Impl()->Dispatcher();
    RecordingKind* a = s.Add(TRect{20, 20, 120, 100}, kModeActive);
    RecordingKind* b = s.Add(TRect{150, 20, 250, 100}, kModeActive);
    ASSERT_TRUE(s.window.Impl()->CaptureControl(a, kCapturePointer, nullptr));
    EXPECT_EQ(kPointerCaptured, input.StateBits());
    // Over b, over a, then outside the window (the native grab holds it): every move is a's, with
    // the capture in its word; the hover owner bit follows whether a is hit.
    s.MoveTo(200, 60);
    s.MoveTo(70, 60);
    s.MoveTo(200, 60);
    s.MoveTo(-50, -50);
    ASSERT_TRUE(WaitUntil([&] { return Scene::Count(a, kPointerMove) == 4; })) << Scene::Count(a, kPointerMove);
    std::vector<std::vector<int64_t>> moves;
    for (const RecordingKind::InputCall& c : a->PointerCalls())
      if (c.code == kPointerMove) moves.push_back({c.point.x, c.point.y, (c.mode & kWordCaptured) ? 1 : 0});
    EXPECT_EQ((std::vector<std::vector<int64_t>>{{180, 40, 1}, {50, 40, 1}, {180, 40, 1}, {-70, -70, 1}}), moves);
    EXPECT_EQ((std::vector<intptr_t>{1, 0}), PointerValues(a, kPointerHoverOwner));
    EXPECT_EQ(0u, Scene::Count(b, kPointerMove));

    // Operation 3 ends it: b hears the pointer again.
    ASSERT_TRUE(s.window.Impl()->CaptureControl(a, kCaptureEndPointer, nullptr));
    EXPECT_EQ(0u, input.StateBits() & kPointerCaptured);
    s.MoveTo(210, 60);
    ASSERT_TRUE(WaitUntil([&] { return Scene::Count(b, kPointerMove) == 1; }));

    // A capture taken by another element: the one that held it hears who took it.
    ASSERT_TRUE(s.window.Impl()->CaptureControl(a, kCapturePointer, nullptr));
    ASSERT_TRUE(s.window.Impl()->CaptureControl(b, kCapturePointer, nullptr));
    EXPECT_EQ(b, input.PointerOwner());
    EXPECT_EQ((std::vector<intptr_t>{reinterpret_cast<intptr_t>(static_cast<IElement*>(b))}),
              PointerValues(a, kPointerCaptureLost));
    // Any button's release ends an explicit capture; the press went to the owner.
    s.MoveTo(70, 60);
    s.user.Click(3);
    ASSERT_TRUE(WaitUntil([&] { return Scene::Count(b, kPointerRightUp) == 1; }));
    EXPECT_EQ(0u, Scene::Count(a, kPointerRightDown));
    EXPECT_EQ(0u, input.StateBits() & kPointerCaptured);
  });
}

TEST(InputGestures, ReleasingEverythingEndsADrag) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    RecordingKind* e = s.Add(TRect{20, 20, 80, 60}, kModeDrag | kModeActive);
    s.PressAndMove(30, 30, 45, 40);
    ASSERT_TRUE(WaitUntil([&] { return PositionOf(e) == TPoint{35, 30}; })) << Text(PositionOf(e));
    ASSERT_TRUE(s.window.Impl()->CaptureControl(nullptr, kCaptureReleaseAll, nullptr));
    EXPECT_EQ(0u, s.window.Impl()->Dispatcher().StateBits());
    EXPECT_EQ((std::vector<intptr_t>{1, 0}), NoteValues(e, kNotifyDrag));
    const size_t rootMoves = Scene::Count(s.root, kPointerMove);
    s.MoveTo(150, 150);
    ASSERT_TRUE(WaitUntil([&] { return Scene::Count(s.root, kPointerMove) > rootMoves; }));
    s.user.Button(1, false);
    s.Settle();
    EXPECT_TRUE(PositionOf(e) == (TPoint{35, 30})) << Text(PositionOf(e));
  });
}

TEST(InputGestures, AnElementLeavingTheWindowLosesTheFocusAndThePointer) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    InputDispatcher& input = s.window.Impl()->Dispatcher();
    RecordingKind* e = s.Add(TRect{20, 20, 120, 100}, kModeInputFocus | kModeActive, kFlagTakesFocus);
    s.MoveTo(50, 50);
    s.user.Click(1);
    // e took the focus when it came; the click's release would end the capture: it is waited for.
    ASSERT_TRUE(WaitUntil([&] { return KeyEvents(e).size() == 1 && Scene::Count(e, kPointerLeftUp) == 1; }));
    ASSERT_TRUE(s.window.Impl()->CaptureControl(e, kCapturePointer, nullptr));
    ASSERT_TRUE(e->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0));
    // What they lost is told once the locks are left.
    ASSERT_TRUE(WaitUntil([&] { return KeyEvents(e).size() == 2 && !PointerValues(e, kPointerCaptureLost).empty(); }))
        << Calls(e);
    EXPECT_EQ(nullptr, input.FocusElement());
    EXPECT_EQ(nullptr, input.PointerOwner());
    EXPECT_EQ((std::vector<std::vector<int64_t>>{{kKeyFocusGained, 0}, {kKeyFocusLost, 0}}), KeyEvents(e));
    EXPECT_EQ((std::vector<intptr_t>{0}), PointerValues(e, kPointerCaptureLost));
  });
}

TEST(InputGestures, PoppingTheModalElementGivesBackTheFocusAndLooksAtThePointerAgain) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    InputDispatcher& input = s.window.Impl()->Dispatcher();
    RecordingKind* x = s.Add(TRect{20, 20, 120, 100}, kModeInputFocus | kModeActive, kFlagTakesFocus);
    RecordingKind* modal = s.Add(TRect{150, 20, 250, 100}, kModeActive);
    // x took the focus when it came (no element had it); the click is waited for as well.
    s.MoveTo(40, 40);
    s.MoveTo(50, 50);
    s.user.Click(1);
    ASSERT_TRUE(WaitUntil([&] { return Scene::Count(x, kPointerLeftUp) == 1; }));
    EXPECT_EQ(x, input.FocusElement());
    // Pushed: the focus outside the modal element goes; the pointer leaves x and, back over it,
    // x does not hear it.
    ASSERT_TRUE(modal->HandleEvent(kEventPushModal, 0, 0, nullptr, nullptr, 0, 0));
    EXPECT_EQ(nullptr, input.FocusElement());
    s.MoveTo(200, 150);
    ASSERT_TRUE(WaitUntil([&] { return PointerValues(x, kPointerInside).size() == 2; }))
        << Calls(x) << " modal " << Calls(modal);
    const size_t modalMoves = Scene::Count(modal, kPointerMove);
    s.MoveTo(60, 60);
    s.MoveTo(200, 60);  // shows that the move over x was handled
    ASSERT_TRUE(WaitUntil([&] { return Scene::Count(modal, kPointerMove) > modalMoves; }));
    s.MoveTo(60, 60);
    s.Settle();
    EXPECT_EQ((std::vector<intptr_t>{1, 0}), PointerValues(x, kPointerInside));
    // Popped from this thread: the focus comes back at once, and the window's thread, woken,
    // looks at the pointer again, where x now hears it without the pointer moving.
    ASSERT_TRUE(modal->HandleEvent(kEventPopModal, 0, 0, nullptr, nullptr, 0, 0));
    EXPECT_EQ(x, input.FocusElement());
    EXPECT_EQ((std::vector<std::vector<int64_t>>{{kKeyFocusGained, 0}, {kKeyFocusLost, 0}, {kKeyFocusGained, 0}}),
              KeyEvents(x));
    ASSERT_TRUE(WaitUntil([&] { return PointerValues(x, kPointerInside).size() == 3; }));
    EXPECT_EQ((std::vector<intptr_t>{1, 0, 1}), PointerValues(x, kPointerInside));
  });
}

TEST(InputGestures, WhileCapturedAWindowMovedUnderAStillPointerHearsWhereItIs) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    RecordingKind* a = s.Add(TRect{20, 20, 120, 100}, kModeActive);
    ASSERT_TRUE(s.window.Impl()->CaptureControl(a, kCapturePointer, nullptr));
    s.MoveTo(70, 60);  // the grab and its timer begin with this record
    ASSERT_TRUE(WaitUntil([&] { return Scene::Count(a, kPointerMove) == 1; }));
    // The window moves 20 to the right; the pointer stays.
    ElementChange to{};
    to.target.x = s.left + 20;
    to.target.y = s.top;
    ASSERT_TRUE(s.root->HandleEvent(kChangePosition, 0, 0, &to, nullptr, 0, 0));
    auto last = [&] {
      TPoint p{-1, -1};
      for (const RecordingKind::InputCall& c : a->PointerCalls())
        if (c.code == kPointerMove) p = c.point;
      return p;
    };
    ASSERT_TRUE(WaitUntil([&] { return last() == TPoint{30, 40}; })) << Text(last());
    ASSERT_TRUE(s.window.Impl()->CaptureControl(a, kCaptureEndPointer, nullptr));
  });
}
