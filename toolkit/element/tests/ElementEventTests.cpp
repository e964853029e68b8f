// Event routing: each event code's request bits or input operation on the window, the start times,
// the cancellations that run first, the requested flags, attach records, batching, and what an
// element without a window or with a refusing window answers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "toolkit/element/EventRouting.h"
#include "toolkit/element/tests/ElementTestBed.h"

namespace {

using testsupport::RecordingWindow;

TString<unsigned short> Wide(const char* text) {
  TString<unsigned short> out;
  out.AssignA(text);
  return out;
}

class ElementEvents : public elementtest::TestBed {
 protected:
  void SetUp() override {
    element = elementtest::NewElement();
    ASSERT_NE(nullptr, element);
    ASSERT_TRUE(element->SetWindow(window.Face()));
  }
  void TearDown() override { element->Release(); }

  uint32_t Requested() { return Element::From(element)->RequestedFlags(); }

  IElement* element = nullptr;
};

// One line per code of the element model: what the window is asked.
TEST_F(ElementEvents, EveryCodeQueuesItsRequestOrRunsItsOperation) {
  struct Case {
    int32_t code;
    uintptr_t data;  // the data word (records are supplied below)
    std::vector<uint32_t> requests;
    int32_t operation;  // the input operation instead, 0 for none
  };
  const Case cases[] = {
      {kEventAttach, 1, {kRequestAttach}, 0},
      {kEventDetach, 0, {kRequestDetach}, 0},
      {kEventShow, 1, {kRequestShow}, 0},
      {kEventEnable, 1, {kRequestEnable}, 0},
      {kEventInvalidate, 0, {kRequestInvalidate}, 0},
      {kEventCapturePointer, 0, {}, kCapturePointer},
      {kEventTakeFocus, 0, {}, kCaptureFocus},
      {kEventReleasePointer, 0, {}, kCaptureEndPointer},
      {kEventRedrawStep, 7, {kRequestRedrawStep}, 0},
      {kEventTimer, 9, {kRequestTimer}, 0},
      {kEventStartDrag, 1, {}, kCaptureDrag},
      {kEventStartPan, 1, {}, kCapturePan},
      {kEventStartResize, 1, {}, kCaptureResize},
      {kEventExtentMode, 48, {kRequestExtentMode}, 0},
      {kEventIndependentLayout, 0x40, {kRequestIndependentLayout}, 0},
      {kEventScrollCoupling, 0x300, {kRequestScrollCoupling}, 0},
      {kEventZOrder, 0, {kRequestZOrder}, 0},
      {kEventSetRegion, 0, {kRequestSetRegion}, 0},
      {kEventMinimize, 1, {kRequestMinimize}, 0},
      {kEventTopmost, 1, {kRequestTopmost}, 0},
      {kEventClipParent, 0, {kRequestClipParent}, 0},
      {kEventDock, 0, {kRequestDock, kRequestReplace}, 0},
      {kEventReplace, 0, {kRequestReplace}, 0},
      {kEventAnimateProperty, 0, {kRequestAnimateProperty}, 0},
      {kEventPushModal, 0, {}, kCapturePushModal},
      {kEventPopModal, 0, {}, kCapturePopModal},
  };
  DragStart drag{kModeDrag, 3, 4, 0};
  ElementEvent record{};
  record.rect = TRect{0, 0, 10, 10};
  for (const Case& c : cases) {
    window.ClearRecords();
    void* data = reinterpret_cast<void*>(c.data);
    if (c.code == kEventAttach) data = &record;
    if (c.operation == kCaptureDrag || c.operation == kCapturePan || c.operation == kCaptureResize) data = &drag;
    EXPECT_TRUE(element->HandleEvent(c.code, 0, 0, data, nullptr, 0, 0)) << c.code;
    std::vector<uint32_t> queued;
    for (const RecordingWindow::Built& b : window.QueuedRequests()) {
      queued.push_back(b.request.bits);
      EXPECT_EQ(element, b.request.element) << c.code;
      EXPECT_TRUE(b.immediate) << c.code;
      if (c.code != kEventDock && c.code != kEventAttach) {
        EXPECT_EQ(data, b.request.data) << c.code;
      }
    }
    EXPECT_EQ(c.requests, queued) << c.code;
    auto captures = window.Captures();
    if (c.operation) {
      ASSERT_EQ(1u, captures.size()) << c.code;
      EXPECT_EQ(c.operation, captures[0].operation) << c.code;
      EXPECT_EQ(element, captures[0].element) << c.code;
      if (data == &drag) {
        EXPECT_EQ(kModeDrag, static_cast<uint32_t>(captures[0].drag.code)) << c.code;
      }
    } else {
      EXPECT_TRUE(captures.empty()) << c.code;
    }
  }

  // Nothing else is an event: an unknown code, a change mask without its record, a redraw step
  // without data.
  window.ClearRecords();
  EXPECT_FALSE(element->HandleEvent(2000, 0, 0, nullptr, nullptr, 0, 0));
  EXPECT_FALSE(element->HandleEvent(kChangePosition | kChangeScroll, 0, 0, nullptr, nullptr, 0, 0));
  EXPECT_FALSE(element->HandleEvent(kEventRedrawStep, 0, 0, nullptr, nullptr, 0, 0));
  EXPECT_FALSE(element->CancelEvent(2000, 0, 0, nullptr, kCancelAll, nullptr, 0));
  EXPECT_TRUE(window.BuiltRequests().empty());
  EXPECT_TRUE(window.Captures().empty());
}

TEST_F(ElementEvents, StartTimesDurationsAndSources) {
  IElement* source = elementtest::NewElement();
  struct Case {
    uint32_t time;
    uint32_t flags;
    uint32_t start;
    bool immediate;
  };
  const Case cases[] = {
      {0, 0, 1000, true},     // now, at once
      {250, 0, 1250, false},  // 250 ms from now
      {700, 1, 700, false},   // an absolute time
      {0, 1, 0, true},
  };
  for (const Case& c : cases) {
    window.ClearRecords();
    ASSERT_TRUE(element->HandleEvent(kEventTimer, c.time, -1, nullptr, source, 0, c.flags));
    auto queued = window.QueuedRequests();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(c.start, queued[0].request.start) << c.time;
    EXPECT_EQ(c.immediate, queued[0].immediate) << c.time;
    EXPECT_EQ(-1, queued[0].request.duration);
    EXPECT_EQ(reinterpret_cast<intptr_t>(source), queued[0].request.userData);
  }
  source->Release();
}

// The requested flags follow the words of the codes that carry one; a non-zero word of event 256
// disables.
TEST_F(ElementEvents, RequestedFlagsFollowTheWords) {
  struct Case {
    int32_t code;
    uintptr_t data;
    uint32_t expected;
  };
  const Case steps[] = {
      {kEventShow, 1, kFlagShownRequested},
      {kEventEnable, 1, kFlagShownRequested | kFlagDisabledRequested},
      {kEventEnable, 0, kFlagShownRequested},
      {kEventExtentMode, 48, kFlagShownRequested | 0x30},
      {kEventExtentMode, 16, kFlagShownRequested | 0x10},
      {kEventIndependentLayout, 0x40, kFlagShownRequested | 0x10 | 0x40},
      {kEventScrollCoupling, 0x200, kFlagShownRequested | 0x10 | 0x40 | 0x200},
      {kEventScrollCoupling, 0x100, kFlagShownRequested | 0x10 | 0x40 | 0x100},
      {kEventShow, 0, 0x10 | 0x40 | 0x100},
  };
  for (const Case& c : steps) {
    ASSERT_TRUE(element->HandleEvent(c.code, 0, 0, reinterpret_cast<void*>(c.data), nullptr, 0, 0)) << c.code;
    EXPECT_EQ(c.expected, Requested()) << c.code << " " << c.data;
  }
  EXPECT_EQ(kFlagDisabledRequested, RequestedFlagsAfter(kEventEnable, 1, 0));
  // A refused request leaves the flags as they were: the window knows no extent mode 32.
  EXPECT_FALSE(element->HandleEvent(kEventExtentMode, 0, 0, reinterpret_cast<void*>(32), nullptr, 0, 0));
  EXPECT_EQ(0x10u | 0x40 | 0x100, Requested());
  window.refuseRequests = true;
  EXPECT_FALSE(element->HandleEvent(kEventShow, 0, 0, reinterpret_cast<void*>(1), nullptr, 0, 0));
  EXPECT_EQ(0x10u | 0x40 | 0x100, Requested());
}

// A change stops the element's held changes of the components it sets, not of those it adds to.
TEST_F(ElementEvents, ChangesStopOnlyWhatTheySupersede) {
  struct Case {
    const char* what;
    uint32_t mask;
    uint32_t changeFlags;
    int32_t duration;
    uint32_t stopped;  // the components cancelled first, 0 for no cancellation
  };
  const Case cases[] = {
      {"relative scroll", kChangePosition | kChangeScroll, kChangeScrollRelative, 0, kChangePosition},
      {"absolute both", kChangePosition | kChangeScroll, 0, 0, kChangePosition | kChangeScroll},
      {"relative size", kChangePosition | kChangeSize, kChangeSizeRelative, 0, kChangePosition},
      {"all relative", kChangePosition | kChangeSize, kChangePositionRelative | kChangeSizeRelative, 0, 0},
      {"from the current geometry over time", kChangeSize, kChangeFromCurrent, 300, 0},
      {"from the current geometry at once", kChangeSize, kChangeFromCurrent, 0, kChangeSize},
  };
  for (const Case& c : cases) {
    window.ClearRecords();
    ElementChange change{};
    change.flags = c.changeFlags;
    ASSERT_TRUE(element->HandleEvent(static_cast<int32_t>(c.mask), 0, c.duration, &change, nullptr, 0, 0)) << c.what;
    auto cancels = window.Cancels();
    if (c.stopped) {
      ASSERT_EQ(1u, cancels.size()) << c.what;
      EXPECT_EQ(c.stopped, cancels[0].bits) << c.what;
      EXPECT_EQ(kCancelAll, cancels[0].mode) << c.what;
      EXPECT_EQ(element, cancels[0].element) << c.what;
    } else {
      EXPECT_TRUE(cancels.empty()) << c.what;
    }
    // Queued as given, with the window's own copy of the record.
    auto queued = window.QueuedRequests();
    ASSERT_EQ(1u, queued.size()) << c.what;
    EXPECT_EQ(c.mask, queued[0].request.bits) << c.what;
    EXPECT_EQ(c.changeFlags, queued[0].change.flags) << c.what;
  }
}

// The cancellations that run before an event: the one its extra word asks for, and the scroll
// coupling's stop of the position changes; CancelEvent's own mapping of codes to request bits.
TEST_F(ElementEvents, CancellationsBeforeAndOnTheirOwn) {
  IElement* source = elementtest::NewElement();
  ElementChange move{};
  ASSERT_TRUE(element->HandleEvent(kChangePosition, 0, 500, &move, source, 0, 0));
  window.ClearRecords();
  ASSERT_TRUE(element->HandleEvent(kEventTimer, 0, -1, reinterpret_cast<void*>(3), source, kCancelSameSource, 0));
  ASSERT_TRUE(element->HandleEvent(kEventScrollCoupling, 0, 0, reinterpret_cast<void*>(0x100), nullptr, 0, 0));
  auto cancels = window.Cancels();
  ASSERT_EQ(2u, cancels.size());
  EXPECT_EQ(kRequestTimer, cancels[0].bits);
  EXPECT_EQ(kCancelSameSource, cancels[0].mode);
  EXPECT_EQ(reinterpret_cast<intptr_t>(source), cancels[0].userData);
  EXPECT_EQ(-1, cancels[0].duration);
  EXPECT_TRUE(cancels[0].currentPass);
  EXPECT_EQ(kChangePosition, cancels[1].bits);
  EXPECT_EQ(kCancelAll, cancels[1].mode);

  struct Case {
    int32_t code;
    uint32_t bits;
  };
  const Case cases[] = {{kEventShow, kRequestShow},
                        {kEventInvalidate, kRequestInvalidate},
                        {kEventRedrawStep, kRequestRedrawStep},
                        {kEventTimer, kRequestTimer},
                        {kEventExtentMode, kRequestExtentMode},
                        {kEventIndependentLayout, kRequestIndependentLayout},
                        {kEventScrollCoupling, kRequestScrollCoupling},
                        {kEventZOrder, kRequestZOrder},
                        {kEventSetRegion, kRequestSetRegion},
                        {kEventClipParent, kRequestClipParent},
                        {kEventAnimateProperty, kRequestAnimateProperty},
                        {0x21, 0x21},
                        {kEventAttach, 0},
                        {kEventDetach, 0},
                        {kEventCapturePointer, 0},
                        {kEventDock, 0}};
  for (const Case& c : cases) {
    window.ClearRecords();
    element->CancelEvent(c.code, 40, 100, reinterpret_cast<void*>(5), kCancelSameSourceAndData, nullptr, 0);
    auto seen = window.Cancels();
    if (!c.bits) {
      EXPECT_TRUE(seen.empty()) << c.code;
      continue;
    }
    ASSERT_EQ(1u, seen.size()) << c.code;
    EXPECT_EQ(c.bits, seen[0].bits) << c.code;
    EXPECT_EQ(1040u, seen[0].start) << c.code;
    EXPECT_EQ(100, seen[0].duration) << c.code;
    EXPECT_FALSE(seen[0].currentPass) << c.code;
    // Event 1280 takes its mode in data and its payload in extra.
    bool swapped = c.code == kEventSetRegion;
    EXPECT_EQ(swapped ? 5 : kCancelSameSourceAndData, seen[0].mode) << c.code;
    EXPECT_EQ(reinterpret_cast<void*>(swapped ? kCancelSameSourceAndData : 5), seen[0].data) << c.code;
  }

  // What the window stopped is what CancelEvent answers.
  window.ClearRecords();
  ASSERT_TRUE(element->HandleEvent(kEventTimer, 0, -1, nullptr, source, 0, 0));
  EXPECT_FALSE(element->CancelEvent(kEventTimer, 0, -1, nullptr, kCancelSameSource, element, 0));
  EXPECT_TRUE(element->CancelEvent(kEventTimer, 0, -1, nullptr, kCancelSameSource, source, 0));
  EXPECT_FALSE(element->CancelEvent(kEventTimer, 0, -1, nullptr, kCancelNothing, source, 0));
  source->Release();
}

// The attach record: the window's copy becomes the pending record, the element is told with it and
// answers from it; a root asked to close at once lets its window close natively first.
TEST_F(ElementEvents, AttachRecordAndRootClose) {
  testsupport::RecordingKind* kind = elementtest::NewKind();
  ASSERT_TRUE(kind->SetWindow(window.Face()));
  ElementEvent record{};
  record.rect = TRect{5, 6, 45, 36};
  record.flags = kFlagVisible;
  record.value = 77;
  record.name = Wide("main");
  ASSERT_TRUE(kind->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0));
  record.name = Wide("changed afterwards");
  auto inserted = kind->NotesOf(kNotifyInserted);
  ASSERT_EQ(1u, inserted.size());
  auto* copy = reinterpret_cast<ElementEvent*>(inserted[0].value);
  EXPECT_NE(&record, copy);
  EXPECT_EQ(window.Face(), copy->window);
  EXPECT_EQ(1, kind->QueryInfo(kInfoInWindow, nullptr, 0));
  EXPECT_EQ(77, kind->QueryInfo(kInfoValue, nullptr, 0));
  EXPECT_EQ(static_cast<intptr_t>(kFlagVisible), kind->QueryInfo(kInfoFlags, nullptr, 0));
  TString<unsigned short> name;
  EXPECT_EQ(1, kind->QueryInfo(kInfoName, &name, sizeof name));
  EXPECT_TRUE(name == Wide("main"));
  TPoint size{0, 0};
  EXPECT_EQ(1, kind->QueryInfo(kInfoSize, &size, sizeof size));
  EXPECT_EQ(40, size.x);
  EXPECT_EQ(30, size.y);

