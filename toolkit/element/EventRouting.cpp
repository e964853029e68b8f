/*
 * Turns an event code into the work it stands for, using two constant tables searched from the
 * top, and works out how an event alters an element's requested flags or its held geometry
 * changes. The functions keep no state: each answer depends on the arguments and the tables alone.
 * Codes 1 to 63 are change masks and have no row in either table, so a caller has to tell them
 * apart before it relies on a route.
 */
#include "toolkit/element/EventRouting.h"

namespace {

// Each row fills either the request bits or the operation and leaves the other 0. Docking queues
// two bits, so the element is also placed again.
const EventRoute kRoutes[] = {
    {kEventAttach, kRequestAttach, 0},
    {kEventDetach, kRequestDetach, 0},
    {kEventShow, kRequestShow, 0},
    {kEventEnable, kRequestEnable, 0},
    {kEventInvalidate, kRequestInvalidate, 0},
    {kEventCapturePointer, 0, kCapturePointer},
    {kEventTakeFocus, 0, kCaptureFocus},
    {kEventReleasePointer, 0, kCaptureEndPointer},
    {kEventRedrawStep, kRequestRedrawStep, 0},
    {kEventTimer, kRequestTimer, 0},
    {kEventStartDrag, 0, kCaptureDrag},
    {kEventStartPan, 0, kCapturePan},
    {kEventStartResize, 0, kCaptureResize},
    {kEventExtentMode, kRequestExtentMode, 0},
    {kEventIndependentLayout, kRequestIndependentLayout, 0},
    {kEventScrollCoupling, kRequestScrollCoupling, 0},
    {kEventZOrder, kRequestZOrder, 0},
    {kEventSetRegion, kRequestSetRegion, 0},
    {kEventMinimize, kRequestMinimize, 0},
    {kEventTopmost, kRequestTopmost, 0},
    {kEventClipParent, kRequestClipParent, 0},
    {kEventDock, kRequestDock | kRequestReplace, 0},
    {kEventReplace, kRequestReplace, 0},
    {kEventAnimateProperty, kRequestAnimateProperty, 0},
    {kEventPushModal, 0, kCapturePushModal},
    {kEventPopModal, 0, kCapturePopModal},
};

struct CancelRow {
  int32_t code;
  uint32_t bits;
};

// The bits here must match those kRoutes queues for the same code. A code without a row, such as
// attach, detach or enable, yields 0.
const CancelRow kCancels[] = {
    {kEventShow, kRequestShow},
    {kEventInvalidate, kRequestInvalidate},
    {kEventRedrawStep, kRequestRedrawStep},
    {kEventTimer, kRequestTimer},
    {kEventExtentMode, kRequestExtentMode},
    {kEventIndependentLayout, kRequestIndependentLayout},
    {kEventScrollCoupling, kRequestScrollCoupling},
    {kEventZOrder, kRequestZOrder},
    {kEventSetRegion, kRequestSetRegion},
    {kEventClipParent, kRequestClipParent},
    {kEventAnimateProperty, kRequestAnimateProperty},
};

uint32_t Follow(uint32_t requested, uint32_t bits, bool on) { return on ? requested | bits : requested & ~bits; }

}  // namespace

const EventRoute* RouteOf(int32_t code) {
  for (const EventRoute& route : kRoutes)
    if (route.code == code) return &route;
  return nullptr;
}

uint32_t CancelBitsOf(int32_t code) {
  // The geometry request bits are the change mask's own, so mask 0x03 is returned as 0x03.
  if (IsChangeMask(code)) return static_cast<uint32_t>(code);
  for (const CancelRow& row : kCancels)
    if (row.code == code) return row.bits;
  return 0;
}

uint32_t RequestedFlagsAfter(int32_t code, uintptr_t data, uint32_t requested) {
  switch (code) {
    case kEventShow:
      return Follow(requested, kFlagShownRequested, data != 0);
    case kEventEnable:
      // A non-zero word disables.
      return Follow(requested, kFlagDisabledRequested, data != 0);
    case kEventExtentMode:
      // Both bits follow the word: 0x30 sets both, 0x10 alone sets it and clears 0x20.
      return (requested & ~kFlagExtentModes) | (static_cast<uint32_t>(data) & kFlagExtentModes);
    case kEventIndependentLayout:
      // Only bit 0x40 of the word counts: data 1 clears the flag, whereas it would set the one for
      // a show event.
      return Follow(requested, kFlagIndependentLayout, (data & kFlagIndependentLayout) != 0);
    case kEventScrollCoupling: {
      uint32_t exempt = kFlagScrollExemptX | kFlagScrollExemptY;
      // Both bits are replaced together, so data 0x100 sets the horizontal exemption and clears
      // the vertical one.
      return (requested & ~exempt) | (static_cast<uint32_t>(data) & exempt);
    }
    default:
      return requested;
  }
}

uint32_t SupersededComponents(uint32_t mask, const ElementChange& change, int32_t duration) {
  // With a duration of 0 the from-current flag makes no difference, and the relative flags below
  // decide.
  if ((change.flags & kChangeFromCurrent) && duration != 0) return 0;
  struct Relative {
    uint32_t flag;
    uint32_t component;
  };
  static const Relative kRelative[] = {
      {kChangeScrollRelative, kChangeScroll}, {kChangePositionRelative, kChangePosition},
      {kChangeSizeRelative, kChangeSize},     {kChangeContentRelative, kChangeContentSize},
      {kChangeEdgesRelative, kChangeEdges},   {kChangeAnchorsRelative, kChangeAnchors},
  };
  // Mask 0x03 with only the position relative becomes 0x02: held size changes are stopped, held
  // position changes stay.
  for (const Relative& r : kRelative)
    if (change.flags & r.flag) mask &= ~r.component;
  return mask;
}
