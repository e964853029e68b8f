#include "toolkit/window/WindowRequests.h"

#include <strings.h>

#include "platform/Time.h"
#include "toolkit/element/Element.h"
#include "toolkit/window/RequestPools.h"

// The lists

void RequestList::Append(WindowRequest* r) {
  r->next = nullptr;
  r->prev = m_tail;
  (m_tail ? m_tail->next : m_head) = r;
  m_tail = r;
}

void RequestList::InsertByStart(WindowRequest* r) {
  // From the end: most requests are asked for later than those before them.
  WindowRequest* after = m_tail;
  while (after && TimeAfter(after->start, r->start)) after = after->prev;
  r->prev = after;
  r->next = after ? after->next : m_head;
  (r->next ? r->next->prev : m_tail) = r;
  (after ? after->next : m_head) = r;
}

void RequestList::Remove(WindowRequest* r) {
  (r->prev ? r->prev->next : m_head) = r->next;
  (r->next ? r->next->prev : m_tail) = r->prev;
  r->prev = r->next = nullptr;
}

void RequestList::TakeAll(RequestList& other) {
  while (WindowRequest* r = other.Head()) {
    other.Remove(r);
    Append(r);
  }
}

// The window's lists

WindowRequests::WindowRequests(RequestPools& pools) : m_pools(pools) {
  for (int k = 0; k < kKindCount; ++k) {
    m_front[k] = &m_lists[0][k];
    m_back[k] = &m_lists[1][k];
  }
}

WindowRequests::~WindowRequests() {
  RequestList left;
  TArray<Element*> released;
  TakeAll(&left, &released);
  while (WindowRequest* r = left.Head()) {
    left.Remove(r);
    r->flags |= kRequestFinished;
    Free(r);
  }
  for (Element* e : released) e->Outer()->Release();
}

bool WindowRequests::Queue(WindowRequest* r, uint32_t now, uint32_t matchFlags, bool matchPayload, bool immediate,
                           bool onWindowThread) {
  if (TimeAfter(r->start, now)) {
    m_timeline.InsertByStart(r);
    return true;
  }
  const RequestKind kind = KindOf(r->Bits());
  RequestList* list = m_back[kind];
  // Asked for at once by the window thread before the pass took up the kind: this very pass.
  if (immediate && onWindowThread && !m_open[kind] && r->element &&
      r->element->QueryInfo(kInfoInWindow, nullptr, 0)) {
    list = m_front[kind];
    r->start = m_lastPass;
  }
  if (matchFlags) {
    for (WindowRequest* q = list->Head(); q; q = q->next) {
      if (q->element != r->element || (q->Bits() & matchFlags) != matchFlags || q->duration != 0 || q->Finished())
        continue;
      if (matchPayload && q->payload == r->payload) return false;
      q->flags |= kRequestFinished;
      break;
    }
  }
  list->Append(r);
  return true;
}

bool WindowRequests::Matches(const WindowRequest& r, const ElementCancel& c, bool timeWindow) const {
  if (r.Finished() || r.Stopped() || !(r.Bits() & c.bits) || !r.element || r.element->Events() != c.element)
    return false;
  if (timeWindow) {
    // Requests that are over before the window opens, or begin after it closes, are left.
    if (r.duration != -1 && TimeAfter(c.start, r.start + static_cast<uint32_t>(r.duration))) return false;
    if (c.duration != -1 && TimeAfter(r.start, c.start + static_cast<uint32_t>(c.duration))) return false;
  }
  switch (c.mode & ~kCancelWaiting) {
    case kCancelSameSource:
      return r.userData == c.userData;
    case kCancelSameSourceAndData: {
      if (r.userData != c.userData) return false;
      if (r.Payload() == kPayloadValue)
        return c.data && static_cast<const ValueRecord*>(r.payload)->value == static_cast<const StepData*>(c.data)->value;
      if (r.Payload() == kPayloadAnimation)
        return c.data && strcasecmp(static_cast<const PropertyAnimation*>(r.payload)->name.Chars(),
                                    static_cast<const PropertyAnimation*>(c.data)->name.Chars()) == 0;
      return r.payload == c.data;
    }
    case kCancelAll:
      return true;
    default:
      return false;
  }
}

