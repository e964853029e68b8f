// What the input dispatcher's files share: where an element lies for input (its working geometry,
// window coordinates), whether it shows at a point, its hit test, and the deliveries queued for
// after the locks. Window thread data read here is read under the window's input lock (the window
// thread changes it only under that lock).
#pragma once

#include <cstdint>

#include "toolkit/element/Element.h"
#include "toolkit/input/InputDispatcher.h"

namespace inputgeometry {

// A hit mask that takes every hit code.
constexpr uint32_t kHitAny = 0xFFFF;

inline TPoint Plus(TPoint a, TPoint b) { return TPoint{a.x + b.x, a.y + b.y}; }
inline TPoint Minus(TPoint a, TPoint b) { return TPoint{a.x - b.x, a.y - b.y}; }

inline TPoint PositionOf(Element* e) {
  const ElementGeometry& g = e->WorkingGeometry();
  return TPoint{g.x, g.y};
}

inline TPoint ScrollOf(Element* e) {
  const ElementGeometry& g = e->WorkingGeometry();
  return TPoint{g.scrollX, g.scrollY};
}

// The window point in the element's coordinates (a root's are the window's).
inline TPoint LocalOf(Element* e, TPoint windowPoint) {
  return e->Parent() ? Minus(windowPoint, PositionOf(e)) : windowPoint;
}

inline bool InSubtree(Element* e, Element* top) {
  for (; e; e = e->Parent())
    if (e == top) return true;
  return false;
}

// The element's shape: the clip region of a root and of an element in an extent mode (which keep
// their region there), else its own region; element coordinates.
inline IRegion* ShapeOf(Element* e) {
  const bool clipKept = !e->Parent() || (e->WindowFlags() & kFlagExtentModes);
  return e->RegionOf(clipKept ? kRegionClip : kRegionOwn);
}

// Whether the element shows at the window point: within its shape and within what each of its clip
// sources (the clip parent, else the parent) shows, up to an element whose clip region is kept (a
// root, an element in an extent mode): that region is set as it is, not cut by its sources, so a
// pop-up menu shows (and is hit) beyond the element that opened it, as it is painted.
inline bool Shows(Element* e, TPoint windowPoint) {
  for (Element* x = e; x; x = x->ClipParent() ? x->ClipParent() : x->Parent()) {
    const TPoint local = LocalOf(x, windowPoint);
    IRegion* shape = ShapeOf(x);
    if (!shape || !shape->ContainsPoint(&local)) return false;
    if (x->WindowFlags() & kFlagExtentModes) break;
  }
  return true;
}

// The element's hit test at a local point (the scroll offset added).
inline uint32_t HitAt(Element* e, TPoint local) {
  const TPoint at = Plus(local, ScrollOf(e));
  return e->Outer()->HitTest(&at);
}

}  // namespace inputgeometry

// Deliveries for after the locks: a pointer event (point may be null) and a notification.
void SendPointer(InputDispatcher::Outbox* out, Element* e, int32_t code, const TPoint* point, uint32_t word,
                 intptr_t value);
void SendNotify(InputDispatcher::Outbox* out, Element* e, int32_t code, intptr_t value);
