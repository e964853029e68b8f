// PassPainter: what a window's thread hands the painting of its elements to: the invalidation that
// runs while a pass applies its requests, the window's outline, and the paint pass itself (the
// window's paint part). The window calls it at fixed points of a pass (WindowPass.cpp):
//   - before a detach: Expose(element), the element's area is repainted by what lies below it;
//   - for the changes of a pass: InvalidateOldArea for each element marked changing (before the
//     final steps), InvalidateNewArea for the same elements after them;
//   - newly attached elements: InvalidateAttached;
//   - the apply list: Invalidate (event 320: the region in element coordinates, null for all of the
//     element) and InvalidateStep (event 576: the area of the drawing's new step);
//   - when extent elements joined, left or changed: RecomputeOutline;
//   - when anything was invalidated: Paint, under the paint lock.
// Each invalidation answers how many elements became dirty, counting an area that only the window's
// background must clear as one (the pass paints when the sum is not 0).
// Without a painter nothing is invalidated or painted, and a full repaint puts the surface on the
// screen as it is.
//
// Threading: the window's thread, inside a pass: invalidation and the outline with the input lock
// held, Paint with the paint lock held.
#pragma once

#include <cstdint>

#include "toolkit/element/Events.h"

class Element;

class PassPainter {
 public:
  virtual int32_t Expose(Element* element) = 0;
  virtual int32_t InvalidateOldArea(Element* element) = 0;
  virtual int32_t InvalidateNewArea(Element* element) = 0;
  virtual int32_t InvalidateAttached(Element* element) = 0;
  virtual int32_t Invalidate(Element* element, IRegion* region, int32_t dx, int32_t dy) = 0;
  virtual int32_t InvalidateStep(Element* element, const StepRecord& step) = 0;
  // Answers whether the outline changed so that all of the window must be painted again.
  virtual bool RecomputeOutline() = 0;
  // Paints the dirty elements (all of them when full), adding the area put on the surface to
  // update (surface coordinates; left empty when the whole window is to be updated); answers
  // whether anything was drawn.
  virtual bool Paint(uint32_t now, bool full, IRegion* update) = 0;

 protected:
  ~PassPainter() = default;
};
