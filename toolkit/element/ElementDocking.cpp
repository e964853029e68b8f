// The plain element's dock-point slots (the docking itself is toolkit/window/Docking.h).
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/window/Placement.h"

namespace {

int32_t IndexOfKey(const TArray<Placement*>& points, int32_t key) {
  for (int32_t i = points.Count() - 1; i >= 0; --i)
    if (points[i]->key == key) return i;
  return -1;
}

// Gives back the reference AddDockPoint took, after clearing the links, since Release may end the
// record. The partner's own pointer is not touched here, so callers deal with it first.
void Forget(TArray<Placement*>& points, int32_t index) {
  Placement* p = points[index];
  points.RemoveAt(index);
  p->owner = nullptr;
  p->partner = nullptr;
  p->Release();
}

}  // namespace

// A record that has an owner is refused, so it sits in one element's slots at a time.
bool Element::AddDockPoint(IPlacement* record, bool master) {
  Placement* point = Placement::From(record);
  if (!point) return false;
  LockGuard guard(ToolkitContext::Instance().ToolkitLock());
  if (point->name.IsEmpty() || point->owner) return false;
  TArray<Placement*>& points = master ? m_docks.masters : m_docks.slaves;
  // Appending comes first: when it fails, the record has gained no reference, key or owner.
  if (!points.Append(point)) return false;
  point->AddRef();
  point->key = ToolkitContext::Instance().NewDockKey();
  point->kind = master ? kPlacementMaster : kPlacementSlave;
  point->owner = this;
  return true;
}

// Undocking gathers its changes under the toolkit lock, and they are delivered once it is let go.
bool Element::RemoveDockPoint(int32_t key) {
  DockChanges changes;
  bool found = true;
  {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    int32_t slave = IndexOfKey(m_docks.slaves, key);
    int32_t master = slave < 0 ? IndexOfKey(m_docks.masters, key) : -1;
    if (slave >= 0) {
      // Undocking comes before Forget, while the index still names this record. With dockedIndex
      // 2, removing slave 0 skips this call and the index becomes 1 below.
      if (slave == m_docks.dockedIndex) docking::SetDockedPoint(*this, -1, nullptr, &changes);
      Forget(m_docks.slaves, slave);
      // The docked index follows the points that moved down.
      if (slave < m_docks.dockedIndex) --m_docks.dockedIndex;
    } else if (master >= 0) {
      docking::UnlinkMaster(*m_docks.masters[master], &changes);
      changes.DropFor(this);
      Forget(m_docks.masters, master);
    } else {
      found = false;
    }
  }
  docking::DeliverChanges(&changes);
  return found;
}

// Adds to what the array already holds and returns its whole count: 2 entries before and 3 points
// give 5. The caller owns a reference to each added point.
int32_t Element::GetDockPoints(TArray<IPlacement*>* array, bool master) {
  if (!array) return 0;
  LockGuard guard(ToolkitContext::Instance().ToolkitLock());
  for (Placement* p : master ? m_docks.masters : m_docks.slaves) {
    if (!array->Append(p)) break;
    p->AddRef();
  }
  return array->Count();
}

// True means the key exists, docked or not; a null array makes this a plain test.
bool Element::GetDockedElements(int32_t key, TArray<IElement*>* array) {
  LockGuard guard(ToolkitContext::Instance().ToolkitLock());
  int32_t index = IndexOfKey(m_docks.slaves, key);
  Placement* point = index >= 0 ? m_docks.slaves[index] : nullptr;
  if (!point) {
    index = IndexOfKey(m_docks.masters, key);
    point = index >= 0 ? m_docks.masters[index] : nullptr;
  }
  if (!point) return false;
  if (array && point->partner && point->partner->owner) {
    IElement* other = point->partner->owner->Outer();
    if (array->Append(other)) other->AddRef();
  }
  return true;
}

// As the element goes: its points leave their partners without notifications (the element's
// detach told everyone), and records still held elsewhere lose their owner.
void Element::ReleaseDockPoints() {
  LockGuard guard(ToolkitContext::Instance().ToolkitLock());
  for (TArray<Placement*>* points : {&m_docks.slaves, &m_docks.masters}) {
    for (Placement* p : *points) {
      Placement* partner = p->partner;
      if (!partner) continue;
      // Forget clears only this element's records; without this the partner would keep pointing at
      // a released one.
      partner->partner = nullptr;
      if (Element* other = partner->owner) {
        ElementDocks& d = other->Docks();
        if (d.dockedIndex >= 0 && d.dockedIndex < d.slaves.Count() && d.slaves[d.dockedIndex] == partner)
          d.dockedIndex = -1;
        docking::UpdateDocked(*other);
      }
    }
    while (points->Count() > 0) Forget(*points, points->Count() - 1);
  }
  m_docks.dockedIndex = -1;
}
