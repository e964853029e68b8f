/*
 * Stores a dock point's settings and passes position queries to the docking code, both under the
 * toolkit lock, so a query never meets half-written settings.
 */
#include "toolkit/window/Placement.h"

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/NumberCasts.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/window/Docking.h"

Placement* Placement::From(IPlacement* face) {
  void* record = nullptr;
  if (!face || face->QueryInterface(IID_PlacementRecord, &record, false, nullptr) != kOk) return nullptr;
  // The cast is valid because kFaces answers this id with a Placement*, not an IPlacement*.
  return static_cast<Placement*>(record);
}

bool Placement::Set(const unsigned short* text, double ox, double oy, double ax, double ay, bool master) {
  TString<unsigned short> copy;
  // Copied before any field changes, so a failed copy leaves the old settings whole; null text
  // gives an empty name.
  if (text && !copy.Assign(text)) return false;
  LockGuard guard(ToolkitContext::Instance().ToolkitLock());
  name = copy;
  offsetX = TruncateToInt32(ox);
  offsetY = TruncateToInt32(oy);
  alignX = ax;
  alignY = ay;
  kind = master ? kPlacementMaster : kPlacementSlave;
  // A position resolved earlier came from the old offsets and alignment.
  resolvedOnce = false;
  return true;
}

bool Placement::GetOffset(TPoint* out, IPlacement* other, bool reuse) {
  if (!out) return false;
  LockGuard guard(ToolkitContext::Instance().ToolkitLock());
  // A null or foreign other reaches the docking code as null.
  return docking::Offset(*this, Placement::From(other), reuse, out);
}
