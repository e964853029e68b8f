// The input dispatcher's moves of a drag, a pan and a resize: each pointer move while one runs
// becomes a geometry change of the owner (queued to the window thread like any other change).
#include <algorithm>

#include "toolkit/input/InputDispatcher.h"
#include "toolkit/input/InputGeometry.h"
#include "toolkit/window/Window.h"

using namespace inputgeometry;

namespace {

void SendChange(InputDispatcher::Outbox* out, Element* e, uint32_t mask, const ElementChange& change) {
  out->push_back([r = InputDispatcher::Ref(e), mask, c = change]() mutable {
    r.get()->Outer()->HandleEvent(static_cast<int32_t>(mask), 0, 0, &c, nullptr, 0, 0);
  });
}

void SendNotifyPoint(InputDispatcher::Outbox* out, Element* e, int32_t code, TPoint value) {
  out->push_back([r = InputDispatcher::Ref(e), code, value]() mutable {
    r.get()->Outer()->Notify(code, reinterpret_cast<intptr_t>(&value));
  });
}

// The drag limit's bound on one axis: the parent's size times the fraction plus the offset.
int32_t LimitOf(int32_t parentSize, double fraction, double offset) {
  return static_cast<int32_t>(parentSize * fraction + offset);
}

}  // namespace

void InputDispatcher::DragMove(TPoint point, Outbox* out) {
  Element* e = m_owner.get();
  TPoint position;
  if (Element* parent = e->Parent()) {
    const ElementGeometry& pg = parent->WorkingGeometry();
    position = Minus(Minus(point, PositionOf(parent)), m_anchor);
    const DragLimit low = e->Limit(kDragLimitMinimum), high = e->Limit(kDragLimitMaximum);
    if (low.enabled) {
      position.x = std::max(position.x, LimitOf(pg.width, low.alignX, low.offsetX));
      position.y = std::max(position.y, LimitOf(pg.height, low.alignY, low.offsetY));
    }
    if (high.enabled) {
      position.x = std::min(position.x, LimitOf(pg.width, high.alignX, high.offsetX));
      position.y = std::min(position.y, LimitOf(pg.height, high.alignY, high.offsetY));
    }
    const uint32_t flags = e->WindowFlags();
    if (!(flags & kFlagScrollExemptX)) position.x += pg.scrollX;
    if (!(flags & kFlagScrollExemptY)) position.y += pg.scrollY;
  } else {
    // A root moves its window: the pointer on the screen less where it holds the element.
    position = Minus(PointerInFrame(e, point), m_anchor);
  }
  ElementChange change{};
  change.target = e->WorkingGeometry();
  change.target.x = position.x;
  change.target.y = position.y;
  if (!(m_dragFlags & kModeDragX))
    change.flags |= kChangeKeepX;
  else if (!(m_dragFlags & kModeDragY))
    change.flags |= kChangeKeepY;
  SendChange(out, e, kChangePosition, change);
}

void InputDispatcher::PanMove(TPoint point, Outbox* out) {
  Element* e = m_owner.get();
  // The pan codes are values: PANX moves the content horizontally, PANY vertically, PAN both.
  const bool horizontal = m_modeCode == kModePanX || m_modeCode == kModePan;
  const bool vertical = m_modeCode == kModePanY || m_modeCode == kModePan;
  TPoint scroll = ScrollOf(e);
  if (horizontal) scroll.x = m_startScroll.x + m_startPointer.x - point.x;
  if (vertical) scroll.y = m_startScroll.y + m_startPointer.y - point.y;
  ElementChange change{};
  change.target = e->WorkingGeometry();
  change.target.scrollX = scroll.x;
  change.target.scrollY = scroll.y;
  SendNotifyPoint(out, e, kNotifyPanning, scroll);
  SendChange(out, e, kChangeScroll, change);
}

void InputDispatcher::ResizeMove(TPoint point, Outbox* out) {
  Element* e = m_owner.get();
  const uint32_t code = m_modeCode;
  const bool left = code == kModeLeft || code == kModeTopLeft || code == kModeBottomLeft;
  const bool top = code == kModeTopLeft || code == kModeTop || code == kModeTopRight;
  const bool right = code == kModeTopRight || code == kModeRight || code == kModeBottomRight;
  const bool bottom = code == kModeBottomRight || code == kModeBottom || code == kModeBottomLeft;
  const TPoint f = PointerInFrame(e, point);
  ElementChange change{};
  change.target = e->WorkingGeometry();
  TPoint size{change.target.width, change.target.height};
  // A size never goes below 0: the edge stops at the one that stays.
  if (right) size.x = std::max(0, f.x - m_anchor.x);
  if (bottom) size.y = std::max(0, f.y - m_anchor.y);
  if (left) {
    size.x = std::max(0, m_limit.x - f.x);
    change.target.x = m_startPosition.x + (m_limit.x - m_anchor.x) - size.x;
  }
  if (top) {
    size.y = std::max(0, m_limit.y - f.y);
    change.target.y = m_startPosition.y + (m_limit.y - m_anchor.y) - size.y;
  }
  change.target.width = size.x;
  change.target.height = size.y;
  if (!left) change.flags |= kChangeKeepX;
  if (!top) change.flags |= kChangeKeepY;
  if (!left && !right) change.flags |= kChangeKeepWidth;
  if (!top && !bottom) change.flags |= kChangeKeepHeight;
  SendNotifyPoint(out, e, kNotifySizing, size);
  SendChange(out, e, (left || top) ? (kChangePosition | kChangeSize) : kChangeSize, change);
}