  // A child joins its parent's window; an element of another window cannot.
  IElement* child = elementtest::NewElement();
  ASSERT_TRUE(AttachChild(child, kind));
  EXPECT_EQ(reinterpret_cast<intptr_t>(kind), child->QueryInfo(kInfoParent, nullptr, 0));
  kind->Release();  // the count QueryInfo(12) took
  RecordingWindow other;
  ToolkitContext::Instance().Windows().AddWindow(&other);
  IElement* stranger = elementtest::NewElement();
  ASSERT_TRUE(stranger->SetWindow(other.Face()));
  EXPECT_FALSE(stranger->SetWindow(window.Face()));
  EXPECT_FALSE(AttachChild(stranger, kind));

  // Closing at once: only a root asks its window; a later close does not.
  EXPECT_TRUE(child->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0));
  EXPECT_EQ(0, window.rootClosings);
  EXPECT_TRUE(kind->HandleEvent(kEventDetach, 10, 0, nullptr, nullptr, 0, 0));
  EXPECT_EQ(0, window.rootClosings);
  EXPECT_TRUE(kind->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0));
  EXPECT_EQ(1, window.rootClosings);

  stranger->Release();
  ToolkitContext::Instance().Windows().RemoveWindow(&other);
  child->Release();
  kind->Release();
}

