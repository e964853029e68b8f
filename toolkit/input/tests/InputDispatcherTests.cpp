// The input dispatcher under the private X server, driven through XTest as a user would: the hover
// set as the pointer crosses elements, a drag that follows the pointer (and that another button
// does not end), a resize by the lower right corner, keys to the focus element and, without one,
// to the global key hook, and a press outside every element while a modal element is open.
#include <X11/keysym.h>

#include <atomic>
#include <memory>

#include "testsupport/Bounded.h"
#include "testsupport/x11/DropSource.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/input/InputDispatcher.h"
#include "toolkit/window/tests/WindowTestBed.h"

using testsupport::RecordingKind;
using windowtest::TopWindow;
using windowtest::WithGuiLoop;

namespace {

uint32_t Grey(int, int) { return 0xFF808080; }

constexpr int kLeft = 100, kTop = 100;  // where the window is on the screen

// A window of 300 x 200 at (100, 100) whose root and children are recording kinds; what they hear
// is stamped with one counter, so that the order across elements shows.
struct Scene {
  std::atomic<uint32_t> sequence{0};
  RecordingKind* root = Stamped(elementtest::NewKind());
  TopWindow window{true, true, root, nullptr, TRect{kLeft, kTop, kLeft + 300, kTop + 200}};
  testsupport::FakeInput user{windowtest::DisplayName()};
  std::vector<RecordingKind*> children;

  RecordingKind* Stamped(RecordingKind* kind) {
    kind->SetClock([this] { return ++sequence; });
    return kind;
  }
  bool Open() {
    if (!window.Present(kLeft, kTop, 300, 200, &Grey) || !user.IsOpen()) return false;
    // A press activates the window (moves reach an active one only); it lands on the root.
    user.MoveTo(kLeft + 290, kTop + 190);
    user.Click(1);
    return testsupport::WaitUntil([&] { return Count(root, kPointerLeftUp) == 1; });
  }
  // A child of the root at rect (window coordinates) answering the hit code everywhere, above
  // everything attached before.
  RecordingKind* Add(TRect rect, uint32_t hit, uint32_t flags = 0) {
    RecordingKind* kind = Stamped(elementtest::NewKind());
    kind->SetHitCode(hit);
    ElementEvent record{};
    record.parent = root;
    record.rect = rect;
    record.flags = kFlagVisible | flags;
    record.attachFlags = 5;  // the layer type of the top: each child above the root and those before it
    EXPECT_TRUE(kind->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0));
    children.push_back(kind);
    windowtest::OnWindowThread(window.Face(), [] {});  // the attach was processed before it
    return kind;
  }
  void MoveTo(int x, int y) { user.MoveTo(kLeft + x, kTop + y); }
  static size_t Count(RecordingKind* kind, int32_t code) {
    size_t n = 0;
    for (const RecordingKind::InputCall& c : kind->PointerCalls()) n += c.code == code ? 1 : 0;
    return n;
  }
  ~Scene() {
    window.Close();
    for (RecordingKind* k : children) k->Release();
  }
};

TPoint PositionOf(IElement* e) {
  TPoint p{-1, -1};
  e->QueryInfo(kInfoPosition, &p, sizeof p);
  return p;
}

TPoint SizeOf(IElement* e) {
  TPoint p{-1, -1};
  e->QueryInfo(kInfoSize, &p, sizeof p);
  return p;
}

bool operator==(TPoint a, TPoint b) { return a.x == b.x && a.y == b.y; }

// The values of the element's inside events (0x1011), as (sequence stamp, value) of its notes.
std::vector<std::pair<uint32_t, intptr_t>> InsideNotes(RecordingKind* kind) {
  std::vector<std::pair<uint32_t, intptr_t>> out;
  for (const RecordingKind::Note& n : kind->NotesOf(kNotifyPointerInside)) out.emplace_back(n.time, n.value);
  return out;
}

std::vector<intptr_t> InsideValues(RecordingKind* kind) {
  std::vector<intptr_t> out;
  for (const RecordingKind::InputCall& c : kind->PointerCalls())
    if (c.code == kPointerInside) out.push_back(c.value);
  return out;
}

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
    s.MoveTo(30, 30);
    s.user.Button(1, true);
    s.MoveTo(45, 40);
    s.MoveTo(60, 50);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return PositionOf(e) == TPoint{50, 40}; }))
        << PositionOf(e).x << "," << PositionOf(e).y;
    // The right button's press and release go to the dragged element and end nothing.
    s.user.Click(3);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Scene::Count(e, kPointerRightUp) == 1; }));
    s.MoveTo(100, 90);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return PositionOf(e) == TPoint{90, 80}; }))
        << PositionOf(e).x << "," << PositionOf(e).y;
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Scene::Count(e, kPointerLeftUp) == 1; }));
    std::vector<intptr_t> drag;
    for (const RecordingKind::Note& n : e->NotesOf(kNotifyDrag)) drag.push_back(n.value);
    EXPECT_EQ((std::vector<intptr_t>{1, 0}), drag);
    // Over once it ended: a move leaves the element where it is.
    const size_t rootMoves = Scene::Count(s.root, kPointerMove);
    s.MoveTo(150, 150);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Scene::Count(s.root, kPointerMove) > rootMoves; }));
    windowtest::OnWindowThread(s.window.Face(), [] {});
    EXPECT_TRUE(PositionOf(e) == (TPoint{90, 80}));
  });
}

TEST(InputDispatcher, ABottomRightResizeChangesTheSizeAndTellsIt) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    RecordingKind* e = s.Add(TRect{20, 20, 120, 100}, kModeBottomRight | kModeActive);
    s.MoveTo(110, 90);
    s.user.Button(1, true);
    s.MoveTo(125, 100);
    s.MoveTo(140, 110);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return SizeOf(e) == TPoint{130, 100}; }))
        << SizeOf(e).x << "," << SizeOf(e).y;
    s.user.Button(1, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Scene::Count(e, kPointerLeftUp) == 1; }));
    EXPECT_TRUE(PositionOf(e) == (TPoint{20, 20}));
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
