// Geometry changes of the element tree: a change request's step (its start taken from the current
// geometry, the interpolation between its start and target, the deltas applied to the element and
// passed down to its children), the final step that makes the stepped geometry the painted one,
// and what follows a step of a window or a docked element (the elements placed on it follow).
//
// An ElementChange's position is relative to the parent (a root's is the window's screen position);
// relative parts (ChangeFlag) are made absolute at the first step by adding the current value to
// both the start and the target, so that a relative change over a duration ends where a one-shot
// one would.
#include <algorithm>

#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/element/ElementTree.h"
#include "toolkit/window/Docking.h"
#include "toolkit/window/Placement.h"
#include "toolkit/window/Window.h"
#include "toolkit/window/WindowRequest.h"

namespace {

// Anchors travel through an interpolation callback as 16.16 fixed point.
constexpr double kFixedOne = 65536.0;
constexpr int kInterpolated = 12;

bool CoupledX(const Element* e) { return !(e->WindowFlags() & kFlagScrollExemptX); }
bool CoupledY(const Element* e) { return !(e->WindowFlags() & kFlagScrollExemptY); }

// The size a child's anchors measure against: the parent's content size where the parent counts its
// content (0x1000) and the child is coupled on that axis, else the parent's size.
TPoint ReferenceSize(const Element* parent, const Element* child) {
  Element* p = const_cast<Element*>(parent);
  const ElementGeometry& g = p->WorkingGeometry();
  const bool content = (parent->WindowFlags() & kFlagContentRelative) != 0;
  return TPoint{content && CoupledX(child) ? g.contentWidth : g.width,
                content && CoupledY(child) ? g.contentHeight : g.height};
}

// The element's geometry as a change sees it: the position relative to the parent (with the
// parent's scroll offset on the coupled axes), a root's the window's screen position.
ElementGeometry AsChangeSees(Element* e, Window& window) {
  ElementGeometry g = e->WorkingGeometry();
  if (Element* parent = e->Parent()) {
    const ElementGeometry& p = parent->WorkingGeometry();
    g.x = g.x - p.x + (CoupledX(e) ? p.scrollX : 0);
    g.y = g.y - p.y + (CoupledY(e) ? p.scrollY : 0);
  } else {
    const TPoint at = window.ScreenPositionNow();
    g.x = at.x;
    g.y = at.y;
  }
  return g;
}

void CopyParts(ElementGeometry* to, const ElementGeometry& from, uint32_t parts) {
  if (parts & kChangePosition) {
    to->x = from.x;
    to->y = from.y;
  }
  if (parts & kChangeSize) {
    to->width = from.width;
    to->height = from.height;
  }
  if (parts & kChangeContentSize) {
    to->contentWidth = from.contentWidth;
    to->contentHeight = from.contentHeight;
  }
  if (parts & kChangeEdges) to->edges = from.edges;
  if (parts & kChangeAnchors)
    for (int i = 0; i < 4; ++i) to->anchors[i] = from.anchors[i];
  if (parts & kChangeScroll) {
    to->scrollX = from.scrollX;
    to->scrollY = from.scrollY;
  }
}

// Adds from's parts to both states (a relative part made absolute).
void AddParts(ElementChange* c, const ElementGeometry& from, uint32_t parts) {
  for (ElementGeometry* g : {&c->start, &c->target}) {
    if (parts & kChangePosition) {
      g->x += from.x;
      g->y += from.y;
    }
    if (parts & kChangeSize) {
      g->width += from.width;
      g->height += from.height;
    }
    if (parts & kChangeContentSize) {
      g->contentWidth += from.contentWidth;
      g->contentHeight += from.contentHeight;
    }
    if (parts & kChangeEdges) {
      g->edges.left += from.edges.left;
      g->edges.top += from.edges.top;
      g->edges.right += from.edges.right;
      g->edges.bottom += from.edges.bottom;
    }
    if (parts & kChangeAnchors)
      for (int i = 0; i < 4; ++i) g->anchors[i] += from.anchors[i];
    if (parts & kChangeScroll) {
      g->scrollX += from.scrollX;
      g->scrollY += from.scrollY;
    }
  }
}

// The first step's work on the change: its start from the current geometry where asked, and its
// relative parts made absolute.
void FirstStep(ElementChange* c, const ElementGeometry& current, uint32_t parts) {
  struct Relative {
    uint32_t flag;
    uint32_t part;
  };
  static const Relative kRelative[] = {
      {kChangePositionRelative, kChangePosition}, {kChangeSizeRelative, kChangeSize},
      {kChangeContentRelative, kChangeContentSize}, {kChangeEdgesRelative, kChangeEdges},
      {kChangeAnchorsRelative, kChangeAnchors},   {kChangeScrollRelative, kChangeScroll},
  };
  uint32_t relative = 0;
  for (const Relative& r : kRelative)
    if (c->flags & r.flag) relative |= r.part;
  if (c->flags & kChangeFromCurrent) {
    ElementGeometry zero{};
    CopyParts(&c->start, current, parts & ~relative);
    CopyParts(&c->start, zero, parts & relative);
  }
  AddParts(c, current, parts & relative);
  for (const Relative& r : kRelative) c->flags &= ~r.flag;
  c->flags &= ~kChangeFromCurrent;
}

// The step state between the change's start and target at t of (0, 1): the callback's twelve
// values; the content size and scroll offset, which it is not asked for, at their target.
ElementGeometry Interpolate(const ElementChange& c, double t) {
  auto pack = [](const ElementGeometry& g, int32_t* v) {
    v[0] = g.x;
    v[1] = g.y;
    v[2] = g.width;
    v[3] = g.height;
    v[4] = g.edges.left;
    v[5] = g.edges.top;
    v[6] = g.edges.right;
    v[7] = g.edges.bottom;
    for (int i = 0; i < 4; ++i) v[8 + i] = static_cast<int32_t>(g.anchors[i] * kFixedOne);
  };
  int32_t start[kInterpolated], target[kInterpolated], out[kInterpolated];
  pack(c.start, start);
  pack(c.target, target);
  for (int i = 0; i < kInterpolated; ++i) out[i] = target[i];
  c.callback(out, start, target, kInterpolated, t, c.userData);
  ElementGeometry step = c.target;
  step.x = out[0];
  step.y = out[1];
  step.width = out[2];
  step.height = out[3];
  step.edges = TRect{out[4], out[5], out[6], out[7]};
  for (int i = 0; i < 4; ++i) step.anchors[i] = out[8 + i] / kFixedOne;
  return step;
}

// The geometry a notification carries: the working geometry with the position relative to the
// parent.
ElementGeometry ForNotification(Element* e, Window& window) { return AsChangeSees(e, window); }

}  // namespace

