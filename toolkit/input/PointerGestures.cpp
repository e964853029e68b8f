// The input dispatcher's moves of a drag, a pan and a resize: each pointer move while one runs
// becomes a geometry change of the owner (queued to the window thread like any other change).
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "toolkit/ToolkitContext.h"
#include "toolkit/input/InputDispatcher.h"
#include "toolkit/input/InputGeometry.h"
#include "toolkit/window/Docking.h"
#include "toolkit/window/Placement.h"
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

// What a drag's move does once the locks are left: the element's dock points move with it and
// look for a dock; the element is docked there and placed from it, or else simply moved.
struct DragStep {
  InputDispatcher::Ref element;
  ElementChange change{};
  TRect rect{0, 0, 0, 0};                      // the element's rectangle after the move, on the screen
  std::vector<InputDispatcher::Ref> siblings;  // a child's: the elements it may dock to
  Window* self = nullptr;                      // a root's: its window, which it does not dock to
};

// The roots of every other window, newest window first, counted.
std::vector<InputDispatcher::Ref> OtherRoots(Window* self) {
  std::vector<InputDispatcher::Ref> roots;
  TArray<IToolkitWindow*> windows;
  ToolkitContext::Instance().Windows().CopyWindows(&windows);
  for (IToolkitWindow* w : windows) {
    Window* window = w->Face() == self->Face() ? nullptr : Window::Resolve(w->Face());
    if (window) {
      LockGuard list(window->ElementListLock());
      ElementTree& tree = window->Tree();
      for (int32_t i = 0; i < tree.Count(); ++i)
        if (!tree.At(i)->Parent()) {
          roots.emplace_back(tree.At(i));
          break;
        }
    }
    if (window) window->Release();
    w->Release();
  }
  return roots;
}

// Whether the element's docked slave point stays within the search range of its partner once moved:
// its dock holds (the partner lies in the element's own dock group, where no search finds it).
bool DockHolds(Element& e, int32_t* index, Placement** partner) {
  ElementDocks& d = e.Docks();
  if (d.dockedIndex < 0 || d.dockedIndex >= d.slaves.Count() || !d.slaves[d.dockedIndex]->partner) return false;
  Placement& slave = *d.slaves[d.dockedIndex];
  TPoint offset;
  if (!docking::Offset(slave, slave.partner, false, &offset)) return false;
  const int64_t dx = std::llabs(static_cast<int64_t>(offset.x)), dy = std::llabs(static_cast<int64_t>(offset.y));
  if (std::max(dx, dy) >= 2 * static_cast<int64_t>(docking::kDragSearchRange)) return false;
  *index = d.dockedIndex;
  *partner = slave.partner;
  return true;
}

void DockAndMove(DragStep& step, DockChanges* left) {
  Element& e = *step.element.get();
  const bool root = !e.Parent();
  const std::vector<InputDispatcher::Ref> hosts = root ? OtherRoots(step.self) : std::move(step.siblings);
  DockChanges changes;
  bool docked = false;
  {
    LockGuard toolkit(ToolkitContext::Instance().ToolkitLock());
    ElementDocks& d = e.Docks();
    for (Placement* p : d.slaves) docking::ResolveInRect(*p, step.rect);
    for (Placement* p : d.masters) docking::ResolveInRect(*p, step.rect);
    int32_t index = -1;
    Placement* target = nullptr;
    if (d.slaves.Count() > 0 && !DockHolds(e, &index, &target)) {
      // A root looks among the monitor corners first, then among the other windows' roots; each
      // group is searched on its own and the first that has a dock gives it.
      if (root)
        index = docking::FindNearestDock(e, ToolkitContext::Instance().Windows().MonitorCorners(),
                                         docking::kDragSearchRange, &target);
      for (size_t i = 0; !target && i < hosts.size(); ++i)
        index = docking::FindNearestDock(e, hosts[i].get()->Docks().masters, docking::kDragSearchRange, &target);
      if (target) {
        docking::SetDockedPoint(e, index, target, &changes);
        target->Release();
      }
    }
    docked = target != nullptr;
  }
  changes.MoveUndockingTo(left);
  docking::DeliverChanges(&changes);
  IElement* face = e.Outer();
  if (docked)
    face->HandleEvent(kEventReplace, 0, 0, nullptr, face, 0, 0);
  else
    face->HandleEvent(static_cast<int32_t>(kChangePosition), 0, 0, &step.change, nullptr, 0, 0);
}

}  // namespace

void InputDispatcher::DragMove(TPoint point, Outbox* out, Outbox* tail) {
  Element* e = m_owner.get();
  TPoint position, current;
  std::vector<Ref> siblings;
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
    current = Minus(PositionOf(e), PositionOf(parent));
    if (!(flags & kFlagScrollExemptX)) current.x += pg.scrollX;
    if (!(flags & kFlagScrollExemptY)) current.y += pg.scrollY;
    for (Element* sibling : parent->Children())
      if (sibling != e && sibling->ListIndex() >= 0) siblings.emplace_back(sibling);
  } else {
    // A root moves its window: the pointer on the screen less where it holds the element.
    position = Minus(PointerInFrame(e, point), m_anchor);
    m_window.ScreenPosition(&current);
  }
  DragStep step;
  step.element = m_owner;
  step.change.target = e->WorkingGeometry();
  step.change.target.x = position.x;
  step.change.target.y = position.y;
  if (!(m_dragFlags & kModeDragX))
    step.change.flags |= kChangeKeepX;
  else if (!(m_dragFlags & kModeDragY))
    step.change.flags |= kChangeKeepY;
  // Where the element's dock points lie after the move: its rectangle as the dock points resolve it
  // on their owner (Docking.h), moved by as much as the element moves.
  TPoint at{0, 0};
  if (e->Parent()) at = current;
  m_window.ClientToScreen(&at);
  at = Plus(at, Minus(position, current));
  step.rect = TRect{at.x, at.y, at.x + step.change.target.width, at.y + step.change.target.height};
  step.siblings = std::move(siblings);
  step.self = &m_window;
  auto left = std::make_shared<DockChanges>();
  out->push_back([step = std::move(step), left]() mutable { DockAndMove(step, left.get()); });
  tail->push_back([left] { docking::DeliverChanges(left.get()); });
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
