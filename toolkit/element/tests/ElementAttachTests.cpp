// Elements in a running window: where each layer type enters the element list and how z-order
// requests move them, anchored geometry, stepped geometry changes with and without a callback,
// visibility and enabling inherited down the tree, the scroll offset kept within the content,
// extent modes and regions, detaching a subtree (its requests end, their records go back to the
// pools, the elements go only when nothing holds them), attaching again, and a window moved on the
// screen by a change of its root.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>

#include "testsupport/Bounded.h"
#include "testsupport/ManualClock.h"
#include "testsupport/toolkit/Interpolation.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/window/tests/WindowTestBed.h"

using testsupport::RecordingKind;
using windowtest::AttachChild;
using windowtest::OnWindowThread;
using windowtest::StampWithPassTime;
using windowtest::TopWindow;
using windowtest::WithGuiLoop;

namespace {

void* Word(intptr_t value) { return reinterpret_cast<void*>(value); }

void Settle(IWindow* window) { OnWindowThread(window, [] {}); }

// The window's element list, bottom first, by the names given to its elements ('?' for others).
std::string ListOrder(TopWindow& window, const std::map<IElement*, char>& names) {
  std::string order;
  OnWindowThread(window.Face(), [&] {
    ElementTree& tree = window.Impl()->Tree();
    for (int32_t i = 0; i < tree.Count(); ++i) {
      auto it = names.find(tree.At(i)->Outer());
      order += it == names.end() ? '?' : it->second;
      EXPECT_EQ(i, tree.At(i)->ListIndex());
    }
  });
  return order;
}

int Count(RecordingKind* kind, int32_t code) { return static_cast<int>(kind->NotesOf(code).size()); }

// A root R with children of layer types A 0, B 3, C 5, D 7, E 3, F 6 attached in that order.
struct LayeredWindow {
  LayeredWindow() : window(true, false, root = elementtest::NewKind(), nullptr, TRect{0, 0, 300, 200}) {
    names[root] = 'R';
    const struct {
      char name;
      uint32_t type;
    } children[] = {{'A', 0}, {'B', 3}, {'C', 5}, {'D', 7}, {'E', 3}, {'F', 6}};
    for (const auto& c : children) {
      RecordingKind* kind = elementtest::NewKind();
      kinds[c.name] = kind;
      names[kind] = c.name;
      EXPECT_TRUE(AttachChild(kind, root, TRect{0, 0, 10, 10}, c.type));
    }
    Settle(window.Face());
  }
  ~LayeredWindow() {
    window.Close();
    for (auto& k : kinds) k.second->Release();
  }
  RecordingKind* root;
  TopWindow window;
  std::map<char, RecordingKind*> kinds;
  std::map<IElement*, char> names;
};

}  // namespace

// 0 the bottom, 3 above the parent and its children of types 2 and 3, 5 the top, 7 just below the
// parent, 6 below the parent and its children of types 6 and 7.
TEST(ElementAttach, EachLayerTypeEntersWhereItsRuleSays) {
  WithGuiLoop([] {
    LayeredWindow w;
    ASSERT_TRUE(w.window.Attached());
    const std::string order = ListOrder(w.window, w.names);
    std::printf("element list, bottom first: %s\n", order.c_str());
    EXPECT_EQ("AFDRBEC", order);
    for (const auto& k : w.kinds) EXPECT_EQ(1, Count(k.second, kNotifyAttached)) << k.first;
  });
}

