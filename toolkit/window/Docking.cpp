/*
 * Links slave dock points to master points in pairs and records each link or unlink for later
 * delivery. FindNearestDock measures candidates with Offset and LargerAxis, and SetDockedPoint
 * makes or breaks a link through Link, which also regroups the elements and tells the old or new
 * host's window. The two partner pointers, dockedIndex and the group number are shared state that
 * has to change together under the toolkit lock. DeliverChanges belongs after that lock is
 * released, because it calls into the elements.
 */
#include "toolkit/window/Docking.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/window/Placement.h"

DockChanges::~DockChanges() { Clear(); }

// A null element is ignored, so Link can pass the owner of a point that has none, such as a
// monitor corner. The reference is taken on the outer object, which is also what DropFor compares
// against.
void DockChanges::Add(const TString<unsigned short>& name, int32_t code, Element* element) {
  if (!element) return;
  IElement* face = element->Outer();
  face->AddRef();
  m_records.push_back(DockChange{name, code, face});
}

void DockChanges::DropFor(Element* element) {
  IElement* face = element->Outer();
  auto drop = [face](DockChange& c) {
    if (c.element != face) return false;
    c.element->Release();
    return true;
  };
  m_records.erase(std::remove_if(m_records.begin(), m_records.end(), drop), m_records.end());
}

void DockChanges::MoveUndockingTo(DockChanges* into) {
  auto undocking = [](const DockChange& c) { return c.code == kDockSlaveUndocked || c.code == kDockMasterUndocked; };
  for (DockChange& c : m_records)
    if (undocking(c)) into->m_records.push_back(c);  // the reference goes with the record
  // Nothing is released here, unlike in DropFor, because the moved copies now own these
  // references.
  m_records.erase(std::remove_if(m_records.begin(), m_records.end(), undocking), m_records.end());
}

void DockChanges::Clear() {
  for (DockChange& c : m_records) c.element->Release();
  m_records.clear();
}

