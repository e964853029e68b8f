// The input dispatcher's capture operations (CaptureOperation): explicit capture, focus, the starts
// of drags, pans and resizes, releasing everything, the modal stack and the temporary captures of
// subtrees that leave the window. Each runs under the window's element-list lock and tells the
// elements concerned after leaving it.
#include "toolkit/ToolkitContext.h"
#include "toolkit/input/InputDispatcher.h"
#include "toolkit/input/InputGeometry.h"
#include "toolkit/window/Window.h"

using namespace inputgeometry;

namespace {

void Run(InputDispatcher::Outbox& out) {
  for (std::function<void()>& f : out) f();
}

void SendKey(InputDispatcher::Outbox* out, Element* e, int32_t kind) {
  // The focus events name no element: the key argument is 32 bits wide and cannot carry one.
  out->push_back([r = InputDispatcher::Ref(e), kind] { r.get()->Outer()->KeyInput(kind, 0, 0); });
}

bool IsResizeCode(uint32_t code) { return code >= kModeLeft && code <= kModeBottomLeft; }
bool MovesRight(uint32_t code) { return code == kModeTopRight || code == kModeRight || code == kModeBottomRight; }
bool MovesBottom(uint32_t code) { return code == kModeBottomRight || code == kModeBottom || code == kModeBottomLeft; }

}  // namespace

bool InputDispatcher::CaptureControl(IElement* element, int32_t operation, const void* data) {
  Element* e = Element::From(element);
  Outbox out;
  bool done = false;
  {
    LockGuard list(m_window.ElementListLock());
    switch (operation) {
      case kCapturePointer:
        if (!e || !PassesModalFilter(e)) break;
        if (m_owner.get() != e)
          SetOwner(e, kPointerCaptured, &out);
        else
          m_bits |= kPointerCaptured;
        done = true;
        break;
      case kCaptureFocus:
        if (!e || m_focus.get() == e || !PassesModalFilter(e)) break;
        SetFocus(e, &out);
        done = true;
        break;
      case kCaptureEndPointer:
        ClearBits(kPointerCaptured);
        done = true;
        break;
      case kCaptureDropFocus:
        done = static_cast<bool>(m_focus);
        SetFocus(nullptr, &out);
        break;
      case kCaptureDrag:
      case kCaptureResize:
      case kCapturePan:
        if (!e || !data || !PassesModalFilter(e)) break;
        if (operation == kCaptureResize && !IsResizeCode(static_cast<const DragStart*>(data)->code)) break;
        StartGesture(e, operation, *static_cast<const DragStart*>(data), &out);
        done = true;
        break;
      case kCaptureReleaseAll:
        SetOwner(nullptr, 0, &out);
        done = true;
        break;
      case kCapturePushModal:
        if (!e) break;
        m_modal.push_back(ModalEntry{Ref(e), m_focus, m_owner, m_bits});
        if (m_focus && !PassesModalFilter(m_focus.get())) SetFocus(nullptr, &out);
        if (m_owner && !PassesModalFilter(m_owner.get())) SetOwner(nullptr, 0, &out);
        done = true;
        break;
      case kCapturePopModal:
        done = e && PopModal(e, &out);
        break;
      case kCaptureDropTemporary: {
        const uint32_t leaving = m_window.LeavingInputBits();
        if (leaving & 1) SetOwner(nullptr, 0, &out);
        if (leaving & 2) SetFocus(nullptr, &out);
        done = true;
        break;
      }
      default:
        break;
    }
  }
  Run(out);
  if (ToolkitContext::Instance().Loop().OnGuiThread()) SyncGrab();
  return done;
}

void InputDispatcher::StartGesture(Element* e, int32_t operation, const DragStart& d, Outbox* out) {
  const uint32_t bit = operation == kCaptureDrag ? kPointerDragging
                       : operation == kCapturePan ? kPointerPanning
                                                  : kPointerResizing;
  if (m_owner.get() != e)
    SetOwner(e, bit, out);
  else
    m_bits |= bit;
  m_button = d.button;
  const uint32_t code = static_cast<uint32_t>(d.code);
  const TPoint scroll = ScrollOf(e);
  if (operation == kCaptureDrag) {
    m_dragFlags = code & kModeDrag;
    m_anchor = TPoint{d.x - scroll.x, d.y - scroll.y};
    SendNotify(out, e, kNotifyDrag, 1);
    return;
  }
  m_modeCode = code;
  if (operation == kCapturePan) {
    m_startScroll = scroll;
    const TPoint inElement{d.x - scroll.x, d.y - scroll.y};
    m_startPointer = e->Parent() ? Plus(PositionOf(e), inElement) : inElement;
    SendNotify(out, e, kNotifyPan, 1);
    return;
  }
  // A resize: the press in the element's frame. A right (bottom) edge follows the pointer at the
  // distance it had from the press (width = pointer - anchor); a left (top) edge moves with the
  // pointer while the far edge stays at the limit (width = limit - pointer).
  const TPoint f = FramePoint(e, TPoint{d.x, d.y});
  const ElementGeometry& g = e->WorkingGeometry();
  if (MovesRight(code)) {
    m_anchor.x = f.x - g.width;
  } else {
    m_anchor.x = f.x;
    m_limit.x = g.width + f.x;
  }
  if (MovesBottom(code)) {
    m_anchor.y = f.y - g.height;
  } else {
    m_anchor.y = f.y;
    m_limit.y = g.height + f.y;
  }
  if (Element* parent = e->Parent()) {
    const TPoint pp = PositionOf(parent), ps = ScrollOf(parent);
    const uint32_t flags = e->WindowFlags();
    m_startPosition = TPoint{g.x - pp.x + ((flags & kFlagScrollExemptX) ? 0 : ps.x),
                             g.y - pp.y + ((flags & kFlagScrollExemptY) ? 0 : ps.y)};
  } else {
    m_window.ScreenPosition(&m_startPosition);
  }
  SendNotify(out, e, kNotifyResize, 1);
}

