// The input dispatcher under the private X server, driven through XTest as a user would: the hover
// set as the pointer crosses elements, a drag that follows the pointer (and that another button
// does not end), a resize by the lower right corner, keys to the focus element and, without one,
// to the global key hook, and a press outside every element while a modal element is open.
#include <X11/keysym.h>

#include <atomic>
#include <memory>

#include "testsupport/x11/DropSource.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/input/InputDispatcher.h"
#include "toolkit/input/tests/InputScene.h"

using inputtest::operator==;
using inputtest::Scene;
using testsupport::RecordingKind;
using windowtest::WithGuiLoop;

namespace {

constexpr int kLeft = 100, kTop = 100;  // where the scene's window is on the screen

// The values of the element's inside events (0x1011), as (sequence stamp, value) of its notes.
std::vector<std::pair<uint32_t, intptr_t>> InsideNotes(RecordingKind* kind) {
  std::vector<std::pair<uint32_t, intptr_t>> out;
  for (const RecordingKind::Note& n : kind->NotesOf(kNotifyPointerInside)) out.emplace_back(n.time, n.value);
  return out;
}

std::vector<intptr_t> InsideValues(RecordingKind* kind) { return inputtest::PointerValues(kind, kPointerInside); }

}  // namespace

TEST(InputDispatcher, MovesOverTwoElementsEnterAndLeaveInOrder) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    RecordingKind* a = s.Add(TRect{20, 20, 120, 120}, kModeActive);
    RecordingKind* b = s.Add(TRect{150, 20, 250, 120}, kModeActive);
    s.MoveTo(70, 70);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return InsideValues(a).size() == 1; }));
    s.MoveTo(200, 70);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return InsideValues(b).size() == 1; }));
    s.MoveTo(200, 160);  // the root alone
    ASSERT_TRUE(testsupport::WaitUntil([&] { return InsideValues(b).size() == 2; }));
    EXPECT_EQ((std::vector<intptr_t>{1, 0}), InsideValues(a));
    EXPECT_EQ((std::vector<intptr_t>{1, 0}), InsideValues(b));
    // The pointer events carried no point; crossing from a to b, a left before b entered.
    for (const RecordingKind::InputCall& c : a->PointerCalls())
      if (c.code == kPointerInside) {
        EXPECT_FALSE(c.withPoint);
      }
    const auto na = InsideNotes(a), nb = InsideNotes(b);
    ASSERT_EQ(2u, na.size());
    ASSERT_EQ(2u, nb.size());
    EXPECT_LT(na[0].first, na[1].first);
    EXPECT_LT(na[1].first, nb[0].first);
    EXPECT_LT(nb[0].first, nb[1].first);
    // The root stayed under the pointer all along: it entered once and never left.
    EXPECT_EQ((std::vector<intptr_t>{1}), InsideValues(s.root));
  });
}

TEST(InputDispatcher, ADragFollowsThePointerAndOnlyItsButtonEndsIt) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    RecordingKind* e = s.Add(TRect{20, 20, 80, 60}, kModeDrag | kModeActive);
    s.PressAndMove(30, 30, 45, 40);
    s.MoveTo(60, 50);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return inputtest::PositionOf(e) == TPoint{50, 40}; }))
        << inputtest::PositionOf(e).x << "," << inputtest::PositionOf(e).y;
    // The right button's press and release go to the dragged element and end nothing.
    s.user.Click(3);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Scene::Count(e, kPointerRightUp) == 1; }));
    s.MoveTo(100, 90);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return inputtest::PositionOf(e) == TPoint{90, 80}; }))
        << inputtest::PositionOf(e).x << "," << inputtest::PositionOf(e).y;
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Scene::Count(e, kPointerLeftUp) == 1; }));
    std::vector<intptr_t> drag;
    for (const RecordingKind::Note& n : e->NotesOf(kNotifyDrag)) drag.push_back(n.value);
    EXPECT_EQ((std::vector<intptr_t>{1, 0}), drag);
    // Over once it ended: a move leaves the element where it is.
    const size_t rootMoves = Scene::Count(s.root, kPointerMove);
    s.MoveTo(150, 150);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Scene::Count(s.root, kPointerMove) > rootMoves; }));
    s.Settle();
    EXPECT_TRUE(inputtest::PositionOf(e) == (TPoint{90, 80}));
  });
}