// Code 0xFFFE puts an element just below another, 0xFFFF just above (taking its layer type), any
// other code is a layer type; a move that leaves the index as it is, and a layer type above 7,
// change nothing and tell nothing.
TEST(ElementAttach, ZOrderRequestsMoveAnElementBelowAboveOrByLayerType) {
  WithGuiLoop([] {
    LayeredWindow w;
    ASSERT_TRUE(w.window.Attached());
    struct Case {
      char element;
      int32_t code;
      char other;
      const char* order;
      bool told;
    };
    const Case cases[] = {
        {'C', kZOrderBelow, 'A', "CAFDRBE", true},  // from the top to the bottom
        {'A', kZOrderAbove, 'E', "CFDRBEA", true},
        {'A', kZOrderAbove, 'E', "CFDRBEA", false},  // already there
        {'F', kZOrderBelow, 'D', "CFDRBEA", false},  // already there
        {'C', 5, 0, "FDRBEAC", true},               // layer type 5: the top
        {'B', 7, 0, "FDBREAC", true},               // 7: just below the parent
        {'E', 9, 0, "FDBREAC", false},              // no such layer type
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, c.element) + " code " + std::to_string(c.code));
      RecordingKind* kind = w.kinds[c.element];
      const int before = Count(kind, kNotifyZOrder);
      ZOrderData data{c.code, c.other ? w.kinds[c.other] : nullptr};
      kind->HandleEvent(kEventZOrder, 0, 0, &data, nullptr, 0, 0);  // a layer type above 7 may be refused here
      EXPECT_EQ(c.order, ListOrder(w.window, w.names));
      EXPECT_EQ(c.told ? 1 : 0, Count(kind, kNotifyZOrder) - before);
    }
    // A move below or above needs the other element.
    ZOrderData none{kZOrderBelow, nullptr};
    EXPECT_FALSE(w.kinds['A']->HandleEvent(kEventZOrder, 0, 0, &none, nullptr, 0, 0));
  });
}

// Anchors (0.5, 0, 0.5, 1) and offsets (-50, 10, 50, -10) in a 400 x 300 parent: 100 x 280 at
// (150, 10); and the rectangle follows when the parent's size changes.
TEST(ElementAttach, AnAnchoredChildFollowsItsParentsSize) {
  WithGuiLoop([] {
    TopWindow window(true, false, nullptr, nullptr, TRect{0, 0, 640, 480});
    ASSERT_TRUE(window.Attached());
    RecordingKind* parent = elementtest::NewKind();
    RecordingKind* child = elementtest::NewKind();
    ASSERT_TRUE(AttachChild(parent, window.Root(), TRect{20, 30, 420, 330}));
    ElementEvent record{};
    record.parent = parent;
    record.rect = TRect{-50, 10, 50, -10};
    const double anchors[4] = {0.5, 0, 0.5, 1};
    for (int i = 0; i < 4; ++i) record.fractions[i] = anchors[i];
    record.flags = kFlagVisible;
    ASSERT_TRUE(child->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0));
    Settle(window.Face());
    auto rect = [](IElement* e) {
      TPoint at{}, size{};
      e->QueryInfo(kInfoPosition, &at, sizeof at);
      e->QueryInfo(kInfoSize, &size, sizeof size);
      return std::vector<int>{at.x, at.y, size.x, size.y};
    };
    EXPECT_EQ((std::vector<int>{150, 10, 100, 280}), rect(child));

    StampWithPassTime(child, window.Impl());
    ElementChange grow{};
    grow.target.width = 600;
    grow.target.height = 200;
    ASSERT_TRUE(parent->HandleEvent(kChangeSize, 0, 0, &grow, nullptr, 0, 0));
    Settle(window.Face());
    EXPECT_EQ((std::vector<int>{250, 10, 100, 180}), rect(child));
    const auto told = child->NotesOf(kNotifyGeometry);
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ((std::vector<int>{250, 10, 100, 180}), (std::vector<int>{told[0].geometry.x, told[0].geometry.y,
                                                                        told[0].geometry.width,
                                                                        told[0].geometry.height}));
    window.Close();
    parent->Release();
    child->Release();
  });
}