int WindowRequests::CancelIn(RequestList& list, const ElementCancel& cancel, bool timeWindow) {
  int stopped = 0;
  for (WindowRequest* r = list.Head(); r; r = r->next)
    if (Matches(*r, cancel, timeWindow)) {
      r->stopped.store(1, std::memory_order_release);
      ++stopped;
    }
  return stopped;
}

bool WindowRequests::Cancel(const ElementCancel& cancel, bool onWindowThread) {
  const int mode = cancel.mode & ~kCancelWaiting;
  if (mode != kCancelSameSource && mode != kCancelSameSourceAndData && mode != kCancelAll) return false;
  const RequestKind kind = KindOf(cancel.bits);
  int stopped = CancelIn(*m_back[kind], cancel, true);
  // Asked with time 0 by the window thread before the pass took up the kind: the whole pass's.
  const bool thisPass = cancel.currentPass && onWindowThread && !m_open[kind];
  stopped += CancelIn(*m_front[kind], cancel, !thisPass);
  if (cancel.mode & kCancelWaiting) stopped += CancelIn(m_timeline, cancel, true);
  return stopped > 0;
}

// A pass

bool WindowRequests::BeginPass(uint32_t now) {
  m_lastPass = now;
  bool due = false;
  while (WindowRequest* r = m_timeline.Head()) {
    if (TimeAfter(r->start, now)) break;
    m_timeline.Remove(r);
    m_back[KindOf(r->Bits())]->Append(r);
    due = true;
  }
  for (int k = 0; k < kKindCount; ++k) std::swap(m_front[k], m_back[k]);
  return due;
}

uint32_t WindowRequests::NextDueIn(uint32_t now) const {
  for (int k = 0; k < kKindCount; ++k)
    if (!m_back[k]->IsEmpty()) return 0;
  const WindowRequest* first = m_timeline.Head();
  if (!first) return platform::kInfinite;
  return TimeAfter(first->start, now) ? first->start - now : 0;
}

void WindowRequests::Postpone(WindowRequest* r, RequestKind kind) {
  m_front[kind]->Remove(r);
  m_back[kind]->Append(r);
}

void WindowRequests::Expire(RequestList& list, uint32_t time, RequestList* ended) {
  while (WindowRequest* r = list.Head()) {
    list.Remove(r);
    const bool lives = !r->Finished() && !r->Stopped() && (!r->element || r->element->ListIndex() >= 0) &&
                       time != 0 &&
                       (r->duration == -1 || static_cast<int32_t>(time - r->start) < r->duration);
    if (lives)
      m_back[KindOf(r->Bits())]->Append(r);
    else
      ended->Append(r);
  }
}

void WindowRequests::TakeOf(RequestList& list, const Removal& removal, RequestList* ended) {
  for (WindowRequest* r = list.Head(); r;) {
    WindowRequest* next = r->next;
    if (r->element == removal.element && r->generation <= removal.generation) {
      list.Remove(r);
      ended->Append(r);
    }
    r = next;
  }
}

bool WindowRequests::AddRemoval(Element* element, int32_t generation) {
  if (!m_removals.Append(Removal{element, generation})) return false;
  element->Outer()->AddRef();
  return true;
}

void WindowRequests::FinishPass(uint32_t time, RequestList* ended, TArray<Element*>* released) {
  for (int i = m_removals.Count() - 1; i >= 0; --i) {
    const Removal& removal = m_removals[i];
    for (int k = 0; k < kKindCount; ++k) TakeOf(*m_back[k], removal, ended);
    TakeOf(m_timeline, removal, ended);
    // Without room to keep it, the reference goes now: the requests hold their own.
    if (!released->Append(removal.element)) removal.element->Outer()->Release();
  }
  m_removals.RemoveAll();
  for (int k = 0; k < kKindCount; ++k) Expire(*m_front[k], time, ended);
}

