// The input dispatcher: records to elements, hit testing and the hover set (see InputDispatcher.h).
// The capture operations and the modal stack are in CaptureControl.cpp, the moves of drags, pans
// and resizes in PointerGestures.cpp.
#include "toolkit/input/InputDispatcher.h"

#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/input/InputGeometry.h"
#include "toolkit/window/Window.h"

using namespace inputgeometry;

// An empty Ref is allowed and holds nothing; otherwise the reference taken on the outer interface
// lasts until the destructor, which makes the same null test.
InputDispatcher::Ref::Ref(Element* e) : m_e(e) {
  if (m_e) m_e->Outer()->AddRef();
}

InputDispatcher::Ref::~Ref() {
  if (m_e) m_e->Outer()->Release();
}

InputDispatcher::~InputDispatcher() = default;

namespace {

// Calls the queued functions in the order they were queued. Press, ReleaseButton and Move run it
// after their locks are left, so an element's handler can call back into the dispatcher, for
// instance to capture the pointer.
void Run(InputDispatcher::Outbox& out) {
  for (std::function<void()>& f : out) f();
}

// The pointer event's code for a press or release record, and the button it concerns.
int32_t PointerCodeOf(int32_t type) {
  switch (type) {
    case kInputLeftDown:
      return kPointerLeftDown;
    case kInputLeftUp:
      return kPointerLeftUp;
    case kInputMiddleDown:
      return kPointerMiddleDown;
    case kInputMiddleUp:
      return kPointerMiddleUp;
    case kInputRightDown:
      return kPointerRightDown;
    // What is left is the right button's release: Input sends only the six button types to Press
    // and ReleaseButton.
    default:
      return kPointerRightUp;
  }
}

// Numbers the buttons 0, 1 and 2 for the comparison with m_button in ReleaseButton. The -1 that
// m_button holds when no gesture runs matches none of them.
int32_t ButtonOf(int32_t type) {
  if (type == kInputLeftDown || type == kInputLeftUp) return 0;
  if (type == kInputMiddleDown || type == kInputMiddleUp) return 1;
  return 2;
}

}  // namespace

// Queues the event instead of sending it, as callers hold the window's locks. The point is copied
// because the caller's variable is gone when the queue runs; a null point still reaches the
// element as null. The Ref keeps the element alive until the queue is destroyed.
void SendPointer(InputDispatcher::Outbox* out, Element* e, int32_t code, const TPoint* point, uint32_t word,
                 intptr_t value) {
  const bool withPoint = point != nullptr;
  const TPoint at = point ? *point : TPoint{0, 0};
  out->push_back([r = InputDispatcher::Ref(e), code, withPoint, at, word, value] {
    r.get()->Outer()->PointerInput(code, withPoint ? &at : nullptr, word, value);
  });
}

void SendNotify(InputDispatcher::Outbox* out, Element* e, int32_t code, intptr_t value) {
  out->push_back([r = InputDispatcher::Ref(e), code, value] { r.get()->Outer()->Notify(code, value); });
}

// Dispatch

void InputDispatcher::Input(int32_t type, const InputRecord& record) {
  switch (type) {
    case kInputLeftDown:
    case kInputMiddleDown:
    case kInputRightDown:
      Press(type, record);
      break;
    case kInputLeftUp:
    case kInputMiddleUp:
    case kInputRightUp:
      ReleaseButton(type, record);
      break;
    case kInputMove:
    case kInputRecheck:
      Move(type == kInputRecheck, record);
      break;
    case kInputKeyUp:
    case kInputKeyDown:
    case kInputCharacter:
      Key(type, record);
      break;
    case kInputFilesDropped:
      Drop(record);
      break;
    default:
      return;
  }
  // The handlers, and the elements they told, may have started or ended a capture; only now is the
  // window's grab brought into line. Unknown record types return before this.
  SyncGrab();
}

namespace {

// Takes the record's position relative to the window's origin: a record at (130, 90) with the
// origin at (100, 50) gives (30, 40).
TPoint ToWindow(Window& window, const InputRecord& r) {
  const TPoint origin = window.Origin();
  return TPoint{r.x - origin.x, r.y - origin.y};
}

uint32_t Word(uint32_t modifiers, uint32_t hit) { return (modifiers << kModifierShift) | (hit & kHitCodeBits); }

}  // namespace

