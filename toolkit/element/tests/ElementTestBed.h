// What the element suites share: the millisecond clock stepped by hand, a recording window listed in
// this program's window list (so elements resolve it), and elements and recording kinds made
// through the toolkit's factory as other libraries make them, attached to the window as roots or
// children (their attachment stays pending: no window thread processes it).
#pragma once

#include <gtest/gtest.h>

#include <atomic>

#include "framework/foundation/BasicErrors.h"
#include "testsupport/ManualClock.h"
#include "testsupport/toolkit/RecordingKind.h"
#include "testsupport/toolkit/RecordingWindow.h"
#include "toolkit/IElement.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/element/Element.h"

namespace elementtest {

// The toolkit's factory, called directly (what QCreateInstance with CLSID_Tovrin reaches).
inline int LocalCreate(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer) {
  static const ComponentClass kRow{CLSID_Tovrin, "tovrin", nullptr, &CreateTovrinObject};
  if (!(clsid == CLSID_Tovrin)) return kErrUnknownType;
  return CreateTovrinObject(kRow, iid, out, outer);
}

// A plain element of its own (a new host; the one reference is the caller's).
inline IElement* NewElement() {
  void* out = nullptr;
  EXPECT_EQ(kOk, LocalCreate(CLSID_Tovrin, IID_Element, &out, nullptr));
  return static_cast<IElement*>(out);
}

inline testsupport::RecordingKind* NewKind(std::atomic<int>* destroyed = nullptr) {
  void* out = nullptr;
  EXPECT_EQ(kOk, (HandOutElement<testsupport::RecordingKind, testsupport::RecordingKind>(&out, nullptr, &LocalCreate,
                                                                                         destroyed)));
  return static_cast<testsupport::RecordingKind*>(out);
}

class TestBed : public ::testing::Test {
 protected:
  TestBed() : window(&ToolkitContext::Instance().Windows()) { ToolkitContext::Instance().Windows().AddWindow(&window); }
  ~TestBed() override { ToolkitContext::Instance().Windows().RemoveWindow(&window); }

  // Attaches element as a root of window (the record's rectangle is its size) or, with a parent,
  // as its child; answers HandleEvent's answer.
  bool AttachRoot(IElement* element, TRect rect = TRect{0, 0, 200, 100}, testsupport::RecordingWindow* to = nullptr) {
    element->SetWindow((to ? to : &window)->Face());  // false when it has its window already
    ElementEvent record{};
    record.rect = rect;
    return element->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
  }
  bool AttachChild(IElement* element, IElement* parent, TRect rect = TRect{0, 0, 20, 10}) {
    ElementEvent record{};
    record.parent = parent;
    record.rect = rect;
    return element->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
  }

  testsupport::ScopedManualClock clock{1000};
  testsupport::RecordingWindow window;
};

}  // namespace elementtest
