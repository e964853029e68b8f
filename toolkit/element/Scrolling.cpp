/*
 * Packs a scroll request into an ElementChange and hands it to the element's HandleEvent, the two
 * entry points differing only in the flags they pass.
 */
#include "toolkit/element/Scrolling.h"

#include "toolkit/IElement.h"

namespace {

bool Scroll(IElement* element, int32_t x, int32_t y, uint32_t changeFlags, IElement* source) {
  if (!element) return false;
  ElementChange change{};
  // Start equals target, which leaves no path between them to step through.
  change.start.scrollX = change.target.scrollX = x;
  change.start.scrollY = change.target.scrollY = y;
  change.flags = changeFlags;
  return element->HandleEvent(kChangeScroll, 0, 0, &change, source, kCancelSameSource, 0);
}

}  // namespace

bool ScrollContentBy(IElement* element, int32_t dx, int32_t dy, IElement* source) {
  return Scroll(element, dx, dy, kChangeScrollRelative, source);
}

bool ScrollContentTo(IElement* element, int32_t x, int32_t y, IElement* source) {
  return Scroll(element, x, y, 0, source);
}
