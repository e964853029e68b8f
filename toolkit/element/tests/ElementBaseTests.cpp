// ElementBase: a kind and its implementation element in one extension host, the order the host
// answers them in, the source a forwarded event carries, the lifetime of the assembly, kinds stacked
// in another kind's host, and what every forwarded slot answers when there is no implementation.
#include <gtest/gtest.h>

#include <atomic>

#include "framework/IExtensionHost.h"
#include "toolkit/IPlacement.h"
#include "toolkit/element/tests/ElementTestBed.h"

namespace {

using testsupport::RecordingKind;

class ElementBaseSuite : public elementtest::TestBed {};

// The host answers the kind first and its implementation after it; an event without a source
// arrives with the kind's face as source; only the implementation is the toolkit's element.
TEST_F(ElementBaseSuite, HostAnswersTheKindThenItsImplementation) {
  std::atomic<int> destroyed{0};
  RecordingKind* kind = elementtest::NewKind(&destroyed);
  ASSERT_NE(nullptr, kind);
  void* first = nullptr;
  ASSERT_EQ(kOk, kind->QueryInterface(IID_Element, &first, false, nullptr));
  EXPECT_EQ(static_cast<IElement*>(kind), first);
  void* after = nullptr;
  ASSERT_EQ(kOk, kind->QueryInterface(IID_Element, &after, false, first));
  IElement* implementation = kind->GetElement();
  EXPECT_EQ(implementation, after);
  ASSERT_NE(nullptr, implementation);
  EXPECT_NE(first, after);
  EXPECT_FALSE(kind->IsToolkitElement());
  EXPECT_TRUE(implementation->IsToolkitElement());
  EXPECT_EQ(Element::From(implementation), Element::From(kind));
  EXPECT_EQ(static_cast<IElement*>(kind), Element::From(kind)->Outer());

  ASSERT_TRUE(kind->SetWindow(window.Face()));
  IElement* other = elementtest::NewElement();
  ASSERT_TRUE(kind->HandleEvent(kEventTimer, 0, -1, nullptr, nullptr, 0, 0));
  ASSERT_TRUE(kind->HandleEvent(kEventTimer, 0, -1, nullptr, other, 0, 0));
  auto queued = window.QueuedRequests();
  ASSERT_EQ(2u, queued.size());
  EXPECT_EQ(reinterpret_cast<intptr_t>(static_cast<IElement*>(kind)), queued[0].request.userData);
  EXPECT_EQ(reinterpret_cast<intptr_t>(other), queued[1].request.userData);
  EXPECT_TRUE(kind->CancelEvent(kEventTimer, 0, -1, nullptr, kCancelSameSource, nullptr, 0));
  other->Release();

  // One count for the whole assembly: a reference through either face is the host's.
  implementation->AddRef();
  kind->Release();
  EXPECT_EQ(0, destroyed);
  implementation->Release();
  EXPECT_EQ(1, destroyed);  // host, kind and implementation together (ASan sees what is left)
}

// GetWindow and GetParentElement hand out counted pointers, false when there is nothing.
TEST_F(ElementBaseSuite, WindowAndParentOfAKind) {
  RecordingKind* parent = elementtest::NewKind();
  RecordingKind* kind = elementtest::NewKind();
  IWindow* face = nullptr;
  IElement* up = nullptr;
  EXPECT_FALSE(kind->GetWindow(&face));
  EXPECT_FALSE(kind->GetParentElement(&up));
  ASSERT_TRUE(AttachRoot(parent));
  ASSERT_TRUE(AttachChild(kind, parent));
  int before = window.RefCount();
  ASSERT_TRUE(kind->GetWindow(&face));
  EXPECT_EQ(window.Face(), face);
  EXPECT_EQ(before + 1, window.RefCount());
  testsupport::RecordingWindow::AsCounted(face)->Release();
  ASSERT_TRUE(kind->GetParentElement(&up));
  EXPECT_EQ(static_cast<IElement*>(parent), up);
  up->Release();
  EXPECT_FALSE(parent->GetParentElement(&up));
  kind->Release();
  parent->Release();
  EXPECT_EQ(before - 2, window.RefCount());  // both elements gave their window back
}

// A kind made in another kind's host is the host's newest face; one Release ends them all. An outer
// object that is no extension host is refused.
TEST_F(ElementBaseSuite, KindsStackedInOneHost) {
  std::atomic<int> destroyed{0};
  RecordingKind* inner = elementtest::NewKind(&destroyed);
  void* innerHost = nullptr;
  ASSERT_EQ(kOk, inner->QueryInterface(IID_ExtensionHost, &innerHost, false, nullptr));
  void* out = nullptr;
  ASSERT_EQ(kOk, (HandOutElement<RecordingKind, RecordingKind>(&out, static_cast<IExtensionHost*>(innerHost),
                                                               &elementtest::LocalCreate, &destroyed)));
  auto* outer = static_cast<RecordingKind*>(out);
  void* first = nullptr;
  ASSERT_EQ(kOk, inner->QueryInterface(IID_Element, &first, false, nullptr));
  EXPECT_EQ(static_cast<IElement*>(outer), first);
  EXPECT_EQ(static_cast<IElement*>(outer), Element::From(outer)->Outer());
  // Each kind's implementation is the element added just before it.
  EXPECT_NE(outer->GetElement(), inner->GetElement());
  void* host = nullptr;
  ASSERT_EQ(kOk, outer->QueryInterface(IID_ExtensionHost, &host, false, nullptr));
  EXPECT_EQ(host, innerHost);
  outer->Release();
  EXPECT_EQ(2, destroyed);

  testsupport::RecordingWindow notAHost;
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(kErrInvalidParameter,
            (HandOutElement<RecordingKind, RecordingKind>(&out, static_cast<IQorObject*>(&notAHost),
                                                          &elementtest::LocalCreate, nullptr, &IID_Element)));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0, notAHost.RefCount());
}