TRect AnchoredRect(const TRect& edges, const double anchors[4], int32_t referenceWidth, int32_t referenceHeight) {
  return TRect{static_cast<int32_t>(referenceWidth * anchors[0]) + edges.left,
               static_cast<int32_t>(referenceHeight * anchors[1]) + edges.top,
               static_cast<int32_t>(referenceWidth * anchors[2]) + edges.right,
               static_cast<int32_t>(referenceHeight * anchors[3]) + edges.bottom};
}

bool ElementTree::PlacementTarget(Element* e, TPoint* target) {
  LockGuard guard(ToolkitContext::Instance().ToolkitLock());
  const ElementDocks& docks = e->Docks();
  if (docks.dockedIndex < 0 || docks.dockedIndex >= docks.slaves.Count()) return false;
  TPoint offset{0, 0};
  if (!docking::Offset(*docks.slaves[docks.dockedIndex], nullptr, false, &offset)) return false;
  const ElementGeometry current = AsChangeSees(e, m_window);
  *target = TPoint{current.x + offset.x, current.y + offset.y};
  return true;
}

bool ElementTree::StepGeometry(WindowRequest& r, uint32_t now) {
  Element* e = r.element;
  ElementChange& c = *r.Change();
  uint32_t parts = r.Bits() & kChangeMaskAll;
  const bool placed = (r.Bits() & kRequestReplace) || (c.flags & kChangeFromPlacement);
  if (placed) {
    TPoint target;
    if (!PlacementTarget(e, &target)) return false;
    parts |= kChangePosition;
    c.target.x = target.x;
    c.target.y = target.y;
  }
  const ElementGeometry current = AsChangeSees(e, m_window);
  if (c.flags & (kChangeFromCurrent | kChangeScrollRelative | kChangePositionRelative | kChangeSizeRelative |
                 kChangeContentRelative | kChangeEdgesRelative | kChangeAnchorsRelative))
    FirstStep(&c, current, parts);

  ElementGeometry step = c.target;
  if (c.callback && r.duration != 0) {
    const double t = static_cast<double>(static_cast<int32_t>(now - r.start)) / r.duration;
    if (t <= 0)
      step = c.start;
    else if (t < 1)
      step = Interpolate(c, t);
  }

  ElementGeometry delta{};
  if (parts & kChangePosition) {
    delta.x = (c.flags & kChangeKeepX) ? 0 : step.x - current.x;
    delta.y = (c.flags & kChangeKeepY) ? 0 : step.y - current.y;
  }
  if (parts & kChangeSize) {
    delta.width = (c.flags & kChangeKeepWidth) ? 0 : step.width - current.width;
    delta.height = (c.flags & kChangeKeepHeight) ? 0 : step.height - current.height;
  }
  if (parts & kChangeContentSize) {
    delta.contentWidth = step.contentWidth - current.contentWidth;
    delta.contentHeight = step.contentHeight - current.contentHeight;
  }
  if (parts & kChangeEdges)
    delta.edges = TRect{step.edges.left - current.edges.left, step.edges.top - current.edges.top,
                        step.edges.right - current.edges.right, step.edges.bottom - current.edges.bottom};
  if (parts & kChangeAnchors)
    for (int i = 0; i < 4; ++i) delta.anchors[i] = step.anchors[i] - current.anchors[i];
  if (parts & kChangeScroll) {
    // The offset stays within 0 and the content size less the size (never below 0).
    const int32_t width = current.width + delta.width, height = current.height + delta.height;
    const int32_t contentWidth = current.contentWidth + delta.contentWidth;
    const int32_t contentHeight = current.contentHeight + delta.contentHeight;
    const int32_t x = std::clamp(step.scrollX, 0, std::max(0, contentWidth - width));
    const int32_t y = std::clamp(step.scrollY, 0, std::max(0, contentHeight - height));
    delta.scrollX = x - current.scrollX;
    delta.scrollY = y - current.scrollY;
  }
  const bool anchorsMove = delta.anchors[0] != 0 || delta.anchors[1] != 0 || delta.anchors[2] != 0 ||
                           delta.anchors[3] != 0;
  const bool moved = delta.x || delta.y;
  if (!moved && !delta.width && !delta.height && !delta.contentWidth && !delta.contentHeight && !delta.edges.left &&
      !delta.edges.top && !delta.edges.right && !delta.edges.bottom && !anchorsMove && !delta.scrollX &&
      !delta.scrollY)
    return false;
  ApplyDeltas(e, delta, parts, c.flags);
  ElementGeometry stepped = ForNotification(e, m_window);
  e->Outer()->Notify(kNotifyStep, reinterpret_cast<intptr_t>(&stepped));
  AfterStep(e, placed, moved);
  return true;
}