// Without a window nothing is routed; attached without a parent an element gets a window of its own.
TEST_F(ElementEvents, FreeElementsRouteNothing) {
  IElement* free = elementtest::NewElement();
  ElementEvent record{};
  ElementChange change{};
  EXPECT_FALSE(free->HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0));
  EXPECT_FALSE(free->HandleEvent(kChangeSize, 0, 0, &change, nullptr, 0, 0));
  EXPECT_FALSE(free->CancelEvent(kEventTimer, 0, -1, nullptr, kCancelAll, nullptr, 0));
  EXPECT_FALSE(free->SetWindow(nullptr));
  EXPECT_FALSE(free->SetWindow(reinterpret_cast<IWindow*>(&record)));  // not one of this toolkit's windows
  EXPECT_EQ(nullptr, free->GetChild(0));
  EXPECT_EQ(0, free->QueryInfo(kInfoWindow, nullptr, 0));

  EXPECT_TRUE(free->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0));
  auto* own = reinterpret_cast<IWindow*>(free->QueryInfo(kInfoWindow, nullptr, 0));
  ASSERT_NE(nullptr, own);
  EXPECT_NE(window.Face(), own);
  EXPECT_TRUE(window.BuiltRequests().empty());
  // Leaving its window ends the window's thread.
  EXPECT_TRUE(free->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0));
  EXPECT_TRUE(own->WaitForThread());
  own->Release();
  free->Release();
}

