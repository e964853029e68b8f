/*
 * Turns a text's size and its room into timed scroll events, and a moment within one into an
 * offset. Extent's Measure feeds Next, and Next's duration feeds Offset, which needs the same
 * speed to agree.
 */
#include "framework/foundation/TextScroll.h"

#include <cstdlib>

namespace text_scroll {

Measure Extent(uint32_t mode, int32_t textLength, int32_t room, int32_t whitespace) {
  if ((mode & kDirectionMask) == 0 || textLength <= 0) return Measure{0, false};
  const bool must = room < textLength;
  return Measure{must ? textLength + whitespace : textLength, must};
}

Step Next(int32_t request, uint32_t mode, int32_t speed, const Measure& measure, int32_t room) {
  // Zero would make events last 0 ms here and divide by zero in Offset, so both read it as 1.
  if (speed == 0) speed = 1;
  const int32_t pace = std::abs(speed);
  const int32_t overflow = measure.extent - room;
  if (request == 0) {
    if (!measure.mustScroll || (mode & kDirectionMask) == 0) return Step{kNone, 0};
    if (mode & kPingPong) return Step{(mode & kReverse) ? kBackward : kForward, pace * overflow};
    return Step{kBand, pace * measure.extent};
  }
  switch (request) {
    case kForward:
      return Step{kBackward, pace * overflow};
    case kBackward:
      return Step{kForward, pace * overflow};
    case kBand:
      return Step{kBand, pace * measure.extent};
    default:
      return Step{kNone, 0};
  }
}

int32_t Offset(int32_t kind, uint32_t elapsed, int32_t duration, int32_t speed, int32_t extent) {
  if (speed == 0) speed = 1;
  const auto t = static_cast<int32_t>(elapsed);
  switch (kind) {
    case kForward:
      return t / speed;
    case kBackward:
      // Falls from the full overflow to 0: with duration 600 and speed 20, t = 200 gives 20.
      return (duration - t) / speed;
    case kBand:
      return extent ? (t / speed) % extent : 0;
    default:
      return 0;
  }
}

}  // namespace text_scroll