TEST(InputDispatcher, ABottomRightResizeChangesTheSizeAndTellsIt) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    RecordingKind* e = s.Add(TRect{20, 20, 120, 100}, kModeBottomRight | kModeActive);
    s.PressAndMove(110, 90, 125, 100);
    s.MoveTo(140, 110);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return inputtest::SizeOf(e) == TPoint{130, 100}; }))
        << inputtest::SizeOf(e).x << "," << inputtest::SizeOf(e).y;
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Scene::Count(e, kPointerLeftUp) == 1; }));
    EXPECT_TRUE(inputtest::PositionOf(e) == (TPoint{20, 20}));
    std::vector<std::vector<int32_t>> sizing;
    for (const RecordingKind::Note& n : e->NotesOf(kNotifySizing)) sizing.push_back({n.point.x, n.point.y});
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{115, 90}, {130, 100}}), sizing);
    std::vector<intptr_t> resize;
    for (const RecordingKind::Note& n : e->NotesOf(kNotifyResize)) resize.push_back(n.value);
    EXPECT_EQ((std::vector<intptr_t>{1, 0}), resize);
  });
}

TEST(InputDispatcher, KeysReachTheFocusElementAsVirtualKeys) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    RecordingKind* e = s.Add(TRect{20, 20, 120, 100}, kModeInputFocus | kModeActive, kFlagTakesFocus);
    s.MoveTo(50, 50);
    s.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !e->KeyCalls().empty(); }));
    ASSERT_TRUE(s.user.Tap(XK_a));
    ASSERT_TRUE(s.user.Key(XK_Shift_L, true));
    ASSERT_TRUE(s.user.Tap(XK_F5));
    ASSERT_TRUE(s.user.Key(XK_Shift_L, false));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return e->KeyCalls().size() >= 8; })) << e->KeyCalls().size();
    std::vector<std::vector<int64_t>> calls;
    for (const RecordingKind::InputCall& c : e->KeyCalls()) calls.push_back({c.code, c.mode >> 24, c.value});
    const int64_t shift = kInputShift;
    EXPECT_EQ((std::vector<std::vector<int64_t>>{{kKeyFocusGained, 0, 0},
                                                 {kKeyDown, 0, 0x41},
                                                 {kKeyCharacter, 0, 'a'},
                                                 {kKeyUp, 0, 0x41},
                                                 {kKeyDown, shift, 0x10},
                                                 {kKeyDown, shift, 0x74},
                                                 {kKeyUp, shift, 0x74},
                                                 {kKeyUp, 0, 0x10}}),
              calls);
    // Focus given to the focused element again changes nothing.
    EXPECT_FALSE(s.window.Impl()->CaptureControl(e, kCaptureFocus, nullptr));
    EXPECT_EQ(8u, e->KeyCalls().size());
  });
}