namespace docking {

namespace {

TPoint Minus(const TPoint& a, const TPoint& b) { return TPoint{a.x - b.x, a.y - b.y}; }

// The position the point was resolved to last (from its cached rectangle when never resolved).
TPoint FromCache(Placement& point) { return point.resolvedOnce ? point.resolved : ResolveInRect(point, point.cached); }

// Distance is the larger of the two axis differences, so (-5, 3) gives 5. Widening to 64 bits
// first keeps the absolute value of INT32_MIN defined.
uint32_t LargerAxis(const TPoint& d) {
  int64_t dx = std::llabs(static_cast<int64_t>(d.x));
  int64_t dy = std::llabs(static_cast<int64_t>(d.y));
  return static_cast<uint32_t>(std::min<int64_t>(std::max(dx, dy), UINT32_MAX));
}

bool IsDocked(Element& element) {
  ElementDocks& d = element.Docks();
  if (d.dockedIndex >= 0 && d.dockedIndex < d.slaves.Count() && d.slaves[d.dockedIndex]->partner) return true;
  for (Placement* m : d.masters)
    if (m->partner) return true;
  return false;
}

// The element and every element docked to its master points join the group.
void AssignGroup(Element& element, uint32_t group) {
  // Setting the group before the recursion ends the walk at elements already reached. Only master
  // points are followed, so the element's own host keeps its group.
  if (element.Docks().group == group) return;
  element.Docks().group = group;
  for (Placement* m : element.Docks().masters)
    if (m->partner && m->partner->owner) AssignGroup(*m->partner->owner, group);
}

// Links the element's slave point to candidate (none: unlinks it), with the change records.
void Link(Element& element, Placement& point, Placement* candidate, DockChanges* changes) {
  // Undock records come before dock records. Both partner pointers are cleared before UpdateDocked
  // runs, since IsDocked reads them. Linking again to the same candidate makes no undock records.
  Placement* old = point.partner;
  if (old && old != candidate) {
    changes->Add(point.name, kDockSlaveUndocked, &element);
    changes->Add(point.name, kDockMasterUndocked, old->owner);
    old->partner = nullptr;
    point.partner = nullptr;
    if (old->owner) UpdateDocked(*old->owner);
  }
  uint32_t group = 0;
  if (candidate && candidate->owner) {
    Element& host = *candidate->owner;
    if (host.Docks().group == 0) AssignGroup(host, ToolkitContext::Instance().NewDockGroup());
    group = host.Docks().group;
  }
  // A host in group 0 has just been given a number, so group stays 0 only when undocking or when
  // the candidate has no owner; the element then starts a new group along with everything docked
  // to it.
  AssignGroup(element, group ? group : ToolkitContext::Instance().NewDockGroup());
  point.partner = candidate;
  if (!candidate) return;
  candidate->partner = &point;
  changes->Add(point.name, kDockMasterDocked, candidate->owner);
  changes->Add(point.name, kDockSlaveDocked, &element);
  if (candidate->owner) UpdateDocked(*candidate->owner);
}

}  // namespace

void UpdateDocked(Element& element) {
  IToolkitWindow* window = element.AcquireWindow();
  if (!window) return;
  window->SetDocked(element.Outer(), IsDocked(element));
  window->Release();
}

TPoint ResolveInRect(Placement& point, const TRect& rect) {
  // The cache is keyed on the rectangle alone, so a changed alignment or offset is not noticed
  // here; ResolveForOwner with recompute set clears resolvedOnce to force a new result.
  bool same = point.resolvedOnce && rect.left == point.cached.left && rect.top == point.cached.top &&
              rect.right == point.cached.right && rect.bottom == point.cached.bottom;
  if (same) return point.resolved;
  point.cached = rect;
  point.resolvedOnce = true;
  // With left 100, right 301, alignment 0.5 and offset 3, the product 100.5 truncates to 100 and x
  // becomes 203.
  point.resolved.x = rect.left + static_cast<int32_t>((rect.right - rect.left) * point.alignX) + point.offsetX;
  point.resolved.y = rect.top + static_cast<int32_t>((rect.bottom - rect.top) * point.alignY) + point.offsetY;
  return point.resolved;
}

TPoint ResolveForOwner(Placement& point, bool recompute) {
  if (recompute) point.resolvedOnce = false;
  if (!point.owner) return FromCache(point);
  Element& owner = *point.owner;
  TPoint at{0, 0};
  if (!owner.IsRoot()) owner.QueryInfo(kInfoPosition, &at, sizeof at);
  if (IToolkitWindow* window = owner.AcquireWindow()) {
    window->ClientToScreen(&at);
    window->Release();
  }
  TPoint size{0, 0};
  owner.QueryInfo(kInfoSize, &size, sizeof size);
  return ResolveInRect(point, TRect{at.x, at.y, at.x + size.x, at.y + size.y});
}

bool Offset(Placement& point, Placement* other, bool reuse, TPoint* out) {
  if (!other || reuse) {
    if (!point.partner) return false;
    TPoint self = ResolveForOwner(point, false);
    *out = Minus(ResolveForOwner(*point.partner, false), self);
    return true;
  }
  TPoint there = ResolveForOwner(*other, false);
  *out = Minus(FromCache(point), there);
  return true;
}

bool MayDock(const Placement& candidate, const Placement& slave) {
  if (candidate.partner && candidate.partner != &slave) return false;
  if (!candidate.owner) return true;
  if (!slave.owner) return false;
  // Group 0 means the host was never grouped. Refusing an equal group keeps an element from
  // docking to something already connected to it.
  uint32_t group = candidate.owner->Docks().group;
  return group == 0 || group != slave.owner->Docks().group;
}

int32_t FindNearestDock(Element& element, const TArray<Placement*>& candidates, uint32_t threshold, Placement** found) {
  // The comparison is strict, so a threshold of 7 accepts distances up to 13. Both loops run from
  // the newest entry back, and on a tie the first pair found stays.
  uint32_t best = 2 * threshold;
  int32_t bestIndex = -1;
  Placement* bestCandidate = nullptr;
  TArray<Placement*>& slaves = element.Docks().slaves;
  for (int32_t i = slaves.Count() - 1; i >= 0; --i) {
    Placement& slave = *slaves[i];
    for (int32_t j = candidates.Count() - 1; j >= 0; --j) {
      Placement* candidate = candidates[j];
      if (!candidate || candidate == &slave || !MayDock(*candidate, slave)) continue;
      TPoint d;
      if (!Offset(slave, candidate, false, &d)) continue;
      uint32_t distance = LargerAxis(d);
      if (distance < best && slave.name == candidate->name) {
        best = distance;
        bestIndex = i;
        bestCandidate = candidate;
      }
    }
  }
  // The caller owns this reference and has to release it.
  if (bestCandidate) bestCandidate->AddRef();
  *found = bestCandidate;
  return bestIndex;
}

void SetDockedPoint(Element& element, int32_t slaveIndex, Placement* candidate, DockChanges* changes) {
  ElementDocks& d = element.Docks();
  bool valid = slaveIndex >= 0 && slaveIndex < d.slaves.Count();
  if (!valid || !candidate) {
    // A valid index without a candidate undocks that slave point; an invalid one, such as -1,
    // falls back to whichever point is docked now.
    int32_t index = valid ? slaveIndex : d.dockedIndex;
    if (index >= 0 && index < d.slaves.Count()) Link(element, *d.slaves[index], nullptr, changes);
    if (index == d.dockedIndex) d.dockedIndex = -1;
  } else {
    // An element has one docked slave point at a time, so moving from slave 0 to slave 2 unlinks 0
    // first, while dockedIndex still names it.
    if (d.dockedIndex >= 0 && d.dockedIndex != slaveIndex && d.dockedIndex < d.slaves.Count())
      Link(element, *d.slaves[d.dockedIndex], nullptr, changes);
    d.dockedIndex = slaveIndex;
    Link(element, *d.slaves[slaveIndex], candidate, changes);
  }
  UpdateDocked(element);
}

void UnlinkMaster(Placement& master, DockChanges* changes) {
  Placement* slave = master.partner;
  if (!slave) return;
  Element* owner = slave->owner;
  // Without an owner there is no group, window or record to update, so clearing both pointers is
  // enough.
  if (!owner) {
    slave->partner = nullptr;
    master.partner = nullptr;
    return;
  }
  ElementDocks& d = owner->Docks();
  int32_t index = d.slaves.Find(slave);
  SetDockedPoint(*owner, index, nullptr, changes);
  if (master.owner) UpdateDocked(*master.owner);
}

void UndockAll(Element& element, DockChanges* changes) {
  ElementDocks& d = element.Docks();
  if (d.dockedIndex >= 0) SetDockedPoint(element, -1, nullptr, changes);
  for (Placement* m : d.masters) UnlinkMaster(*m, changes);
}

void DeliverChanges(DockChanges* changes) {
  // The notification carries the address of the record itself, which is valid only until Clear;
  // the reference in the record keeps the element alive during the call.
  for (const DockChange& c : changes->Records()) c.element->Notify(kNotifyDocking, reinterpret_cast<intptr_t>(&c));
  changes->Clear();
}

void NotifyDocked(Placement& point) {
  IElement* partnerOwner = nullptr;
  {
    // The lock covers only reading the partner and taking a reference. HandleEvent runs after it
    // is left, and the reference keeps the element alive until then.
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    if (point.partner && point.partner->owner) {
      partnerOwner = point.partner->owner->Outer();
      partnerOwner->AddRef();
    }
  }
  if (!partnerOwner) return;
  partnerOwner->HandleEvent(kEventReplace, 0, 100, nullptr, partnerOwner, 0, 0);
  partnerOwner->Release();
}

// On failure the corners appended so far stay in out, and the caller still has to release them.
bool MakeMonitorCorners(const TRect& monitor, uintptr_t handle, TArray<Placement*>* out) {
  struct Corner {
    const char16_t* name;
    double x;
    double y;
  };
  static const Corner kCorners[] = {
      {u"MonitorUL", 0, 0}, {u"MonitorUR", 1, 0}, {u"MonitorLL", 0, 1}, {u"MonitorLR", 1, 1}};
  for (const Corner& c : kCorners) {
    auto* point = new (std::nothrow) Placement;
    if (!point) return false;
    point->AddRef();
    // Append hands the point's one reference to out, so it is released here only when Set or
    // Append fails.
    if (!point->Set(reinterpret_cast<const unsigned short*>(c.name), 0, 0, c.x, c.y, true) || !out->Append(point)) {
      point->Release();
      return false;
    }
    point->monitor = handle;
    ResolveInRect(*point, monitor);
  }
  return true;
}

}  // namespace docking