// On a clock the test steps (a pass at every 25 ms): 20 px over 500 ms with a linear callback is
// the callback's value at each pass, 10 at the 250 ms pass and 20 at the end, where its final
// geometry (19) comes before its end (17); without a callback the same change jumps at its first
// pass and then changes nothing until it ends.
TEST(ElementAttach, AGeometryChangeStepsThroughItsCallbackOrJumps) {
  WithGuiLoop([] {
    testsupport::ScopedManualClock clock;
    TopWindow window(true, false, nullptr, nullptr, TRect{0, 0, 300, 200});
    ASSERT_TRUE(window.Attached());
    RecordingKind* stepped = elementtest::NewKind();
    RecordingKind* jumping = elementtest::NewKind();
    ASSERT_TRUE(AttachChild(stepped, window.Root(), TRect{0, 0, 10, 10}));
    ASSERT_TRUE(AttachChild(jumping, window.Root(), TRect{0, 50, 10, 60}));
    Settle(window.Face());
    StampWithPassTime(stepped, window.Impl());
    StampWithPassTime(jumping, window.Impl());

    ElementChange change{};
    change.flags = kChangeFromCurrent;
    change.target.x = 20;
    change.callback = &testsupport::LinearCallback;
    change.userData = 5;
    const uint32_t start = clock.Now();
    ASSERT_TRUE(stepped->HandleEvent(kChangePosition, 0, 500, &change, nullptr, 0, 0));
    change.target.y = 50;
    change.callback = nullptr;
    ASSERT_TRUE(jumping->HandleEvent(kChangePosition, 0, 500, &change, nullptr, 0, 0));
    for (uint32_t at = 0; at <= 600; at += 25) {
      Settle(window.Face());
      clock.Advance(25);
    }

    int halfway = 0;
    for (const RecordingKind::Note& n : stepped->NotesOf(kNotifyStep)) {
      const uint32_t elapsed = n.time - start;
      EXPECT_EQ(testsupport::Linear(0, 20, std::min(1.0, elapsed / 500.0)), n.geometry.x) << "at " << elapsed << " ms";
      if (elapsed == 250) {
        ++halfway;
        EXPECT_EQ(10, n.geometry.x);
      }
    }
    EXPECT_EQ(1, halfway);
    auto codes = [](RecordingKind* kind) {
      std::vector<int32_t> out;
      for (int32_t code : kind->Codes())
        if (code == kNotifyStep || code == kNotifyGeometry || code == kNotifyChangeEnded) out.push_back(code);
      return out;
    };
    const std::vector<int32_t> steppedCodes = codes(stepped);
    ASSERT_GE(steppedCodes.size(), 3u);
    EXPECT_EQ((std::vector<int32_t>{kNotifyGeometry, kNotifyChangeEnded}),
              std::vector<int32_t>(steppedCodes.end() - 2, steppedCodes.end()));
    EXPECT_EQ(20, stepped->NotesOf(kNotifyGeometry).back().geometry.x);
    const auto end = stepped->NotesOf(kNotifyChangeEnded);
    ASSERT_EQ(1u, end.size());
    EXPECT_EQ(start + 500, end[0].time);
    EXPECT_EQ(500u, end[0].end.elapsed);
    EXPECT_EQ(5, end[0].end.data);
    EXPECT_EQ(0u, end[0].end.stopped);

    EXPECT_EQ((std::vector<int32_t>{kNotifyStep, kNotifyGeometry, kNotifyChangeEnded}), codes(jumping));
    const auto jump = jumping->NotesOf(kNotifyStep);
    ASSERT_EQ(1u, jump.size());
    EXPECT_EQ(start, jump[0].time);
    EXPECT_EQ((std::vector<int>{20, 50}), (std::vector<int>{jump[0].geometry.x, jump[0].geometry.y}));
    EXPECT_EQ(start + 500, jumping->NotesOf(kNotifyChangeEnded).at(0).time);
    window.Close();
    stepped->Release();
    jumping->Release();
  });
}

