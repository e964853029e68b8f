// Docking: how dock points (Placement) resolve to screen positions, find the nearest partner, dock,
// undock and form dock groups, and the monitor corner points. The element's slots (AddDockPoint,
// RemoveDockPoint, GetDockPoints, GetDockedElements, the detach cleanup) and the window's drag
// handling call these.
//
// A point resolves within a rectangle to left + width x alignment x (truncated toward zero) + offset
// x, and likewise for y; the result is cached with the rectangle it came from. On its owner the
// rectangle is the owner's position (within its parent, or 0, 0 for a root) through the owner's
// window's ClientToScreen and its size; a point without owner keeps its cached rectangle (the
// monitor corner points are resolved once within their monitor).
//
// A candidate master C may take a slave S unless C is docked to another point, S has no owner, or
// both owners are in the same non-zero dock group (an owner-less C is always accepted). Docking S to
// C puts S's owner (and, through its master points, every element docked to it) into C's owner's
// group; undocking gives it a group of its own. An element counts as docked while it has a docked
// slave point or a master point with a partner; its window keeps the list.
//
// Change records (DockChange, the codes are DockChangeCode): undocking a slave from P makes
// {name, kDockSlaveUndocked, slave's owner} and {name, kDockMasterUndocked, P's owner}; docking it to
// C makes {name, kDockMasterDocked, C's owner} and {name, kDockSlaveDocked, slave's owner}. Each is
// delivered as notification 32 to its element, after the toolkit lock is left.
//
// Threading: every operation here runs with the toolkit lock held (ToolkitContext::ToolkitLock),
// except DeliverChanges and NotifyDocked, which run without it.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/foundation/TArray.h"
#include "toolkit/IRegion.h"
#include "toolkit/element/Events.h"

class Element;
class Placement;

// An element's dock points.
struct ElementDocks {
  TArray<Placement*> masters;  // counted, oldest first
  TArray<Placement*> slaves;   // counted, oldest first
  int32_t dockedIndex = -1;    // the docked slave point, -1 when none
  uint32_t group = 0;          // the dock group, 0 when none
};

// Change records; each holds one reference on its element.
class DockChanges {
 public:
  DockChanges() = default;
  ~DockChanges();
  DockChanges(const DockChanges&) = delete;
  DockChanges& operator=(const DockChanges&) = delete;

  void Add(const TString<unsigned short>& name, int32_t code, Element* element);
  // Drops the records addressed to element.
  void DropFor(Element* element);
  const std::vector<DockChange>& Records() const { return m_records; }
  // Moves the records of points that left a dock (kDockSlaveUndocked, kDockMasterUndocked) to the
  // end of into, in their order.
  void MoveUndockingTo(DockChanges* into);
  void Clear();

 private:
  std::vector<DockChange> m_records;
};

namespace docking {

// Radius of the window's drag handling's search (the threshold of FindNearestDock).
constexpr uint32_t kDragSearchRange = 7;

TPoint ResolveInRect(Placement& point, const TRect& rect);
// recompute: resolve even when the owner's rectangle did not change.
TPoint ResolveForOwner(Placement& point, bool recompute);
// IPlacement::GetOffset's vector; false (out untouched) when it has nothing to measure against.
bool Offset(Placement& point, Placement* other, bool reuse, TPoint* out);
bool MayDock(const Placement& candidate, const Placement& slave);
// The index of the element's slave point nearest to a candidate of the same name (the larger axis
// below 2 x threshold), with that candidate counted in *found; -1 and null when none is.
int32_t FindNearestDock(Element& element, const TArray<Placement*>& candidates, uint32_t threshold, Placement** found);
// Docks the element's slave point at slaveIndex to candidate; undocks with -1 or no candidate.
void SetDockedPoint(Element& element, int32_t slaveIndex, Placement* candidate, DockChanges* changes);
// Undocks every point of the element: its docked slave point, and every slave docked to one of its
// master points.
void UndockAll(Element& element, DockChanges* changes);
// Unlinks a master point: the slave docked to it is undocked.
void UnlinkMaster(Placement& master, DockChanges* changes);
// The element's window learns whether the element counts as docked.
void UpdateDocked(Element& element);
// Tells each record's element (notification 32) and empties changes.
void DeliverChanges(DockChanges* changes);
// When the point is docked, its partner's owner is placed again (event 1600, value 100).
void NotifyDocked(Placement& point);
// Four master points for a monitor: "MonitorUL" (alignment 0, 0), "MonitorUR" (1, 0), "MonitorLL"
// (0, 1), "MonitorLR" (1, 1), offset 0, resolved within the monitor's rectangle and tagged with its
// handle; appended to out, each with one reference. False when memory ran out.
bool MakeMonitorCorners(const TRect& monitor, uintptr_t handle, TArray<Placement*>* out);

}  // namespace docking