// Looks up two elements under the locks: the one that gets the press and the one that gets the
// focus. They may differ, since the searches treat disabled elements differently.
void InputDispatcher::Press(int32_t type, const InputRecord& r) {
  const TPoint p = ToWindow(m_window, r);
  Outbox out;
  Ref focus;
  {
    LockGuard input(m_window.InputLock());
    LockGuard list(m_window.ElementListLock());
    Element* target = nullptr;
    TPoint local{0, 0};
    uint32_t hit = 0;
    // A real capture takes the press wherever it lands, and focus stays empty, so such a press
    // moves no focus. An owner that merely hovers does not count here.
    if (m_owner && (m_bits & kPointerRealCapture)) {
      target = m_owner.get();
      hit = OwnerHit(p, &local);
    } else {
      // A disabled element on top ends this search with null, so it swallows the press. The focus
      // search below skips disabled elements instead and can find one lying beneath.
      target = FindAt(p, true, &local, kHitAny, &hit, true, 0);
      TPoint focusLocal{0, 0};
      uint32_t focusHit = 0;
      focus = Ref(FindAt(p, false, &focusLocal, kModeInputFocus, &focusHit, false, kFlagTakesFocus));
      // Nothing hit while a modal element is open: the press is the modal element's.
      if (!target && !m_modal.empty()) {
        target = m_modal.back().element.get();
        local = LocalOf(target, p);
      }
    }
    if (target) {
      // Hit testing works without the scroll offset, while events carry the point with it added;
      // StartGesture subtracts it again. With local (10, 20) and scroll (0, 300) the element is
      // told (10, 320).
      const TPoint at = Plus(local, ScrollOf(target));
      SendPointer(&out, target, PointerCodeOf(type), &at, Word(r.modifiers, hit), 0);
    }
  }
  Run(out);
  // Comes after the press has been delivered and outside the locks, as CaptureControl takes the
  // list lock itself. It also checks the modal filter again, which matters if the press handler
  // has just opened a modal element.
  if (focus) CaptureControl(focus.get()->Outer(), kCaptureFocus, nullptr);
}

void InputDispatcher::ReleaseButton(int32_t type, const InputRecord& r) {
  const TPoint p = ToWindow(m_window, r);
  const int32_t code = PointerCodeOf(type);
  Outbox out;
  {
    LockGuard input(m_window.InputLock());
    LockGuard list(m_window.ElementListLock());
    // Any owner gets the release, even one that only hovers, unlike in Press.
    if (Element* owner = m_owner.get()) {
      // An owner that has left the element list still has its gesture ended and is told so, but
      // gets no release event.
      const bool attached = owner->ListIndex() >= 0;
      TPoint local = LocalOf(owner, p);
      const uint32_t hit = attached ? OwnerHit(p, &local) : 0;
      // Only the button that started a drag, pan or resize ends it; an explicit capture ends with
      // any release.
      const uint32_t gestures = kPointerDragging | kPointerPanning | kPointerResizing;
      // If the left button (0) started a drag, a right release (2) gives ended = 0 and the drag
      // goes on; a left release ends it.
      const uint32_t ended = ButtonOf(type) == m_button ? (m_bits & gestures) : 0;
      // ClearBits lets go of m_owner once no bits remain. This second reference keeps the raw
      // owner pointer valid for the calls below.
      const Ref held = m_owner;
      ClearBits(ended | (m_bits & kPointerCaptured));
      if (ended & kPointerDragging) SendNotify(&out, owner, kNotifyDrag, 0);
      if (ended & kPointerResizing) SendNotify(&out, owner, kNotifyResize, 0);
      if (ended & kPointerPanning) SendNotify(&out, owner, kNotifyPan, 0);
      if (attached) {
        const TPoint at = Plus(local, ScrollOf(owner));
        SendPointer(&out, owner, code, &at, Word(r.modifiers, hit), 0);
      }
    } else {
      TPoint local{0, 0};
      uint32_t hit = 0;
      Element* target = FindAt(p, true, &local, kHitAny, &hit, true, 0);
      if (!target && !m_modal.empty()) {
        target = m_modal.back().element.get();
        local = LocalOf(target, p);
      }
      if (target) {
        const TPoint at = Plus(local, ScrollOf(target));
        SendPointer(&out, target, code, &at, Word(r.modifiers, hit), 0);
      }
    }
  }
  Run(out);
}