// A child of a hidden parent stays hidden until the parent shows, and hides with it keeping its own
// wish; a parent's disabling disables its children, its enabling re-enables only those not
// disabled on their own. Each element whose flags change is told (28-31), no other.
TEST(ElementAttach, VisibilityAndEnablingFollowTheParent) {
  WithGuiLoop([] {
    TopWindow window(true);
    ASSERT_TRUE(window.Attached());
    RecordingKind* parent = elementtest::NewKind();
    RecordingKind* shown = elementtest::NewKind();   // asks to be shown
    RecordingKind* hidden = elementtest::NewKind();  // attached hidden, shown later
    ASSERT_TRUE(AttachChild(parent, window.Root(), TRect{0, 0, 100, 100}, 0, false));
    ASSERT_TRUE(AttachChild(shown, parent, TRect{0, 0, 10, 10}, 0, true));
    ASSERT_TRUE(AttachChild(hidden, parent, TRect{0, 0, 10, 10}, 0, false));
    Settle(window.Face());
    RecordingKind* all[] = {parent, shown, hidden};
    for (RecordingKind* k : all) k->Clear();

    struct Step {
      const char* what;
      RecordingKind* element;
      int32_t event;
      intptr_t data;
      uint32_t flags[3];  // parent, shown, hidden: bits 0x1, 0x2, 0x80 and 0x400
      std::vector<int32_t> told[3];
    };
    const uint32_t kBits = kFlagShownRequested | kFlagDisabledRequested | kFlagVisible | kFlagDisabled;
    const Step steps[] = {
        {"as attached", nullptr, 0, 0, {0, 0x1, 0}, {{}, {}, {}}},
        {"the hidden child shown under its hidden parent", hidden, kEventShow, 1, {0, 0x1, 0x1}, {{}, {}, {}}},
        {"the parent shown", parent, kEventShow, 1, {0x81, 0x81, 0x81}, {{28}, {28}, {28}}},
        {"the parent hidden", parent, kEventShow, 0, {0, 0x1, 0x1}, {{29}, {29}, {29}}},
        {"the parent shown again", parent, kEventShow, 1, {0x81, 0x81, 0x81}, {{28}, {28}, {28}}},
        {"a child disabled", hidden, kEventEnable, 1, {0x81, 0x81, 0x483}, {{}, {}, {31}}},
        {"the parent disabled", parent, kEventEnable, 1, {0x483, 0x481, 0x483}, {{31}, {31}, {}}},
        {"the parent enabled", parent, kEventEnable, 0, {0x81, 0x81, 0x483}, {{30}, {30}, {}}},
        {"the child enabled", hidden, kEventEnable, 0, {0x81, 0x81, 0x81}, {{}, {}, {30}}},
        {"the child hidden", hidden, kEventShow, 0, {0x81, 0x81, 0}, {{}, {}, {29}}},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.element) {
        ASSERT_TRUE(step.element->HandleEvent(step.event, 0, 0, Word(step.data), nullptr, 0, 0));
      }
      Settle(window.Face());
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(step.flags[i], static_cast<uint32_t>(all[i]->QueryInfo(kInfoFlags, nullptr, 0)) & kBits) << i;
        std::vector<int32_t> told;
        for (int32_t code : all[i]->Codes())
          if (code >= kNotifyShown && code <= kNotifyDisabled) told.push_back(code);
        EXPECT_EQ(step.told[i], told) << i;
        all[i]->Clear();
      }
    }
    window.Close();
    for (RecordingKind* k : all) k->Release();
  });
}

// The scroll offset stays within 0 and the content size less the size: 500 on an element 100 high
// with content 300 high stops at 200, -20 at 0; a one-shot change reads as done at once.
TEST(ElementAttach, TheScrollOffsetStaysWithinTheContent) {
  WithGuiLoop([] {
    TopWindow window(true, false, nullptr, nullptr, TRect{0, 0, 300, 200});
    ASSERT_TRUE(window.Attached());
    RecordingKind* list = elementtest::NewKind();
    ASSERT_TRUE(AttachChild(list, window.Root(), TRect{0, 0, 100, 100}));
    Settle(window.Face());
    ElementChange content{};
    content.target.contentWidth = 100;
    content.target.contentHeight = 300;
    ASSERT_TRUE(list->HandleEvent(kChangeContentSize, 0, 0, &content, nullptr, 0, 0));
    const struct {
      int32_t asked;
      int32_t kept;
    } cases[] = {{500, 200}, {-20, 0}, {120, 120}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.asked);
      ElementChange scroll{};
      scroll.target.scrollY = c.asked;
      ASSERT_TRUE(list->HandleEvent(kChangeScroll, 0, 0, &scroll, nullptr, 0, 0));
      TPoint offset{-1, -1};
      list->QueryInfo(kInfoContentOffset, &offset, sizeof offset);
      EXPECT_EQ(c.kept, offset.y) << "before the pass";
      Settle(window.Face());
      list->QueryInfo(kInfoContentOffset, &offset, sizeof offset);
      EXPECT_EQ(c.kept, offset.y) << "after it";
    }
    window.Close();
    list->Release();
  });
}

