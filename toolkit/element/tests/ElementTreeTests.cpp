// The element tree: children read while the window thread changes them, notifications to listeners
// and parents, the links that go when an element detaches or is destroyed, keys on their way to the
// window, clip parents and drag limits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "toolkit/element/tests/ElementTestBed.h"

namespace {

using testsupport::RecordingKind;

class ElementTree : public elementtest::TestBed {};

// GetChild answers each child's outermost face, and reads the array under the window's element-list
// lock while the window thread inserts and removes children (ASan sees a read of a freed array).
TEST_F(ElementTree, ChildrenAreReadUnderTheElementListLock) {
  IElement* root = elementtest::NewElement();
  RecordingKind* kind = elementtest::NewKind();
  ASSERT_TRUE(AttachRoot(root));
  ASSERT_TRUE(AttachChild(kind, root));
  Element* parent = Element::From(root);
  ASSERT_TRUE(parent->InsertChild(-1, Element::From(kind)));
  EXPECT_EQ(kind, root->GetChild(0));
  EXPECT_EQ(nullptr, root->GetChild(1));
  EXPECT_EQ(nullptr, root->GetChild(-1));

  std::atomic<bool> stop{false};
  std::thread windowThread([&] {
    for (int i = 0; i < 2000; ++i) {
      LockGuard guard(window.ElementListLock());
      for (int j = 0; j < 20; ++j) parent->InsertChild(0, Element::From(kind));
      for (int j = 0; j < 20; ++j) parent->RemoveChild(Element::From(kind));
    }
    stop = true;
  });
  while (!stop)
    for (int i = 0; i < 21; ++i) {
      IElement* c = root->GetChild(i);
      if (c) {
        ASSERT_EQ(static_cast<IElement*>(kind), c);
      }
    }
  windowThread.join();
  EXPECT_EQ(1, parent->ChildCount());
  ASSERT_TRUE(parent->RemoveChild(Element::From(kind)));
  kind->Release();
  root->Release();
}

// A notification goes to the listeners (with the watched element's outer face), then to the parent's
// ChildNotify; a detach drops the element's links both ways and destruction leaves nobody holding a
// pointer to it.
TEST_F(ElementTree, NotificationsListenersAndTheirLinks) {
  RecordingKind* parent = elementtest::NewKind();
  RecordingKind* watched = elementtest::NewKind();
  RecordingKind* listener = elementtest::NewKind();
  ASSERT_TRUE(AttachRoot(parent));
  ASSERT_TRUE(AttachChild(watched, parent));

  ASSERT_TRUE(watched->SetListener(listener, kListenerAdd));
  EXPECT_FALSE(watched->SetListener(listener, kListenerAdd));
  EXPECT_TRUE(watched->SetListener(listener, kListenerTest));
  EXPECT_FALSE(listener->SetListener(watched, kListenerTest));
  parent->Clear();
  EXPECT_EQ(1, watched->Notify(kNotifyClick, 5));
  auto heard = listener->ListenerNotes();
  ASSERT_EQ(1u, heard.size());
  EXPECT_EQ(kNotifyClick, heard[0].code);
  EXPECT_EQ(static_cast<IElement*>(watched), heard[0].other);
  auto told = parent->ChildNotes();
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ(static_cast<IElement*>(watched), told[0].other);
  EXPECT_EQ(5, told[0].value);

  // The listener detaches: it stops listening (both sides forget).
  listener->Clear();
  listener->Notify(kNotifyDetached, 0);
  EXPECT_FALSE(watched->SetListener(listener, kListenerTest));
  EXPECT_EQ(0, watched->NotifyListeners(kNotifyClick, 0));

  // The watched element detaches: its listeners hear of it and let go.
  ASSERT_TRUE(watched->SetListener(listener, kListenerAdd));
  watched->Notify(kNotifyDetached, 0);
  EXPECT_FALSE(watched->SetListener(listener, kListenerTest));
  ASSERT_EQ(kNotifyDetached, listener->ListenerNotes().back().code);

  // Destroying either side leaves no pointer behind.
  ASSERT_TRUE(watched->SetListener(listener, kListenerAdd));
  listener->Release();
  EXPECT_EQ(0, watched->NotifyListeners(kNotifyClick, 0));
  listener = elementtest::NewKind();
  ASSERT_TRUE(watched->SetListener(listener, kListenerAdd));
  watched->Release();
  listener->Notify(kNotifyDetached, 0);  // walks what it watches: nothing, or ASan sees the dead one
  listener->Release();
  parent->Release();
}

// Keys: the wheel scrolls an element whose content is larger than it, otherwise keys climb to the
// root, which hands key-downs and characters to its window (with the modifier byte) and answers what
// the window answers.
TEST_F(ElementTree, KeysClimbToTheWindowUnlessTheWheelScrolls) {
  IElement* root = elementtest::NewElement();
  IElement* child = elementtest::NewElement();
  ASSERT_TRUE(AttachRoot(root));
  ASSERT_TRUE(AttachChild(child, root));
  window.keyAnswer = 7;
  struct Case {
    int32_t kind;
    int32_t key;
    int32_t answer;
    bool dispatched;
    bool pressed;
  };
  const Case cases[] = {
      {kKeyDown, 'A', 7, true, true},        {kKeyCharacter, 'a', 7, true, false},  {kKeyUp, 'A', 0, false, false},
      {kKeyFocusGained, 0, 0, false, false}, {kKeyDown, kWheelAway, 7, true, true},
  };
  for (const Case& c : cases) {
    window.ClearRecords();
    EXPECT_EQ(c.answer, child->KeyInput(c.kind, 2u << kModifierShift, c.key)) << c.kind << " " << c.key;
    auto keys = window.Keys();
    ASSERT_EQ(c.dispatched ? 1u : 0u, keys.size()) << c.kind;
    if (!c.dispatched) continue;
    EXPECT_EQ(c.key, keys[0].key);
    EXPECT_EQ(c.pressed, keys[0].pressed);
    EXPECT_EQ(2, keys[0].modifiers);
  }

  // A scrollable child: its content is taller than it is.
  Element* e = Element::From(child);
  e->SetListIndex(1);
  e->WorkingGeometry().height = 40;
  e->WorkingGeometry().contentHeight = 300;
  e->PublishGeometry();
  e->SetWindowFlags(kFlagContentRelative);
  struct Wheel {
    int32_t key;
    int32_t dy;
  };
  for (const Wheel& w : {Wheel{kWheelAway, -5}, Wheel{kWheelToward, 5}}) {
    window.ClearRecords();
    EXPECT_EQ(0, child->KeyInput(kKeyDown, 0, w.key));
    EXPECT_TRUE(window.Keys().empty());
    auto queued = window.QueuedRequests();
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(kChangeScroll, queued[0].request.bits);
    EXPECT_EQ(kChangeScrollRelative, queued[0].change.flags);
    EXPECT_EQ(w.dy, queued[0].change.target.scrollY);
    EXPECT_EQ(0, queued[0].change.target.scrollX);
  }
  // An element that asks for no wheel scrolling passes the wheel on.
  e->SetRequestedFlags(kFlagNoWheelScroll);
  window.ClearRecords();
  EXPECT_EQ(7, child->KeyInput(kKeyDown, 0, kWheelAway));
  EXPECT_EQ(1u, window.Keys().size());
  EXPECT_TRUE(window.QueuedRequests().empty());
  child->Release();
  root->Release();
}

// A clip parent must be the element or one of its ancestors; drag limit 1 is the minimum and 0 the
// maximum, both ways.
TEST_F(ElementTree, ClipParentsAndDragLimits) {
  IElement* root = elementtest::NewElement();
  IElement* child = elementtest::NewElement();
  IElement* stranger = elementtest::NewElement();
  ASSERT_TRUE(AttachRoot(root));
  ASSERT_TRUE(AttachChild(child, root));
  window.ClearRecords();
  EXPECT_FALSE(child->SetClipParent(stranger));
  EXPECT_TRUE(window.QueuedRequests().empty());
  EXPECT_TRUE(child->SetClipParent(root));
  auto queued = window.QueuedRequests();
  ASSERT_EQ(1u, queued.size());
  EXPECT_EQ(kRequestClipParent, queued[0].request.bits);
  EXPECT_EQ(root, queued[0].request.data);

  TPoint low{5, 6}, high{-7, -8}, offset{};
  TPointF half{0.5, 0.5}, full{1, 1}, align{};
  EXPECT_TRUE(child->SetDragLimit(kDragLimitMinimum, true, &low, &half));
  EXPECT_TRUE(child->SetDragLimit(kDragLimitMaximum, true, &high, &full));
  EXPECT_FALSE(child->SetDragLimit(2, true, &low, &half));
  EXPECT_FALSE(child->SetDragLimit(kDragLimitMinimum, true, nullptr, &half));
  EXPECT_FALSE(child->SetDragLimit(kDragLimitMinimum, true, &low, nullptr));
  EXPECT_TRUE(child->GetDragLimit(1, &offset, &align));
  EXPECT_EQ(5, offset.x);
  EXPECT_EQ(0.5, align.x);
  EXPECT_TRUE(Element::From(child)->Limit(kDragLimitMinimum).enabled);
  EXPECT_TRUE(child->GetDragLimit(0, &offset, &align));
  EXPECT_EQ(-8, offset.y);
  EXPECT_EQ(1.0, align.y);
  EXPECT_FALSE(child->GetDragLimit(-1, &offset, &align));
  EXPECT_TRUE(child->SetDragLimit(kDragLimitMaximum, false, nullptr, nullptr));
  EXPECT_FALSE(Element::From(child)->Limit(kDragLimitMaximum).enabled);
  EXPECT_TRUE(Element::From(child)->Limit(kDragLimitMinimum).enabled);
  stranger->Release();
  child->Release();
  root->Release();
}

}  // namespace
