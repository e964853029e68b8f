// EventRouting: what each event code of IElement::HandleEvent asks of the window (the request bits it
// queues, or the input operation it runs at once), which codes CancelEvent can stop, and how the
// codes that carry a flag word change the element's requested flags.
#pragma once

#include <cstdint>

#include "toolkit/element/Events.h"

struct EventRoute {
  int32_t code;
  uint32_t request;   // the request bits queued, 0 for an input operation
  int32_t operation;  // the CaptureOperation run instead, 0 for a request
};

// The route of an event code; null for a change mask or an unknown code.
const EventRoute* RouteOf(int32_t code);

// Whether the code is a change mask (1 to 63).
inline bool IsChangeMask(int32_t code) { return code >= 1 && code <= static_cast<int32_t>(kChangeMaskAll); }

// The request bits CancelEvent stops for a code (a change mask as it is); 0 for a code it cannot.
uint32_t CancelBitsOf(int32_t code);

// The requested flags after an accepted event of the code with its data word (unchanged for a code
// that carries no flag).
uint32_t RequestedFlagsAfter(int32_t code, uintptr_t data, uint32_t requested);

// The components of a change mask that a change stops in the element's held changes: all of them,
// less those the change makes relative (they add to what the held ones do); none when the change
// starts from the current geometry over a duration.
uint32_t SupersededComponents(uint32_t mask, const ElementChange& change, int32_t duration);
