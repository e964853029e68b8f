// Requests as they reach the window: built from an element's event (the payload copied from the
// event's data into a record of the pools, or the data word kept), posted calls, the window's own
// full repaint; queued, given back, stopped.
#include <new>

#include "platform/MilliClock.h"
#include "toolkit/IPlacement.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/window/Window.h"
#include "toolkit/window/RequestPools.h"

namespace {

// Window-extent modes a request may ask for.
bool IsExtentMode(intptr_t mode) { return mode == 0 || mode == kFlagExtentClip || mode == kFlagExtentModes; }

// The requests whose data word is kept as it is.
constexpr uint32_t kWordBits = kRequestMinimize | kRequestTopmost | kRequestClipParent | kRequestShow |
                               kRequestEnable | kRequestIndependentLayout | kRequestScrollCoupling;

}  // namespace

WindowRequest* Window::NewRequest(Element* element, uint32_t bits, uint32_t start, int32_t duration) {
  WindowRequest* r = m_pools.requests.New();
  if (!r) return nullptr;
  r->element = element;
  r->flags = bits & kRequestBitsMask;
  r->extra = 0;
  r->start = start;
  r->duration = duration;
  r->payload = nullptr;
  r->userData = 0;
  r->generation = element ? element->Generation() : 0;
  // The request counts its element: it may outlive the element's attachment (a stale request ends
  // at its next expiry, and tells the element so).
  if (element) element->Outer()->AddRef();
  return r;
}

void* Window::BuildRequest(const ElementRequest& request, ElementEvent** attachCopy) {
  if (attachCopy) *attachCopy = nullptr;
  Element* element = Element::From(request.element);
  if (request.element && !element) return nullptr;
  WindowRequest* r = NewRequest(element, request.bits, request.start, request.duration);
  if (!r) return nullptr;
  r->extra = request.extra;
  r->userData = request.userData;
  if (!PreparePayload(r, request, attachCopy)) {
    m_requests.Free(r);
    return nullptr;
  }
  return r;
}

bool Window::PreparePayload(WindowRequest* r, const ElementRequest& request, ElementEvent** attachCopy) {
  const uint32_t bits = r->Bits();
  void* data = request.data;
  if (bits & kRequestDetach) return true;  // the element is counted by the request
  if ((bits & (kRequestRedrawStep | kRequestInvalidate)) && data) {
    const auto* source = static_cast<const StepData*>(data);
    ValueRecord* v = m_pools.values.New();
    if (!v) return false;
    *v = ValueRecord{source->value, nullptr};
    r->SetPayload(kPayloadValue, v);
    if (source->region) {
      if (!(v->region = m_pools.NewRegion())) return false;
      v->region->Assign(source->region);
    }
    return true;
  }
  if (bits & kRequestTimer) {
    r->SetPayload(kPayloadWord, data);  // handed back as the timer record's data
    return true;
  }
  if (bits & kRequestReplace) {
    // Its target is the element's dock, found again at every step.
    ElementChange* c = m_pools.changes.New();
    if (!c) return false;
    *c = ElementChange{};
    c->flags = kChangeFromCurrent | kChangeFromPlacement;
    r->SetPayload(kPayloadChange, c);
    return true;
  }
  if (bits & kRequestAnimateProperty) {
    if (!data) return false;
    PropertyAnimation* a = m_pools.animations.New(*static_cast<const PropertyAnimation*>(data));
    if (!a) return false;
    r->SetPayload(kPayloadAnimation, a);
    return true;
  }
  if (bits & kChangeMaskAll) {
    if (!data) return false;
    ElementChange* c = m_pools.changes.New(*static_cast<const ElementChange*>(data));
    if (!c) return false;
    r->SetPayload(kPayloadChange, c);
    // Asked for at once, and once: others read the target from now on.
    if (request.immediate && r->duration == 0 && r->element && r->element->ListIndex() >= 0)
      PublishTarget(r->element, bits & kChangeMaskAll, *c, this);
    return true;
  }
  if (bits & kRequestSetRegion) {
    if (!data) return false;
    const auto* source = static_cast<const RegionData*>(data);
    RegionRecord* record = m_pools.regionRecords.New();
    if (!record) return false;
    *record = RegionRecord{nullptr, source->width, source->height};
    r->SetPayload(kPayloadRegionRecord, record);
    if (!(record->region = m_pools.NewRegion())) return false;
    if (source->region) record->region->Assign(source->region);
    return true;
  }
  if (bits & kWordBits) {
    r->SetPayload(kPayloadWord, data);
    return true;
  }
  if (bits & kRequestExtentMode) {
    r->SetPayload(kPayloadWord, data);
    return IsExtentMode(reinterpret_cast<intptr_t>(data));
  }
  if (bits & kRequestZOrder) {
    if (!data) return false;
    const auto* source = static_cast<const ZOrderData*>(data);
    auto* z = new (std::nothrow) ZOrderRecord{source->code, nullptr};
    if (!z) return false;
    r->SetPayload(kPayloadZOrder, z);
    if (source->code == kZOrderBelow || source->code == kZOrderAbove) {
      if (!source->element) return false;
      z->element = source->element;
      z->element->AddRef();
    }
    return true;
  }
  if (bits & kRequestDock) {
    IQorObject* placement = static_cast<IPlacement*>(data);
    auto* source = reinterpret_cast<IElement*>(request.userData);
    auto* o = new (std::nothrow) ObjectRecord{placement, 0, source};
    if (!o) return false;
    if (placement) placement->AddRef();
    if (source) source->AddRef();
    r->SetPayload(kPayloadObjects, o);
    return placement != nullptr;
  }
  if ((bits & kRequestAttach) && data) return PrepareAttach(r, *static_cast<const ElementEvent*>(data), attachCopy);
  r->SetPayload(kPayloadWord, data);
  return true;
}