// Extent mode 48 joins the window's extent elements and 16 does not, each told with 21 (1 for
// both, 0 when the mode is cleared); another mode is refused. A region request sets the region and
// the size that goes with it and tells 20.
TEST(ElementAttach, ExtentModesAndRegions) {
  WithGuiLoop([] {
    TopWindow window(true, false, nullptr, nullptr, TRect{0, 0, 300, 200});
    ASSERT_TRUE(window.Attached());
    RecordingKind* e = elementtest::NewKind();
    ASSERT_TRUE(AttachChild(e, window.Root(), TRect{10, 10, 50, 50}));
    Settle(window.Face());
    auto inExtents = [&] {
      bool in = false;
      OnWindowThread(window.Face(), [&] { in = window.Impl()->Tree().Extents().Find(Element::From(e)) >= 0; });
      return in;
    };
    const struct {
      intptr_t mode;
      bool joined;
      intptr_t told;
    } modes[] = {{48, true, 1}, {16, false, 1}, {0, false, 0}, {48, true, 1}};
    for (const auto& m : modes) {
      SCOPED_TRACE(m.mode);
      e->Clear();
      ASSERT_TRUE(e->HandleEvent(kEventExtentMode, 0, 0, Word(m.mode), nullptr, 0, 0));
      EXPECT_EQ(m.joined, inExtents());
      const auto told = e->NotesOf(kNotifyExtentMode);
      ASSERT_EQ(1u, told.size());
      EXPECT_EQ(m.told, told[0].value);
      EXPECT_EQ(static_cast<uint32_t>(m.mode), static_cast<uint32_t>(e->QueryInfo(kInfoFlags, nullptr, 0)) & 0x30);
    }
    EXPECT_FALSE(e->HandleEvent(kEventExtentMode, 0, 0, Word(32), nullptr, 0, 0));
    EXPECT_FALSE(e->HandleEvent(kEventExtentMode, 0, 0, Word(7), nullptr, 0, 0));
    ASSERT_TRUE(e->HandleEvent(kEventExtentMode, 0, 0, Word(0), nullptr, 0, 0));

    Region shape(RegionLocking::None);
    shape.SetRect(0, 0, 30, 20);
    RegionData data{&shape, 30, 20};
    e->Clear();
    ASSERT_TRUE(e->HandleEvent(kEventSetRegion, 0, 0, &data, nullptr, 0, 0));
    Settle(window.Face());
    EXPECT_EQ(1, Count(e, kNotifyRegion));
    TPoint size{};
    e->QueryInfo(kInfoSize, &size, sizeof size);
    EXPECT_EQ((std::vector<int>{30, 20}), (std::vector<int>{size.x, size.y}));
    bool same = false;
    OnWindowThread(window.Face(), [&] { same = Element::From(e)->RegionOf(kRegionOwn)->Equals(&shape); });
    EXPECT_TRUE(same);
    window.Close();
    e->Release();
  });
}

