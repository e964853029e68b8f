// WindowPainter: a window's painting: the regions that decide what of each element is seen and what
// must be painted again, the invalidation that runs while the window's thread applies a pass's
// requests, the window's outline, and the paint pass that composes the elements into the window's
// surface (PassPainter.h says when the window calls which operation).
//
// Regions, per element, in the element's own coordinates (its top-left is (0, 0)):
//   own region    the element's shape;
//   clip region   the own region within the clip region of its clip source (its clip parent when it
//                 has one, else its parent); an element in an extent mode is given its clip region,
//                 which is never computed;
//   visible part  the clip region less the clip regions of the visible, drawing, opaque elements
//                 above it in the element list;
//   dirty region  what the next paint pass paints of it (a part of its visible part).
// Per window, in window coordinates: the background's dirty region (what no element covers any
// more, cleared to transparent by the next paint), and the outline (the union of the clip regions
// of the extent elements). The origin (the window's) turns window coordinates into surface ones.
//
// Propagation: what an element paints again shows through the transparent elements above it (they
// are painted again there too); what a transparent element paints again lets the elements below it
// show through (painted again down to the first opaque one, the rest is the background's); an
// opaque element takes from the dirty regions below it what it covers, so a covered element is not
// drawn at all.
//
// The surface only grows: it is made anew when the outline needs more than it has, when the outline
// changed, or when it was last made more than 25 s ago while its size differs from the outline's
// extent; each time the pass paints everything.
//
// Threading: the window's thread: invalidation and the outline under the window's input lock, Paint
// under its paint lock. The regions are the window thread's own.
#pragma once

#include <cstdint>

#include "toolkit/regions/Region.h"
#include "toolkit/window/PassPainter.h"

class Element;
class ElementTree;
class Window;

// How the painted part of one element joins the screen update: as it is, or as its bounding box.
// Exact for a window that keeps per-pixel alpha or dithers (each pixel put on the screen costs), and
// for a region of few spans, or one whose bounding box is more than twice its area; a fragmented,
// compact region goes as its box (one rectangle to put instead of many). Adds to update.
void AddToUpdate(IRegion* update, Region& painted, bool exactOnly);

class WindowPainter final : public PassPainter {
 public:
  explicit WindowPainter(Window& window);
  WindowPainter(const WindowPainter&) = delete;
  WindowPainter& operator=(const WindowPainter&) = delete;
  ~WindowPainter() = default;

  // PassPainter
  int32_t Expose(Element* element) override;
  int32_t InvalidateOldArea(Element* element) override;
  int32_t InvalidateNewArea(Element* element) override;
  int32_t InvalidateAttached(Element* element) override;
  int32_t Invalidate(Element* element, IRegion* region, int32_t dx, int32_t dy) override;
  int32_t InvalidateStep(Element* element, const StepRecord& step) override;
  bool RecomputeOutline() override;
  bool Paint(uint32_t now, bool full, IRegion* update) override;

 private:
  ElementTree& Tree();
  void ComputeClip(Element* e);
  void ComputeVisiblePart(Element* e, bool ignoreChanging, bool ignoreSubtree);
  void MakeVisiblePartValid(Element* e);
  void VisiblePartsStale();
  // Invalidate's steps: the element's dirty region, the transparent ones above (what scratch 1
  // holds, window coordinates), the ones below a transparent element, and the dirty regions below
  // an opaque one.
  int32_t InvalidateElement(Element* e, IRegion* region, int32_t dx, int32_t dy, bool propagate);
  int32_t ExposeSubtree(Element* e);
  int32_t DirtyAbove(Element* e, Element* skipSubtree);
  int32_t DirtyBelow(Element* e, Element* skipSubtree, bool replace);
  int32_t UncoverBelow(Element* e);
  // Adds what of scratch 1 meets the element's clip to its dirty region (replacing it when the
  // element was not dirty and replace is set); answers 1 when it became dirty.
  int32_t AddDirty(Element* e, bool replace);
  // The rest of scratch 1 is the background's; answers 1 when that left something to clear.
  int32_t ToBackground();
  // Paint's steps.
  // The surface at the size the outline needs; renewed: it was made anew (the pass paints all).
  bool PrepareSurface(uint32_t now, bool* renewed);
  // Clears the background's dirty part (within the outline) to transparent; answers whether it
  // cleared something, which it adds to update (surface coordinates).
  bool ClearBackground(IRegion* update);
  bool PaintElement(Element* e, uint32_t now, bool full, bool exactUpdate, IRegion* update);

  Window& m_window;
  Region m_background{RegionLocking::None};
  Region m_outline{RegionLocking::None};
  Region m_scratch1{RegionLocking::None};
  Region m_scratch2{RegionLocking::None};
  Region m_painted{RegionLocking::None};
  uint32_t m_recreatedAt = 0;
};