void WindowRequests::TakeAll(RequestList* ended, TArray<Element*>* released) {
  FinishPass(0, ended, released);
  for (int k = 0; k < kKindCount; ++k) ended->TakeAll(*m_back[k]);
  ended->TakeAll(m_timeline);
}

// Ending and freeing

void WindowRequests::End(WindowRequest* r, uint32_t lastPass) {
  if (r->Finished()) return;
  r->flags |= kRequestFinished;
  if (!r->element) return;
  const uint32_t bits = r->Bits();
  int32_t code = 0;
  intptr_t data = 0;
  if (r->Payload() == kPayloadValue) {
    code = kNotifyValueEnded;
    data = static_cast<ValueRecord*>(r->payload)->value;
  } else if ((bits & kRequestTimer) && r->duration != 0) {
    code = kNotifyTimerEnded;
    data = r->Word();
  } else if ((bits & kChangeMaskAll) && r->duration != 0) {
    code = kNotifyChangeEnded;
    data = r->Change() ? r->Change()->userData : 0;
  }
  if (!code) return;
  // Elapsed as far as the last pass got, at most the duration; a request that never began has 0.
  int32_t elapsed = static_cast<int32_t>(lastPass - r->start);
  if (elapsed < 0) elapsed = 0;
  if (r->duration >= 0 && elapsed > r->duration) elapsed = r->duration;
  RequestEnd end{r->start, r->duration, static_cast<uint32_t>(elapsed), lastPass, r->userData, data,
                 r->Stopped() ? 1u : 0u, bits & kChangeMaskAll};
  r->element->Outer()->Notify(code, reinterpret_cast<intptr_t>(&end));
}

void WindowRequests::Free(WindowRequest* r) {
  switch (r->Payload()) {
    case kPayloadRegion:
      m_pools.GiveRegion(static_cast<Region*>(r->payload));
      break;
    case kPayloadChange:
      m_pools.changes.Delete(r->Change());
      break;
    case kPayloadValue: {
      auto* v = static_cast<ValueRecord*>(r->payload);
      if (r->element) {
        // The step record this request added, should the pass not have cleared it.
        TArray<StepRecord, 4>& steps = r->element->StepRecords();
        for (int i = 0; i < steps.Count(); ++i) {
          const StepRecord& s = steps[i];
          if (s.value == v->value && s.duration == r->duration && s.start == r->start && s.userData == r->userData) {
            steps.RemoveAt(i);
            break;
          }
        }
      }
      if (v->region) m_pools.GiveRegion(v->region);
      m_pools.values.Delete(v);
      break;
    }
    case kPayloadAttach: {
      auto* record = static_cast<ElementEvent*>(r->payload);
      // The element must not keep pointing at the window's copy.
      if (r->element) r->element->ClearPendingAttach(record);
      delete record;
      break;
    }
    case kPayloadObjects: {
      auto* o = static_cast<ObjectRecord*>(r->payload);
      if (o->object) o->object->Release();
      if (o->element) o->element->Release();
      delete o;
      break;
    }
    case kPayloadRegionRecord: {
      auto* record = static_cast<RegionRecord*>(r->payload);
      if (record->region) m_pools.GiveRegion(record->region);
      m_pools.regionRecords.Delete(record);
      break;
    }
    case kPayloadZOrder: {
      auto* z = static_cast<ZOrderRecord*>(r->payload);
      if (z->element) z->element->Release();
      delete z;
      break;
    }
    case kPayloadAnimation:
      m_pools.animations.Delete(static_cast<PropertyAnimation*>(r->payload));
      break;
    case kPayloadWord:
    default:
      break;
  }
  r->payload = nullptr;
  Element* element = r->element;
  m_pools.requests.Delete(r);
  if (element) element->Outer()->Release();
}

void WindowRequests::EndAndFree(RequestList* ended, uint32_t lastPass) {
  while (WindowRequest* r = ended->Head()) {
    ended->Remove(r);
    End(r, lastPass);
    Free(r);
  }
}
