// The plain element's event routing: an event becomes a request built by the element's window, which
// is queued, kept in a batch list, or (for the input codes) run at once as an input operation.
#include <utility>

#include "platform/MilliClock.h"
#include "platform/Thread.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/element/EventRouting.h"

IToolkitWindow* Element::AttachTarget(const ElementEvent* record, bool* recorded) {
  *recorded = false;
  if (!record) return nullptr;
  IToolkitWindow* target = nullptr;
  bool ownWindow = !record->parent || (record->attachFlags & kAttachOwnWindow);
  if (ownWindow) {
    target = AcquireWindow();
    if (!target) target = ToolkitContext::Instance().MakeWindow();
  } else if (Element* parent = From(record->parent)) {
    target = parent->AcquireWindow();
  }
  if (!target) return nullptr;
  // An element joins one window at a time: a window of its own, or its parent's.
  if (!RecordWindow(target, recorded)) {
    target->Release();
    return nullptr;
  }
  return target;
}

Element* Element::BatchingElement() {
  const uint32_t self = platform::CurrentThreadId();
  for (Element* e = this; e; e = e->ParentElement()) {
    LockGuard guard(e->m_stateLock);
    if (e->m_batchThreads.Find(self) >= 0) return e;
  }
  return nullptr;
}

bool Element::Post(IToolkitWindow* window, const ElementRequest& request) {
  ElementEvent* copy = nullptr;
  void* built = window->BuildRequest(request, &copy);
  if (!built) return false;
  if (copy) {
    // The window's copy is the pending record from now on; a kind may add flags to it while it is
    // told (nobody can take the request before it is queued).
    {
      LockGuard guard(m_stateLock);
      m_pendingAttach = copy;
    }
    Outer()->Notify(kNotifyInserted, reinterpret_cast<intptr_t>(copy));
  }
  Element* batch = BatchingElement();
  bool queued;
  {
    QueueLockGuard guard(window);
    if (batch && batch->Keep(window, built, request.immediate)) return true;
    queued = !batch && window->QueueRequest(built, request.immediate);
    if (batch) window->DropRequest(built);
  }
  if (!queued && copy) ClearPendingAttach(copy);
  return queued;
}

// Under window's queue lock.
bool Element::Keep(IToolkitWindow* window, void* built, bool immediate) {
  LockGuard guard(m_stateLock);
  if (m_keptWindow && m_keptWindow != window) return false;
  if (!m_kept.Append(KeptRequest{built, immediate})) return false;
  if (!m_keptWindow) {
    m_keptWindow = window;
    m_keptWindow->AddRef();
  }
  return true;
}

bool Element::Route(IToolkitWindow* window, int32_t code, uint32_t start, int32_t value, void* data, IElement* source,
                    intptr_t extra, bool immediate) {
  const EventRoute* route = RouteOf(code);
  if (route && route->operation) return window->CaptureControl(this, route->operation, data);
  ElementRequest request{this, static_cast<uint32_t>(code),        start,    value, extra,
                         data, reinterpret_cast<intptr_t>(source), immediate};
  if (!route) return Post(window, request);  // a change mask, as given
  if (code == kEventDock) {
    // Docked to the record, then placed again from it: both or nothing counts.
    request.bits = kRequestDock;
    bool docked = Post(window, request);
    request.bits = kRequestReplace;
    request.data = nullptr;
    return Post(window, request) && docked;
  }
  request.bits = route->request;
  return Post(window, request);
}

void Element::UpdateRequestedFlags(int32_t code, void* data) {
  uint32_t requested = RequestedFlags();
  uintptr_t word = reinterpret_cast<uintptr_t>(data);
  while (!m_requestedFlags.compare_exchange_weak(requested, RequestedFlagsAfter(code, word, requested))) {
  }
}

void Element::CancelSuperseded(int32_t mask, uint32_t time, int32_t value, const ElementChange* change,
                               IElement* source, uint32_t flags) {
  uint32_t remaining = SupersededComponents(static_cast<uint32_t>(mask), *change, value);
  if (remaining)
    CancelEvent(static_cast<int32_t>(remaining), time, value, const_cast<ElementChange*>(change), kCancelAll, source,
                flags);
}

