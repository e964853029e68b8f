// ClickSynthesis: how an element turns presses and releases of the left button into double clicks,
// and which cursor a resize edge asks for. The state machine is the element's click state; the
// element reads its settings from its properties ("maxclickms", "maxclickdistance",
// "maxdoubleclickms", each only when stored as an integer, searching upward).
//
// States: 0 idle, 1 first press held, 2 first click completed (released), 3 second press held.
//   press:   0 -> 1 (time and point of this press);
//            2 -> 1 (as from 0) when more than maxdoubleclickms passed since the first release,
//                 else 3 (time of this press, the first press's point kept) when this press lies
//                 within maxclickdistance of it, else 1 (as from 0);
//            1 and 3 stay.
//   release: 1 -> 0 when the press was held longer than maxclickms, else 2 (time of this release);
//            3 -> 0, a double click when the second press was held at most maxclickms and this
//                 release lies within maxclickdistance of the first press;
//            0 and 2 stay.
// The state never expires on its own: a first click waits in state 2 for the next press. Times are
// milliseconds of the wrapping clock, compared by unsigned difference; distances are Euclidean.
//
// Threading: one element's click state is driven by its window's input dispatcher alone.
#pragma once

#include <cstdint>

#include "toolkit/IRegion.h"

struct ClickSettings {
  int32_t maxClickMs = 400;
  int32_t maxClickDistance = 4;
  int32_t maxDoubleClickMs = 500;  // the desktop's double-click time
};

enum ClickPhase : int32_t {
  kClickIdle = 0,
  kClickFirstHeld = 1,
  kClickFirstDone = 2,
  kClickSecondHeld = 3,
};

class ClickState {
 public:
  void Press(uint32_t now, const TPoint& at, const ClickSettings& settings);
  // True when this release completes a double click.
  bool Release(uint32_t now, const TPoint& at, const ClickSettings& settings);
  ClickPhase Phase() const { return m_phase; }

 private:
  void FirstPress(uint32_t now, const TPoint& at);

  ClickPhase m_phase = kClickIdle;
  uint32_t m_time = 0;
  TPoint m_point{0, 0};
};

// The cursor a hit code's resize edge asks for (kCursorNone for anything but a resize code).
int32_t CursorForHitCode(uint32_t hitCode);