void InputDispatcher::Move(bool recheck, const InputRecord& r) {
  const TPoint p = ToWindow(m_window, r);
  // Three queues fix the order of delivery: hover changes first when nothing is captured, then the
  // main events, then what DragMove leaves for the end.
  Outbox hover, out, tail;
  bool captureFirst = false;
  {
    LockGuard input(m_window.InputLock());
    LockGuard list(m_window.ElementListLock());
    // An older record, a real move to where the pointer already is, and a re-check asked for an
    // earlier position than the last one are not moves. Where the pointer is counts on the screen:
    // a window that follows a drag keeps the pointer at one window point while both move. A
    // re-check replays the last point, taken where the window stood then: it leaves the screen
    // position of the last move as it was.
    TPoint screen{0, 0};
    m_window.ScreenPosition(&screen);
    // Comparing by signed difference keeps the order right when a 32-bit time wraps: 0x10 after
    // 0xFFFFFFF0 gives +32 and counts as newer. Equal times pass.
    if (m_haveLast && static_cast<int32_t>(r.time - m_lastTime) < 0) return;
    if (!recheck && m_haveLast && p.x == m_last.x && p.y == m_last.y && screen.x == m_lastScreen.x &&
        screen.y == m_lastScreen.y)
      return;
    if (recheck && (!m_haveLast || r.time != m_lastTime)) return;
    m_haveLast = true;
    m_last = p;
    if (!recheck) m_lastScreen = screen;
    m_lastTime = r.time;
    m_window.SetLastPointer(p.x, p.y, r.time);
    CollectHover(p, &hover);

    if (m_owner && (m_bits & kPointerRealCapture)) {
      captureFirst = true;
      Element* owner = m_owner.get();
      if (owner->ListIndex() < 0) {
        ClearBits(~0u);
      } else {
        TPoint local = LocalOf(owner, p);
        const uint32_t hit = OwnerHit(p, &local);
        const TPoint at = Plus(local, ScrollOf(owner));
        if (!recheck) {
          if (m_bits & kPointerDragging) DragMove(p, &out, &tail);
          if (m_bits & kPointerPanning) PanMove(p, &out);
          if (m_bits & kPointerResizing) ResizeMove(p, &out);
        }
        // The hover event comes after the hover set's.
        out.insert(out.end(), std::make_move_iterator(hover.begin()), std::make_move_iterator(hover.end()));
        hover.clear();
        // Hovering is tracked here only for an explicit capture with no gesture running. The bit
        // is flipped, and the owner told, just when the pointer crosses its edge.
        if (!recheck && (m_bits & kPointerRealCapture) == kPointerCaptured) {
          const bool hovered = hit != 0;
          if (hovered != ((m_bits & kPointerHovering) != 0)) {
            m_bits ^= kPointerHovering;
            SendPointer(&out, owner, kPointerHoverOwner, nullptr, 0, hovered ? 1 : 0);
          }
        }
        if (hit == 0) {
          out.push_back([this] { m_window.SetCursor(kCursorNone, nullptr); });
        } else {
          CursorFeedback(owner, at, Word(r.modifiers, hit), &out);
        }
        // An explicit capture receives moves everywhere; a gesture without one receives them only
        // while the pointer is over the owner.
        if (!recheck && ((m_bits & kPointerCaptured) || hit)) {
          uint32_t word = Word(r.modifiers, hit);
          if (m_bits & kPointerDragging) word |= kWordDragging;
          if (m_bits & kPointerResizing) word |= kWordResizing;
          if (m_bits & kPointerPanning) word |= kWordPanning;
          if (m_bits & kPointerHovering) word |= kWordHovering;
          if (m_bits & kPointerCaptured) word |= kWordCaptured;
          SendPointer(&out, owner, kPointerMove, &at, word, 0);
        }
      }
    } else {
      TPoint local{0, 0};
      uint32_t hit = 0;
      // With the pointer outside the window, or a disabled element on top, nothing is found and
      // the hover owner is let go below.
      Element* e = r.inside ? FindAt(p, true, &local, kHitAny, &hit, true, 0) : nullptr;
      if (e) {
        if (m_owner.get() != e) {
          // The old owner hears that it lost the hover before the new one hears that it gained it.
          // This must be queued before m_owner is replaced, as the queued Ref then keeps the old
          // element alive.
          if (m_owner) SendPointer(&out, m_owner.get(), kPointerHoverOwner, nullptr, 0, 0);
          m_owner = Ref(e);
          m_bits = kPointerHovering;
          m_button = -1;
          SendPointer(&out, e, kPointerHoverOwner, nullptr, 0, 1);
        }
        const TPoint at = Plus(local, ScrollOf(e));
        CursorFeedback(e, at, Word(r.modifiers, hit), &out);
        SendPointer(&out, e, kPointerMove, &at, Word(r.modifiers, hit), 0);
      } else if (Element* owner = m_owner.get()) {
        // Queue first, then clear: ClearBits may drop the dispatcher's reference to the owner.
        SendPointer(&out, owner, kPointerHoverOwner, nullptr, 0, 0);
        ClearBits(kPointerHovering);
      }
    }
  }
  if (!captureFirst) Run(hover);
  Run(out);
  Run(tail);
}