TPoint InputDispatcher::FramePoint(Element* e, TPoint elementPoint) {
  const TPoint scroll = ScrollOf(e);
  TPoint p{elementPoint.x - scroll.x, elementPoint.y - scroll.y};
  if (e->Parent()) return Plus(p, PositionOf(e));
  m_window.ClientToScreen(&p);
  return p;
}

TPoint InputDispatcher::PointerInFrame(Element* e, TPoint windowPoint) {
  if (!e->Parent()) m_window.ClientToScreen(&windowPoint);
  return windowPoint;
}

void InputDispatcher::SetOwner(Element* e, uint32_t bits, Outbox* out) {
  const Ref previous = m_owner;
  const uint32_t previousBits = m_bits;
  m_owner = Ref(e);
  m_bits = e ? bits : 0;
  if (!e || previous.get() != e) m_button = -1;
  if (previous && previous.get() != e) TellLost(previous.get(), previousBits, e, out);
}

void InputDispatcher::TellLost(Element* previous, uint32_t bits, Element* next, Outbox* out) {
  if (bits & kPointerHovering) SendPointer(out, previous, kPointerHoverOwner, nullptr, 0, 0);
  if (bits & kPointerCaptured) {
    const intptr_t taker = next ? reinterpret_cast<intptr_t>(next->Outer()) : 0;
    out->push_back([r = Ref(previous), keep = Ref(next), taker] {
      r.get()->Outer()->PointerInput(kPointerCaptureLost, nullptr, 0, taker);
    });
  }
  if (bits & kPointerDragging) SendNotify(out, previous, kNotifyDrag, 0);
  if (bits & kPointerPanning) SendNotify(out, previous, kNotifyPan, 0);
  if (bits & kPointerResizing) SendNotify(out, previous, kNotifyResize, 0);
}

void InputDispatcher::ClearBits(uint32_t bits) {
  m_bits &= ~bits;
  if (m_bits) return;
  m_owner = Ref();
  m_button = -1;
}

void InputDispatcher::SetFocus(Element* e, Outbox* out) {
  const Ref old = m_focus;
  if (old.get() == e) return;
  m_focus = Ref(e);
  if (old) SendKey(out, old.get(), kKeyFocusLost);
  if (e) SendKey(out, e, kKeyFocusGained);
}

bool InputDispatcher::PopModal(Element* e, Outbox* out) {
  int32_t index = static_cast<int32_t>(m_modal.size()) - 1;
  while (index >= 0 && m_modal[static_cast<size_t>(index)].element.get() != e) --index;
  if (index < 0) return false;
  // The entry goes with every entry above it; what it saved comes back, unless that no longer
  // passes the filter (it left the window, or lies outside the modal element now on top): then
  // the entries below are popped until one saved what passes.
  ModalEntry restore = m_modal[static_cast<size_t>(index)];
  m_modal.erase(m_modal.begin() + index, m_modal.end());
  auto passes = [this](const Ref& r) { return !r || (r.get()->ListIndex() >= 0 && PassesModalFilter(r.get())); };
  while (!passes(restore.focus) || !passes(restore.owner)) {
    if (m_modal.empty()) {
      restore = ModalEntry{Ref(), Ref(), Ref(), 0};
      break;
    }
    restore = m_modal.back();
    m_modal.pop_back();
  }
  SetFocus(restore.focus.get(), out);
  uint32_t bits = restore.owner ? restore.bits : 0;
  if (Element* owner = restore.owner.get()) {
    // A hover owner is kept only while the pointer is still over it.
    if (bits & kPointerHovering) {
      const bool hovered = m_haveLast && Shows(owner, m_last) && HitAt(owner, LocalOf(owner, m_last)) != 0;
      if (!hovered) {
        SendPointer(out, owner, kPointerHoverOwner, nullptr, 0, 0);
        bits &= ~kPointerHovering;
      }
    }
  }
  SetOwner(bits ? restore.owner.get() : nullptr, bits, out);
  m_window.RequestRehover();
  return true;
}