bool Window::PrepareAttach(WindowRequest* r, const ElementEvent& source, ElementEvent** attachCopy) {
  if (!r->element) return false;
  auto* record = new (std::nothrow) ElementEvent(source);
  if (!record) return false;
  record->window = this;
  r->SetPayload(kPayloadAttach, record);
  // Requests made from now on belong to this attachment; older ones are stale once it is in.
  r->generation = r->element->NewGeneration();
  // An element attached without a parent, or with a window of its own, is this window's root: the
  // window starts with it, or refuses the attach when it cannot.
  if ((!record->parent || (record->attachFlags & kAttachOwnWindow)) &&
      !Start(r->element, (record->flags & kFlagLayered) != 0))
    return false;
  if (attachCopy) *attachCopy = record;
  return true;
}

bool Window::Enqueue(WindowRequest* r, bool immediate, uint32_t matchFlags, bool matchPayload) {
  if (!m_requests.Queue(r, platform::MilliClockNow(), matchFlags, matchPayload, immediate, m_thread.OnThread())) {
    m_requests.Free(r);
    return false;
  }
  m_thread.Wake();
  return true;
}

bool Window::QueueRequest(void* request, bool immediate) { return Enqueue(static_cast<WindowRequest*>(request), immediate); }

void Window::DropRequest(void* request) { m_requests.Free(static_cast<WindowRequest*>(request)); }

bool Window::CancelRequests(const ElementCancel& cancel) { return m_requests.Cancel(cancel, m_thread.OnThread()); }

int32_t Window::PostCall(IPostedCall* call, intptr_t argument, uint32_t start, int32_t duration) {
  if (!call) return -1;
  // 0 is now: the call takes its place after what was queued before it, and is due on any clock.
  if (start == 0) start = platform::MilliClockNow();
  WindowRequest* r = NewRequest(nullptr, kRequestCall, start, duration);
  if (!r) return 0;
  auto* o = new (std::nothrow) ObjectRecord{call, argument, nullptr};
  if (!o) {
    m_requests.Free(r);
    return 0;
  }
  call->AddRef();
  r->SetPayload(kPayloadObjects, o);
  LockGuard guard(m_queueLock);
  return Enqueue(r, false) ? 1 : 0;
}

void Window::QueueFullRepaint() {
  Element* root = Root();
  WindowRequest* r = NewRequest(root, kRequestFullRepaint, platform::MilliClockNow(), 0);
  if (!r) return;
  LockGuard guard(m_queueLock);
  // One waiting is enough.
  Enqueue(r, true, kRequestFullRepaint, true);
}