bool Element::HandleEvent(int32_t code, uint32_t time, int32_t value, void* data, IElement* source, intptr_t extra,
                          uint32_t flags) {
  const bool mask = IsChangeMask(code);
  if (!mask && !RouteOf(code)) return false;
  // A change and an attach say what they are in their record; a redraw step is nothing without one.
  if (!data && (mask || code == kEventAttach || code == kEventRedrawStep)) return false;
  bool recorded = false;
  IToolkitWindow* window =
      code == kEventAttach ? AttachTarget(static_cast<const ElementEvent*>(data), &recorded) : AcquireWindow();
  if (!window) return false;
  if (code == kEventDetach && time == 0 && IsRoot()) window->RootClosing();
  if (mask)
    CancelSuperseded(code, time, value, static_cast<const ElementChange*>(data), source, flags);
  else if (extra)
    CancelEvent(code, 0, -1, data, extra, source, flags);
  if (code == kEventScrollCoupling) CancelEvent(kChangePosition, 0, -1, nullptr, kCancelAll, source, flags);
  const bool immediate = time == 0;
  const uint32_t start = flags ? time : time + platform::MilliClockNow();
  bool accepted = Route(window, code, start, value, data, source, extra, immediate);
  if (accepted && !mask) UpdateRequestedFlags(code, data);
  // A refused attach (a window that could not start, memory that ran out) leaves the element as it
  // was: without the window it took for the attach.
  if (!accepted && recorded) ForgetWindow(window);
  window->Release();
  return accepted;
}

bool Element::CancelEvent(int32_t code, uint32_t time, int32_t value, void* data, intptr_t extra, IElement* source,
                          uint32_t flags) {
  uint32_t bits = CancelBitsOf(code);
  if (!bits) return false;
  if (code == kEventSetRegion) {
    // This code takes its match mode in data and its payload in extra.
    intptr_t word = reinterpret_cast<intptr_t>(data);
    data = reinterpret_cast<void*>(extra);
    extra = word;
  }
  IToolkitWindow* window = AcquireWindow();
  if (!window) return false;
  const uint32_t start = flags ? time : time + platform::MilliClockNow();
  ElementCancel cancel{this, bits,     start, value, reinterpret_cast<intptr_t>(source), static_cast<int32_t>(extra),
                       data, time == 0};
  bool stopped;
  {
    QueueLockGuard guard(window);
    stopped = window->CancelRequests(cancel);
  }
  window->Release();
  return stopped;
}

int32_t Element::BatchRequests(bool start) {
  const uint32_t self = platform::CurrentThreadId();
  int32_t left;
  {
    LockGuard guard(m_stateLock);
    if (start) {
      m_batchThreads.Append(self);
      return m_batchThreads.Count();
    }
    int at = m_batchThreads.Find(self);
    if (at >= 0) m_batchThreads.RemoveAt(at);
    left = m_batchThreads.Count();
  }
  if (left == 0) FlushKept();
  return left;
}

void Element::FlushKept() {
  IToolkitWindow* window;
  {
    LockGuard guard(m_stateLock);
    window = m_keptWindow;
    if (window) window->AddRef();
  }
  if (!window) return;
  IToolkitWindow* emptied = nullptr;
  {
    // Requests kept meanwhile by a thread that started batching again go with these.
    QueueLockGuard queue(window);
    LockGuard guard(m_stateLock);
    for (const KeptRequest& kept : m_kept) window->QueueRequest(kept.request, kept.immediate);
    m_kept.RemoveAll();
    emptied = m_keptWindow;
    m_keptWindow = nullptr;
  }
  if (emptied) emptied->Release();
  window->Release();
}

void Element::DropKeptRequests() {
  IToolkitWindow* window = m_keptWindow;
  if (!window) return;
  {
    QueueLockGuard queue(window);
    for (const KeptRequest& kept : m_kept) window->DropRequest(kept.request);
    m_kept.RemoveAll();
  }
  m_keptWindow = nullptr;
  window->Release();
}