namespace {

struct KeyHook : IGlobalKeyHook {
  int QueryInterface(const Guid&, void**, bool, void*) override { return kErrUnknownType; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  bool OnGlobalKey(int32_t key, bool pressed, int32_t modifiers, IWindow*) override {
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back({key, pressed ? 1 : 0, modifiers});
    return true;
  }
  std::vector<std::vector<int32_t>> Seen() {
    std::lock_guard<std::mutex> guard(lock);
    return seen;
  }
  std::mutex lock;
  std::vector<std::vector<int32_t>> seen;
};

}  // namespace

TEST(InputDispatcher, WithoutFocusAPressReachesTheGlobalKeyHookAndAReleaseIsDropped) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    KeyHook hook;
    WindowList& list = ToolkitContext::Instance().Windows();
    ASSERT_EQ(kOk, list.SetGlobalKeyHook(&hook, true));
    ASSERT_TRUE(s.user.Tap(XK_F5));
    ASSERT_TRUE(s.user.Tap(XK_a));
    // The F5 after them shows that everything before it arrived.
    ASSERT_TRUE(s.user.Tap(XK_F6));
    const bool arrived = testsupport::WaitUntil([&] { return hook.Seen().size() >= 4; });
    list.SetGlobalKeyHook(&hook, false);
    ASSERT_TRUE(arrived);
    // Key presses with pressed flag 1, the typed character with 0, no release.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{0x74, 1, 0}, {0x41, 1, 0}, {'a', 0, 0}, {0x75, 1, 0}}), hook.Seen());
  });
}

TEST(InputDispatcher, APressOutsideEveryElementGoesToTheModalElement) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    RecordingKind* other = s.Add(TRect{20, 20, 120, 100}, kModeActive);
    RecordingKind* modal = s.Add(TRect{150, 20, 250, 100}, kModeActive);
    ASSERT_TRUE(modal->HandleEvent(kEventPushModal, 0, 0, nullptr, nullptr, 0, 0));
    EXPECT_EQ(modal, s.window.Face()->GetModalElement());
    // On another element (the root, or a sibling outside the modal element): the modal element's.
    s.MoveTo(50, 50);
    s.user.Click(1);
    s.MoveTo(200, 150);
    s.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Scene::Count(modal, kPointerLeftUp) == 2; }));
    EXPECT_EQ(0u, Scene::Count(other, kPointerLeftDown));
    std::vector<std::vector<int32_t>> presses;
    for (const RecordingKind::InputCall& c : modal->PointerCalls())
      if (c.code == kPointerLeftDown) presses.push_back({c.point.x, c.point.y});
    // The points are the modal element's own.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{-100, 30}, {50, 130}}), presses);
    ASSERT_TRUE(modal->HandleEvent(kEventPopModal, 0, 0, nullptr, nullptr, 0, 0));
    EXPECT_EQ(nullptr, s.window.Face()->GetModalElement());
    s.MoveTo(50, 50);
    s.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Scene::Count(other, kPointerLeftUp) == 1; }));
  });
}

TEST(InputDispatcher, FilesDroppedFromAnotherProgramReachTheDropTargetUnderThePoint) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    RecordingKind* target = s.Add(TRect{20, 20, 120, 100}, kModeDropTarget | kModeActive);
    // Above the target where the files land, but no drop target: the files pass it.
    RecordingKind* cover = s.Add(TRect{40, 30, 80, 70}, kModeActive);
    testsupport::DropSource source(windowtest::DisplayName());
    ASSERT_TRUE(source.IsOpen());
    ASSERT_TRUE(source.Drop(s.window.Handle(), kLeft + 60, kTop + 50,
                            "file:///tmp/a%20b.mp3\r\n# a comment\r\nfile://localhost/music/%C3%A9t%C3%A9.ogg\r\n"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !target->NotesOf(kNotifyFilesDropped).empty(); }));
    const RecordingKind::Note drop = target->NotesOf(kNotifyFilesDropped)[0];
    ASSERT_EQ(2u, drop.files.size());
    EXPECT_EQ(TString<unsigned short>(W(u"/tmp/a b.mp3")), drop.files[0]);
    EXPECT_EQ(TString<unsigned short>(W(u"/music/\u00E9t\u00E9.ogg")), drop.files[1]);
    EXPECT_EQ(60, drop.point.x);
    EXPECT_EQ(50, drop.point.y);
    EXPECT_TRUE(cover->NotesOf(kNotifyFilesDropped).empty());
    EXPECT_TRUE(s.root->NotesOf(kNotifyFilesDropped).empty());
  });
}