void ElementTree::ApplyDeltas(Element* e, const ElementGeometry& d, uint32_t parts, uint32_t) {
  ElementGeometry& g = e->WorkingGeometry();
  const TPoint oldPosition{g.x, g.y}, oldScroll{g.scrollX, g.scrollY};
  Element* parent = e->Parent();
  bool reference = false;
  if ((parts & kChangePosition) && (d.x || d.y)) {
    if (!parent) {
      // A window moves on the screen; its elements stay where they are within it.
      const TPoint at = m_window.ScreenPositionNow();
      m_window.MoveNative(TPoint{at.x + d.x, at.y + d.y});
    } else {
      // The edges move with the element, so that its anchored rectangle keeps where it was moved
      // to when the parent's size changes later.
      g.x += d.x;
      g.y += d.y;
      g.edges.left += d.x;
      g.edges.right += d.x;
      g.edges.top += d.y;
      g.edges.bottom += d.y;
    }
  }
  if ((parts & kChangeSize) && (d.width || d.height)) {
    g.width += d.width;
    g.height += d.height;
    if ((e->WindowFlags() & kFlagExtentModes) != kFlagExtentClip) {
      g.edges.right += d.width;
      g.edges.bottom += d.height;
    }
    reference = true;
  }
  if ((parts & kChangeContentSize) && (d.contentWidth || d.contentHeight)) {
    g.contentWidth += d.contentWidth;
    g.contentHeight += d.contentHeight;
    reference = true;
  }
  if (parts & (kChangeEdges | kChangeAnchors)) {
    if (parts & kChangeEdges) {
      g.edges.left += d.edges.left;
      g.edges.top += d.edges.top;
      g.edges.right += d.edges.right;
      g.edges.bottom += d.edges.bottom;
    }
    if (parts & kChangeAnchors)
      for (int i = 0; i < 4; ++i) g.anchors[i] += d.anchors[i];
    if (parent) {
      const ElementGeometry& p = parent->WorkingGeometry();
      const TPoint size = ReferenceSize(parent, e);
      const TRect rect = AnchoredRect(g.edges, g.anchors, size.x, size.y);
      g.x = p.x + rect.left - (CoupledX(e) ? p.scrollX : 0);
      g.y = p.y + rect.top - (CoupledY(e) ? p.scrollY : 0);
      g.width = rect.right - rect.left;
      g.height = rect.bottom - rect.top;
    } else {
      g.width = g.edges.right - g.edges.left;
      g.height = g.edges.bottom - g.edges.top;
    }
    reference = true;
  }
  if (parts & kChangeScroll) {
    g.scrollX += d.scrollX;
    g.scrollY += d.scrollY;
  }
  e->PublishGeometry();
  Relayout(e, oldPosition, oldScroll, reference);
}