// Detaching a parent ends its subtree's requests (each timed one telling its element, not as
// stopped), their records go back to the pools as cancelled and expired ones do, and the elements
// are destroyed once the last reference goes (ASan watches that nothing touches them after).
TEST(ElementAttach, RequestRecordsGoBackOnCancelExpiryAndDetach) {
  WithGuiLoop([] {
    std::atomic<int> destroyed{0};
    TopWindow window(true, false, nullptr, nullptr, TRect{0, 0, 300, 200});
    ASSERT_TRUE(window.Attached());
    RecordingKind* parent = elementtest::NewKind(&destroyed);
    RecordingKind* child = elementtest::NewKind(&destroyed);
    ASSERT_TRUE(AttachChild(parent, window.Root(), TRect{0, 0, 100, 100}));
    ASSERT_TRUE(AttachChild(child, parent, TRect{0, 0, 10, 10}));
    Settle(window.Face());
    auto inUse = [&] { return windowtest::PoolsInUse(window.Face()); };
    // At rest only the request of the call that counts is in use; requests the attaches set off
    // (hover and paint work of the window) may still be on their way on a busy machine, so the
    // test waits for the rest before it measures.
    const std::vector<int32_t> idle{1, 0, 0, 0, 0, 0};
    EXPECT_TRUE(testsupport::WaitUntil([&] { return inUse() == idle; })) << "in use at rest: " << inUse()[0];

    // Cancelled.
    ASSERT_TRUE(child->HandleEvent(kEventTimer, 0, -1, Word(1), nullptr, 0, 0));
    Settle(window.Face());
    ASSERT_TRUE(child->CancelEvent(kEventTimer, 0, -1, nullptr, kCancelAll, nullptr, 0));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return inUse() == idle; }));
    // Expired.
    ElementChange move{};
    move.target.x = 5;
    move.callback = &testsupport::LinearCallback;
    ASSERT_TRUE(child->HandleEvent(kChangePosition, 0, 60, &move, nullptr, 0, 0));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(child, kNotifyChangeEnded) == 1; }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return inUse() == idle; }));

    // Detached with everything running.
    child->Clear();
    parent->Clear();
    move.target.x = 50;
    ASSERT_TRUE(child->HandleEvent(kChangePosition, 0, 60000, &move, nullptr, 0, 0));
    ASSERT_TRUE(child->HandleEvent(kEventTimer, 0, -1, Word(2), nullptr, 0, 0));
    PropertyAnimation fade{};
    fade.name.Assign("fade");
    fade.endValue = 1;
    fade.callback = &testsupport::LinearCallback;
    ASSERT_TRUE(child->HandleEvent(kEventAnimateProperty, 0, 60000, &fade, nullptr, 0, 0));
    Region part(RegionLocking::None);
    part.SetRect(0, 0, 4, 4);
    StepData step{3, &part};
    ASSERT_TRUE(child->HandleEvent(kEventRedrawStep, 0, 60000, &step, nullptr, 0, 0));
    ASSERT_TRUE(parent->HandleEvent(kEventTimer, 0, -1, Word(4), nullptr, 0, 0));
    Settle(window.Face());
    ASSERT_NE(idle, inUse());
    ASSERT_TRUE(parent->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0));
    Settle(window.Face());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return inUse() == idle; }));

    auto ended = [](RecordingKind* kind) {
      std::vector<int32_t> out;
      for (const RecordingKind::Note& n : kind->Notes())
        if (n.code == kNotifyValueEnded || n.code == kNotifyTimerEnded || n.code == kNotifyChangeEnded ||
            n.code == kNotifyDetached) {
          out.push_back(n.code);
          if (n.code != kNotifyDetached) {
            EXPECT_EQ(0u, n.end.stopped) << n.code;
          }
        }
      return out;
    };
    // Each is told it is detached, then each of its timed requests ends, telling it.
    std::vector<int32_t> childEnds = ended(child);
    ASSERT_FALSE(childEnds.empty());
    EXPECT_EQ(kNotifyDetached, childEnds.front());
    std::sort(childEnds.begin() + 1, childEnds.end());
    EXPECT_EQ((std::vector<int32_t>{kNotifyDetached, kNotifyValueEnded, kNotifyTimerEnded, kNotifyChangeEnded}),
              childEnds);
    EXPECT_EQ((std::vector<int32_t>{kNotifyDetached, kNotifyTimerEnded}), ended(parent));
    EXPECT_EQ(-1, Element::From(child)->ListIndex());
    EXPECT_EQ(0, child->QueryInfo(kInfoInWindow, nullptr, 0));
    // Nothing runs for them any more; the last references go.
    const size_t timers = child->Timers().size();
    Settle(window.Face());
    EXPECT_EQ(timers, child->Timers().size());
    EXPECT_EQ(0, destroyed.load());
    child->Release();
    parent->Release();
    EXPECT_EQ(2, destroyed.load());
    Settle(window.Face());
    window.Close();
  });
}