// Requests of a thread that batches on an element or an ancestor wait in the batch list until the
// last batching thread ends; other threads' requests go at once.
TEST_F(ElementEvents, BatchedRequestsWaitForTheBatchToEnd) {
  IElement* parent = elementtest::NewElement();
  IElement* child = elementtest::NewElement();
  ASSERT_TRUE(AttachRoot(parent));
  ASSERT_TRUE(AttachChild(child, parent));
  window.ClearRecords();
  EXPECT_EQ(1, parent->BatchRequests(true));
  ASSERT_TRUE(child->HandleEvent(kEventInvalidate, 0, 0, reinterpret_cast<void*>(1), nullptr, 0, 0));
  ASSERT_TRUE(parent->HandleEvent(kEventTimer, 30, 0, nullptr, nullptr, 0, 0));
  std::thread other([&] {
    EXPECT_EQ(2, parent->BatchRequests(true));
    child->HandleEvent(kEventInvalidate, 0, 0, reinterpret_cast<void*>(2), nullptr, 0, 0);
    EXPECT_EQ(1, parent->BatchRequests(false));  // another thread still batches: nothing goes
  });
  other.join();
  std::thread outsider([&] { child->HandleEvent(kEventShow, 0, 0, reinterpret_cast<void*>(1), nullptr, 0, 0); });
  outsider.join();
  auto queued = window.QueuedRequests();
  ASSERT_EQ(1u, queued.size());
  EXPECT_EQ(kRequestShow, queued[0].request.bits);

  clock.Advance(15);
  EXPECT_EQ(0, parent->BatchRequests(false));
  queued = window.QueuedRequests();
  ASSERT_EQ(4u, queued.size());
  const uintptr_t order[] = {1, 0, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reinterpret_cast<void*>(order[i]), queued[i + 1].request.data);
    EXPECT_EQ(1015u, queued[i + 1].queuedAt);  // handed over when the batch ended
  }
  EXPECT_EQ(kRequestTimer, queued[2].request.bits);
  EXPECT_EQ(1030u, queued[2].request.start);
  child->Release();
  parent->Release();
}

// An element that goes while requests wait in its batch list gives them back.
TEST_F(ElementEvents, KeptRequestsAreGivenBackWithTheElement) {
  IElement* e = elementtest::NewElement();
  ASSERT_TRUE(e->SetWindow(window.Face()));
  e->BatchRequests(true);
  ASSERT_TRUE(e->HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0));
  int before = window.RefCount();
  e->Release();
  auto built = window.BuiltRequests();
  ASSERT_EQ(1u, built.size());
  EXPECT_TRUE(built[0].dropped);
  EXPECT_FALSE(built[0].queued);
  EXPECT_EQ(before - 2, window.RefCount());  // the element's and the batch list's references
}

}  // namespace