void ElementTree::Relayout(Element* parent, TPoint oldPosition, TPoint oldScroll, bool referenceChanged) {
  const ElementGeometry& p = parent->WorkingGeometry();
  for (Element* child : parent->Children()) {
    if (child->ListIndex() < 0 || (child->WindowFlags() & kFlagIndependentLayout)) continue;
    ElementGeometry& c = child->WorkingGeometry();
    const TPoint was{c.x, c.y}, wasScroll{c.scrollX, c.scrollY};
    int32_t left = was.x - oldPosition.x + (CoupledX(child) ? oldScroll.x : 0);
    int32_t top = was.y - oldPosition.y + (CoupledY(child) ? oldScroll.y : 0);
    bool sized = false;
    bool placed = false;
    if (referenceChanged) {
      LockGuard guard(ToolkitContext::Instance().ToolkitLock());
      placed = child->Docks().dockedIndex >= 0;
    }
    // A child placed by a dock point keeps its place there; the others follow their anchors.
    if (referenceChanged && !placed) {
      const TPoint size = ReferenceSize(parent, child);
      const TRect rect = AnchoredRect(c.edges, c.anchors, size.x, size.y);
      left = rect.left;
      top = rect.top;
      sized = c.width != rect.right - rect.left || c.height != rect.bottom - rect.top;
      c.width = rect.right - rect.left;
      c.height = rect.bottom - rect.top;
    }
    c.x = p.x + left - (CoupledX(child) ? p.scrollX : 0);
    c.y = p.y + top - (CoupledY(child) ? p.scrollY : 0);
    if (c.x == was.x && c.y == was.y && !sized) continue;
    child->PublishGeometry();
    Relayout(child, was, wasScroll, sized);
  }
}

void ElementTree::AfterStep(Element* e, bool fromPlacement, bool moved) {
  DockChanges changes;
  TArray<Placement*> followers;
  {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    ElementDocks& docks = e->Docks();
    if (e->Parent() && docks.dockedIndex < 0 && docks.masters.Count() == 0) return;
    // Moved by other means than its dock: it leaves the dock.
    if (moved && !fromPlacement && docks.dockedIndex >= 0) docking::SetDockedPoint(*e, -1, nullptr, &changes);
    for (Placement* master : docks.masters)
      if (master->partner && followers.Append(master)) master->AddRef();
  }
  docking::DeliverChanges(&changes);
  for (Placement* master : followers) {
    docking::NotifyDocked(*master);
    master->Release();
  }
}