// Without an implementation (none asked for, or one the toolkit cannot make) every forwarded slot
// answers 0, false or null and touches nothing.
TEST_F(ElementBaseSuite, MissingImplementationAnswersNothing) {
  static constexpr Guid kUnknown = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
  for (const Guid* implementation : {static_cast<const Guid*>(nullptr), &kUnknown}) {
    std::atomic<int> destroyed{0};
    void* out = nullptr;
    ASSERT_EQ(kOk, (HandOutElement<RecordingKind, RecordingKind>(&out, nullptr, &elementtest::LocalCreate, &destroyed,
                                                                 implementation)));
    auto* k = static_cast<RecordingKind*>(out);
    EXPECT_EQ(nullptr, k->GetElement());
    ElementEvent record{};
    ElementChange change{};
    TPoint point{1, 2}, offset{1, 1};
    TPointF align{0, 0};
    TRect rect{1, 2, 3, 4}, offsets{0, 0, 0, 0};
    double fractions[4] = {0, 0, 1, 1};
    int32_t type = -1;
    TArray<IPlacement*> points;
    TArray<IElement*> elements;
    TimerRecord timer{};
    EXPECT_FALSE(k->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0));
    EXPECT_FALSE(k->HandleEvent(kChangeSize, 0, 0, &change, nullptr, 0, 0));
    EXPECT_FALSE(k->CancelEvent(kEventTimer, 0, -1, nullptr, kCancelAll, nullptr, 0));
    EXPECT_EQ(0, k->ReservedCall(1, 2, 3));
    EXPECT_EQ(nullptr, k->GetChild(0));
    EXPECT_FALSE(k->Draw(nullptr, nullptr));
    EXPECT_EQ(0u, k->HitTest(&point));
    k->OnTimer(&timer);
    EXPECT_FALSE(k->UpdateLook(1, nullptr));
    EXPECT_FALSE(k->ShapeRegion(nullptr, 10, 10));
    EXPECT_EQ(nullptr, k->ResolveRect(&rect, 0, 100, 100, &offsets, fractions));
    EXPECT_EQ(1, rect.left);  // untouched
    EXPECT_EQ(nullptr, k->GetProperty("x", &type, true, true));
    EXPECT_EQ(-1, type);
    EXPECT_EQ(0, k->QueryInfo(kInfoRect, &rect, sizeof rect));
    EXPECT_EQ(0, k->QueryInfo(kInfoAlwaysOne, nullptr, 0));
    EXPECT_EQ(0, k->Notify(kNotifyClick, 0));  // the kind records it, nothing answers
    EXPECT_EQ(0, k->ChildNotify(kNotifyClick, nullptr, 0));
    EXPECT_EQ(0, k->ListenerNotify(kNotifyClick, nullptr, 0));
    EXPECT_EQ(0, k->PointerInput(kPointerCursorQuery, &point, kModeLeft, 0));
    EXPECT_EQ(0, k->KeyInput(kKeyDown, 0, 'A'));
    EXPECT_FALSE(k->SetListener(k, kListenerAdd));
    EXPECT_EQ(0, k->NotifyListeners(kNotifyClick, 0));
    EXPECT_EQ(0, k->BatchRequests(true));
    EXPECT_FALSE(k->SetClipParent(k));
    EXPECT_FALSE(k->IsToolkitElement());
    EXPECT_EQ(0, k->GetDockPoints(&points, true));
    EXPECT_FALSE(k->GetDockedElements(1, &elements));
    EXPECT_FALSE(k->AddDockPoint(nullptr, true));
    EXPECT_FALSE(k->RemoveDockPoint(1));
    k->SyncStructure(0, 0);
    EXPECT_FALSE(k->SetDragLimit(1, true, &offset, &align));
    EXPECT_FALSE(k->GetDragLimit(1, &offset, &align));
    EXPECT_FALSE(k->SetProperty("x", nullptr, kPropertyInteger));
    EXPECT_FALSE(k->SetWindow(window.Face()));
    IWindow* face = nullptr;
    EXPECT_FALSE(k->GetWindow(&face));
    EXPECT_EQ(0, points.Count() + elements.Count());
    k->Release();
    EXPECT_EQ(1, destroyed);
  }
}

}  // namespace
