// The scrolling of a text that does not fit its room (the markup's text display, the status bar):
// how long its scroll length is, which timed event follows which,
// how long each lasts, and where the text stands while one runs.
//
// A text longer than its room scrolls along its direction, as an endless band (wrap: the text
// moves by its extent, a copy one extent behind it, then the cycle starts again) or back and forth
// (pingpong: forward by the overflow, then backward). Each sweep or cycle is one timed event of the
// display; its end starts the next after the pause.
//
//   extent   = the text's length along the direction, plus the whitespace gap when it must scroll
//   overflow = extent - room
//   wrap:     kind 3 lasting |speed| x extent, again and again
//   pingpong: kind 1 (forward) then 2 (backward), each lasting |speed| x overflow; reverse starts
//             with kind 2
//   offset at t ms of an event lasting T: kind 1 t / speed; kind 2 (T - t) / speed;
//             kind 3 (t / speed) mod extent
//
// Threading: pure functions.
#pragma once

#include <cstdint>

namespace text_scroll {

// The bytes of the scroll mode word.
inline constexpr uint32_t kDirectionMask = 0xFF;  // 0 none, 1 horizontal, 2 vertical
inline constexpr uint32_t kHorizontal = 1;
inline constexpr uint32_t kVertical = 2;
inline constexpr uint32_t kPingPong = 0x100;
inline constexpr uint32_t kReverse = 0x10000;

// The kinds of the display's timed events (the event's value).
enum Kind : int32_t { kNone = 0, kForward = 1, kBackward = 2, kBand = 3, kRedraw = 4 };

struct Measure {
  int32_t extent;
  bool mustScroll;
};
// The scroll length of a text of that length in that room.
Measure Extent(uint32_t mode, int32_t textLength, int32_t room, int32_t whitespace);

struct Step {
  int32_t kind;  // kNone: nothing to run
  int32_t duration;
};
// The event that starts scrolling (request 0) or follows the end of an event of kind request.
Step Next(int32_t request, uint32_t mode, int32_t speed, const Measure& measure, int32_t room);

// Where the text stands while an event of that kind runs.
int32_t Offset(int32_t kind, uint32_t elapsed, int32_t duration, int32_t speed, int32_t extent);

}  // namespace text_scroll
