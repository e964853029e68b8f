/*
 * Keeps a window's pending requests in one deque, sorted by start time on a wrapping millisecond
 * clock. Build and BuildCall make a heap request with its own copies and references, Queue places
 * it, and TakeDue hands due ones out from the front. Drop undoes what the builders counted. Cancel
 * only marks requests, so a stopped one still leaves through TakeDue or TakeAll.
 */
#include "toolkit/window/WindowRequests.h"

#include <algorithm>
#include <new>

#include "toolkit/element/Element.h"

namespace {

// Compares two times of the wrapping millisecond clock: true when a lies after b.
bool After(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// A change mask is recognised by its range, not by equality; 0 is not one.
bool IsChangeMask(uint32_t bits) { return bits >= 1 && bits <= kChangeMaskAll; }

}  // namespace

WindowRequests::~WindowRequests() {
  for (WindowRequest* r : m_waiting) Drop(r);
}

WindowRequest* WindowRequests::Build(const ElementRequest& request) {
  auto* r = new (std::nothrow) WindowRequest;
  if (!r) return nullptr;
  r->element = Element::From(request.element);
  r->bits = request.bits;
  r->start = request.start;
  r->duration = request.duration;
  r->extra = request.extra;
  r->userData = request.userData;
  // With null data both record kinds fall through to the word, which becomes 0.
  if (IsChangeMask(request.bits) && request.data)
    r->change = *static_cast<const ElementChange*>(request.data);
  else if (request.bits == kRequestAttach && request.data)
    r->attach = *static_cast<const ElementEvent*>(request.data);
  else
    r->word = reinterpret_cast<intptr_t>(request.data);
  // An element waiting to join or leave the window stays alive until its request is done.
  if (r->element && (r->bits == kRequestAttach || r->bits == kRequestDetach)) r->element->Outer()->AddRef();
  return r;
}

WindowRequest* WindowRequests::BuildCall(IPostedCall* call, intptr_t argument, uint32_t start, int32_t duration) {
  auto* r = new (std::nothrow) WindowRequest;
  if (!r) return nullptr;
  r->bits = kRequestCall;
  r->start = start;
  r->duration = duration;
  r->call = call;
  r->argument = argument;
  call->AddRef();
  return r;
}

void WindowRequests::Drop(WindowRequest* request) {
  if (!request) return;
  if (request->call) request->call->Release();
  if (request->element && (request->bits == kRequestAttach || request->bits == kRequestDetach)) {
    // The window's copy of the record goes: the element must not keep pointing at it.
    if (request->bits == kRequestAttach) request->element->ClearPendingAttach(&request->attach);
    // Comes after the last use of the element, since this may be its final reference.
    request->element->Outer()->Release();
  }
  delete request;
}

bool WindowRequests::Queue(WindowRequest* request) {
  // Finds the first request later than this one, so equal starts keep their queueing order: 20 put
  // into 10, 20, 30 lands before 30. Across the wrap 0xFFFFFFF0 still sorts before 0x10, 32 ms
  // later; this holds while starts lie less than 2^31 ms apart.
  auto at = std::upper_bound(m_waiting.begin(), m_waiting.end(), request->start,
                             [](uint32_t start, const WindowRequest* r) { return After(r->start, start); });
  try {
    m_waiting.insert(at, request);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool WindowRequests::Cancel(const ElementCancel& cancel) {
  Element* element = Element::From(cancel.element);
  bool any = false;
  for (WindowRequest* r : m_waiting) {
    if (r->stopped || r->element != element || !(r->bits & cancel.bits)) continue;
    bool match;
    switch (cancel.mode & ~kCancelWaiting) {
      case kCancelSameSource:
        match = r->userData == cancel.userData;
        break;
      case kCancelSameSourceAndData:
        match = r->userData == cancel.userData && r->word == reinterpret_cast<intptr_t>(cancel.data);
        break;
      case kCancelAll:
        match = true;
        break;
      default:
        match = false;
        break;
    }
    if (!match) continue;
    r->stopped = true;
    any = true;
  }
  return any;
}

void WindowRequests::TakeDue(uint32_t now, std::vector<WindowRequest*>* out) {
  // The sorted order lets the loop end at the first start still ahead; a start equal to now is
  // due.
  while (!m_waiting.empty() && !After(m_waiting.front()->start, now)) {
    out->push_back(m_waiting.front());
    m_waiting.pop_front();
  }
}

bool WindowRequests::NextDue(uint32_t now, uint32_t* in) const {
  if (m_waiting.empty()) return false;
  uint32_t start = m_waiting.front()->start;
  *in = After(start, now) ? start - now : 0;
  return true;
}

void WindowRequests::TakeAll(std::vector<WindowRequest*>* out) {
  out->insert(out->end(), m_waiting.begin(), m_waiting.end());
  // The receiver has them now; left here, the destructor would drop them a second time.
  m_waiting.clear();
}