void ElementTree::FinishGeometry(Element* e) {
  ElementGeometry& g = e->WorkingGeometry();
  ElementGeometry& painted = e->PaintedGeometry();
  uint32_t changed = 0;
  if (g.x != painted.x || g.y != painted.y) changed |= kChangePosition;
  if (g.width != painted.width || g.height != painted.height) changed |= kChangeSize;
  if (g.contentWidth != painted.contentWidth || g.contentHeight != painted.contentHeight)
    changed |= kChangeContentSize;
  if (g.edges.left != painted.edges.left || g.edges.top != painted.edges.top ||
      g.edges.right != painted.edges.right || g.edges.bottom != painted.edges.bottom)
    changed |= kChangeEdges;
  for (int i = 0; i < 4; ++i)
    if (g.anchors[i] != painted.anchors[i]) changed |= kChangeAnchors;
  if (g.scrollX != painted.scrollX || g.scrollY != painted.scrollY) changed |= kChangeScroll;
  painted = g;
  e->SetChangedParts(changed);
  if (changed & kChangeSize) {
    // An element in an extent mode is shaped in its clip region (for mode 48, the outline's part).
    const bool extent = (e->WindowFlags() & kFlagExtentModes) != 0;
    e->Outer()->ShapeRegion(e->RegionOf(extent ? kRegionClip : kRegionOwn), g.width, g.height);
    ClipsStale(e);
  } else if (changed & (kChangePosition | kChangeScroll)) {
    ClipsStale(e);
  }
  if ((e->WindowFlags() & kFlagVisible) && (e->WindowFlags() & kFlagExtentModes) == kFlagExtentModes &&
      (changed & (kChangePosition | kChangeSize)))
    ++m_extentChanges;
  if (changed) {
    ElementGeometry now = ForNotification(e, m_window);
    e->Outer()->Notify(kNotifyGeometry, reinterpret_cast<intptr_t>(&now));
  }
  for (Element* child : e->Children())
    if (child->ListIndex() >= 0 && !(child->WindowFlags() & kFlagIndependentLayout)) FinishGeometry(child);
}

void PublishTarget(Element* e, uint32_t parts, const ElementChange& c, IToolkitWindow* window) {
  const ElementGeometry g = e->GeometryForCaller(window);
  ElementGeometry t = g;
  const ElementGeometry& to = c.target;
  Element* parent = e->Parent();
  if ((parts & kChangePosition) && parent) {
    const ElementGeometry p = parent->GeometryForCaller(window);
    const int32_t scrollX = CoupledX(e) ? p.scrollX : 0, scrollY = CoupledY(e) ? p.scrollY : 0;
    const bool relative = (c.flags & kChangePositionRelative) != 0;
    const int32_t x = relative ? g.x - p.x + scrollX + to.x : to.x;
    const int32_t y = relative ? g.y - p.y + scrollY + to.y : to.y;
    if (!(c.flags & kChangeKeepX)) t.x = p.x + x - scrollX;
    if (!(c.flags & kChangeKeepY)) t.y = p.y + y - scrollY;
  }
  if (parts & kChangeSize) {
    const bool relative = (c.flags & kChangeSizeRelative) != 0;
    if (!(c.flags & kChangeKeepWidth)) t.width = relative ? g.width + to.width : to.width;
    if (!(c.flags & kChangeKeepHeight)) t.height = relative ? g.height + to.height : to.height;
  }
  if (parts & kChangeContentSize) {
    const bool relative = (c.flags & kChangeContentRelative) != 0;
    t.contentWidth = relative ? g.contentWidth + to.contentWidth : to.contentWidth;
    t.contentHeight = relative ? g.contentHeight + to.contentHeight : to.contentHeight;
  }
  if (parts & kChangeEdges) {
    const bool relative = (c.flags & kChangeEdgesRelative) != 0;
    t.edges = relative ? TRect{g.edges.left + to.edges.left, g.edges.top + to.edges.top,
                               g.edges.right + to.edges.right, g.edges.bottom + to.edges.bottom}
                       : to.edges;
  }
  if (parts & kChangeAnchors)
    for (int i = 0; i < 4; ++i)
      t.anchors[i] = (c.flags & kChangeAnchorsRelative) ? g.anchors[i] + to.anchors[i] : to.anchors[i];
  if (parts & kChangeScroll) {
    const bool relative = (c.flags & kChangeScrollRelative) != 0;
    t.scrollX = std::clamp(relative ? g.scrollX + to.scrollX : to.scrollX, 0,
                           std::max(0, t.contentWidth - t.width));
    t.scrollY = std::clamp(relative ? g.scrollY + to.scrollY : to.scrollY, 0,
                           std::max(0, t.contentHeight - t.height));
  }
  e->PublishParts(t, parent ? parts : parts & ~kChangePosition);
}