// The element's answer to the query chooses the cursor, so both the question and SetCursor wait in
// the queue until the locks are left.
void InputDispatcher::CursorFeedback(Element* e, TPoint at, uint32_t word, Outbox* out) {
  out->push_back([this, r = Ref(e), at, word] {
    const int32_t kind = r.get()->Outer()->PointerInput(kPointerCursorQuery, &at, word, 0);
    m_window.SetCursor(kind, nullptr);
  });
}

void InputDispatcher::Key(int32_t type, const InputRecord& r) {
  Ref focus;
  {
    LockGuard list(m_window.ElementListLock());
    // Copied under the lock, so the element stays alive during the call even if another thread
    // moves the focus.
    focus = m_focus;
  }
  const int32_t kind = type == kInputKeyDown ? kKeyDown : type == kInputKeyUp ? kKeyUp : kKeyCharacter;
  // A focused element takes the key entirely. Without one, key downs and characters go to the
  // window's own dispatch and key ups are dropped.
  if (focus) {
    focus.get()->Outer()->KeyInput(kind, (r.modifiers & 0xFF) << kModifierShift, r.key);
    return;
  }
  // The window's key dispatch knows Control and Shift only (a held button is no key modifier).
  if (type != kInputKeyUp)
    m_window.DispatchKey(r.key, type == kInputKeyDown, static_cast<int32_t>(r.modifiers & (kInputControl | kInputShift)));
}

void InputDispatcher::Drop(const InputRecord& r) {
  if (!r.files) return;
  const TPoint p = ToWindow(m_window, r);
  Ref target;
  {
    LockGuard input(m_window.InputLock());
    LockGuard list(m_window.ElementListLock());
    TPoint local{0, 0};
    uint32_t hit = 0;
    // Disabled elements are passed over, so files can land on a drop target beneath one. Unlike a
    // press, a drop that hits nothing does not fall back to the modal element.
    target = Ref(FindAt(p, false, &local, kModeDropTarget, &hit, false, 0));
  }
  if (!target) return;
  // The record lives on this stack frame, so the target may use the pointer only during the Notify
  // call.
  DropRecord record{r.files, p};
  target.get()->Outer()->Notify(kNotifyFilesDropped, reinterpret_cast<intptr_t>(&record));
}

// Hit testing

bool InputDispatcher::PassesModalFilter(Element* e) {
  // Only the topmost modal entry counts: its element and what lies in its subtree pass. The caller
  // holds the element-list lock.
  if (!m_modal.empty() && !InSubtree(e, m_modal.back().element.get())) return false;
  return !m_window.InLeavingSubtree(e);
}

// Searches from the end of the tree, where the topmost element stands, and returns the first
// match. A zero hitMask or flagFilter means no restriction; otherwise one common bit is enough. On
// null, local and hit are left untouched. The caller holds the locks.
Element* InputDispatcher::FindAt(TPoint point, bool includeDisabled, TPoint* local, uint32_t hitMask, uint32_t* hit,
                                 bool stopAtDisabled, uint32_t flagFilter) {
  ElementTree& tree = m_window.Tree();
  for (int32_t i = tree.Count() - 1; i >= 0; --i) {
    Element* e = tree.At(i);
    const uint32_t flags = e->WindowFlags();
    if (flagFilter && !(flags & flagFilter)) continue;
    if (!(flags & kFlagVisible)) continue;
    if ((flags & kFlagDisabled) && !includeDisabled) continue;
    // The shape first: most elements do not lie under the point, and it is the cheapest check.
    if (!Shows(e, point) || !PassesModalFilter(e)) continue;
    const TPoint l = LocalOf(e, point);
    const uint32_t h = HitAt(e, l);
    if (h == 0 || (hitMask && !(h & hitMask))) continue;
    // A disabled element hides what lies below it.
    if (stopAtDisabled && (flags & kFlagDisabled)) return nullptr;
    *local = l;
    *hit = h;
    return e;
  }
  return nullptr;
}