// Detached and attached again before a pass: the pass detaches, then attaches the new generation;
// what was asked before (a timer) ends as stale, what is asked after runs.
TEST(ElementAttach, AttachingAgainEndsTheOlderGenerationsRequests) {
  WithGuiLoop([] {
    TopWindow window(true, false, nullptr, nullptr, TRect{0, 0, 300, 200});
    ASSERT_TRUE(window.Attached());
    RecordingKind* e = elementtest::NewKind();
    ASSERT_TRUE(AttachChild(e, window.Root(), TRect{0, 0, 10, 10}));
    Settle(window.Face());
    Element* impl = Element::From(e);
    const int32_t first = impl->Generation();
    ASSERT_TRUE(e->HandleEvent(kEventTimer, 0, -1, Word(1), nullptr, 0, 0));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !e->Timers().empty(); }));
    // Queued on the window's own thread, after the pass took up its lists: both go to the next one.
    OnWindowThread(window.Face(), [&] {
      EXPECT_TRUE(e->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0));
      EXPECT_TRUE(AttachChild(e, window.Root(), TRect{5, 5, 15, 15}));
    });
    Settle(window.Face());
    EXPECT_GT(impl->Generation(), first);
    EXPECT_GE(impl->ListIndex(), 0);
    EXPECT_EQ((std::vector<int32_t>{kNotifyAttached, kNotifyDetached, kNotifyTimerEnded, kNotifyAttached}), [&] {
      std::vector<int32_t> out;
      for (int32_t code : e->Codes())
        if (code == kNotifyAttached || code == kNotifyDetached || code == kNotifyTimerEnded) out.push_back(code);
      return out;
    }());
    TPoint at{};
    e->QueryInfo(kInfoPosition, &at, sizeof at);
    EXPECT_EQ(5, at.x);
    const size_t before = e->Timers().size();
    Settle(window.Face());
    EXPECT_EQ(before, e->Timers().size()) << "the old timer still runs";
    ASSERT_TRUE(e->HandleEvent(kEventTimer, 0, 0, Word(2), nullptr, 0, 0));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return e->Timers().size() == before + 1; }));
    EXPECT_EQ(2, e->Timers().back().record.data);
    window.Close();
    e->Release();
  });
}

// A change of the root's position over 300 ms moves the window on the screen: it ends where it
// was asked to, with its picture.
TEST(ElementAttach, ARootsPositionChangeMovesTheWindowOnTheScreen) {
  WithGuiLoop([] {
    testsupport::ServerView view(windowtest::DisplayName());
    ASSERT_TRUE(view.SetRootColour(0x303030));
    RecordingKind* root = elementtest::NewKind();
    TopWindow window(false, true, root, nullptr, TRect{40, 40, 140, 120});
    ASSERT_TRUE(window.Attached());
    const windowtest::Picture picture = [](int x, int y) -> uint32_t {
      return (x < 50) == (y < 40) ? 0xFF2060C0u : 0xFFE0A020u;
    };
    ASSERT_TRUE(window.Present(40, 40, 100, 80, picture));
    ElementChange move{};
    move.flags = kChangePositionRelative;
    move.target.x = 160;
    move.target.y = 90;
    move.callback = &testsupport::LinearCallback;
    ASSERT_TRUE(root->HandleEvent(kChangePosition, 0, 300, &move, nullptr, 0, 0));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(root, kNotifyChangeEnded) == 1; }));
    Settle(window.Face());
    const testsupport::WindowFacts facts = view.Facts(window.Handle());
    EXPECT_EQ((std::vector<int>{200, 130}), (std::vector<int>{facts.x, facts.y}));
    TPoint at{};
    root->QueryInfo(kInfoPosition, &at, sizeof at);
    EXPECT_EQ((std::vector<int>{200, 130}), (std::vector<int>{at.x, at.y}));
    windowtest::ExpectLikeReference(windowtest::Screenshot(testsupport::WindowRect{160, 100, 200, 150}),
                                    "root_moved", 2);
  });
}
