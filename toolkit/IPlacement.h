// IPlacement: a dock point, a named placement record fixed to a point of its owner element's
// rectangle (a fraction of the owner's width and height plus a pixel offset). Master points are
// points others dock to, slave points those with which their owner docks to others; points dock
// only to points of exactly the same name (case counts). Records are made by the toolkit's factory
// and given to an element with IElement::AddDockPoint; the window list makes four master points per
// monitor ("MonitorUL", "MonitorUR", "MonitorLL", "MonitorLR"), which have no owner.
//
// Threading: any thread. A record's links (its partner, its owner) and resolved positions change
// under the toolkit lock only; Set is meant for a record not yet given to an element.
//
// Ownership: a new record has one reference for its creator; the Release that reaches 0 deletes it.
// An element keeps one reference on each of its points; the partner and owner links are not counted.
//
// Answers: QueryInterface answers 0 and the record for IID_Placement and IID_DockPoint, else -15
// (kErrUnknownType). Slots after the three IQorObject slots:
//   3 Set(name, offset x, offset y, alignment x, alignment y, master)  stores the name (null: none),
//     the offset (truncated toward zero), the alignment and the kind; false when memory ran out
//   4 IsMaster()                      true for a master point
//   5 GetOffset(out, other, reuse)    without other, or with reuse: the vector from this point to
//     its partner, both resolved on their owners (false when undocked); with other: the vector from
//     other, resolved on its owner, to this point resolved from the rectangle it was resolved in
//     last; true when out was written
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "toolkit/IRegion.h"

// {FADBEE61-DCDB-4E34-8E6D-CE69245D04B7}
inline constexpr Guid IID_Placement = {0xFADBEE61, 0xDCDB, 0x4E34, {0x8E, 0x6D, 0xCE, 0x69, 0x24, 0x5D, 0x04, 0xB7}};
// {17A82A7B-F4DE-480E-A461-5F76B925F2C1}: the name under which elements ask a record for its
// dock-point face (the same object).
inline constexpr Guid IID_DockPoint = {0x17A82A7B, 0xF4DE, 0x480E, {0xA4, 0x61, 0x5F, 0x76, 0xB9, 0x25, 0xF2, 0xC1}};

class IPlacement : public IQorObject {
 public:
  virtual bool Set(const unsigned short* name, double offsetX, double offsetY, double alignX, double alignY,
                   bool master) = 0;
  virtual bool IsMaster() = 0;
  virtual bool GetOffset(TPoint* out, IPlacement* other, bool reuse) = 0;

 protected:
  ~IPlacement() = default;
};