// Needs an owner. local is set even when the result is 0, since a captured pointer is reported
// outside the owner too. Elements lying above the owner are not considered.
uint32_t InputDispatcher::OwnerHit(TPoint point, TPoint* local) {
  Element* owner = m_owner.get();
  *local = LocalOf(owner, point);
  if (owner->ListIndex() < 0 || !Shows(owner, point)) return 0;
  return HitAt(owner, *local);
}

// Gathers every enabled, visible element under the point, not just the topmost, and reports the
// differences from the last set. Going from {A, B} to {B, C} tells A 0, then C 1, and B nothing.
// Elements that left the list drop out without an event.
void InputDispatcher::CollectHover(TPoint point, Outbox* out) {
  std::vector<Ref> now;
  ElementTree& tree = m_window.Tree();
  for (int32_t i = tree.Count() - 1; i >= 0; --i) {
    Element* e = tree.At(i);
    const uint32_t flags = e->WindowFlags();
    if (!(flags & kFlagVisible) || (flags & kFlagDisabled)) continue;
    if (!Shows(e, point) || !PassesModalFilter(e)) continue;
    if (HitAt(e, LocalOf(e, point)) != 0) now.emplace_back(e);
  }
  auto contains = [](const std::vector<Ref>& set, Element* e) {
    for (const Ref& r : set)
      if (r.get() == e) return true;
    return false;
  };
  for (const Ref& old : m_hover)
    if (!contains(now, old.get()) && old.get()->ListIndex() >= 0)
      SendPointer(out, old.get(), kPointerInside, nullptr, 0, 0);
  for (const Ref& entered : now)
    if (!contains(m_hover, entered.get())) SendPointer(out, entered.get(), kPointerInside, nullptr, 0, 1);
  m_hover = std::move(now);
}

IElement* InputDispatcher::ElementFromPoint(const TPoint* point, IElement* relativeTo, bool includeDisabled,
                                            TPoint* localPoint, uint32_t hitMask, uint32_t* hitCode,
                                            bool stopAtDisabled, uint32_t flagFilter) {
  if (!point) return nullptr;
  LockGuard input(m_window.InputLock());
  LockGuard list(m_window.ElementListLock());
  TPoint p = *point;
  // With relativeTo the point counts from that element's position; otherwise it is a window point.
  if (Element* relative = Element::From(relativeTo)) p = Plus(p, PositionOf(relative));
  TPoint local{0, 0};
  uint32_t hit = 0;
  Element* e = FindAt(p, includeDisabled, &local, hitMask, &hit, stopAtDisabled, flagFilter);
  if (!e) return nullptr;
  // Given without the scroll offset, unlike the points in pointer events.
  if (localPoint) *localPoint = local;
  if (hitCode) *hitCode = hit;
  IElement* face = e->Outer();
  // The reference is taken while the lock still holds the element in place; the caller must
  // release it.
  face->AddRef();
  return face;
}

// Questions other parts ask

bool InputDispatcher::HoldsInput(IElement* element, bool focus) {
  Element* e = Element::From(element);
  if (!e) return false;
  LockGuard list(m_window.ElementListLock());
  // An element that merely hovers is the pointer's owner too, so this is no test for a capture;
  // StateBits tells them apart.
  return focus ? m_focus.get() == e : m_owner.get() == e;
}

IElement* InputDispatcher::ModalElement() {
  LockGuard list(m_window.ElementListLock());
  // No reference is added here or in the two getters below, unlike ElementFromPoint; a caller that
  // keeps the element must take its own.
  return m_modal.empty() ? nullptr : m_modal.back().element.get()->Outer();
}

IElement* InputDispatcher::FocusElement() {
  LockGuard list(m_window.ElementListLock());
  return m_focus ? m_focus.get()->Outer() : nullptr;
}

IElement* InputDispatcher::PointerOwner() {
  LockGuard list(m_window.ElementListLock());
  return m_owner ? m_owner.get()->Outer() : nullptr;
}

uint32_t InputDispatcher::StateBits() {
  LockGuard list(m_window.ElementListLock());
  return m_bits;
}

// Grabs the pointer for a real capture but not for hovering, and calls the window only on a
// change, after leaving the lock. CaptureControl skips this off the GUI thread; the next record
// that Input handles then catches up.
void InputDispatcher::SyncGrab() {
  bool want;
  {
    LockGuard list(m_window.ElementListLock());
    want = m_owner && (m_bits & kPointerRealCapture);
  }
  if (want == m_grabbed) return;
  m_grabbed = want;
  m_window.SetPointerGrab(want);
}
