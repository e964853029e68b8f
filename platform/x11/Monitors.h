#pragma once
// Monitors: the screen's monitors as a program names them to its user: each one's rectangle, the
// name the server gives its output ("DP-1", "HDMI-A-0"; "screen" where one monitor stands for the
// whole screen) and which one is the primary. RandR's monitor list where the server has the
// extension (its primary flag; the first monitor when none is flagged), else the whole screen.
//
// Threading: ListMonitors opens a connection of its own for the call, so any thread may ask.

#include <string>
#include <vector>

#include "platform/x11/Screen.h"

namespace platform::x11 {

struct NamedMonitor {
  MonitorInfo info;  // handle: the output's name atom, 0 for the whole screen
  std::string name;
  bool primary = false;
};

// The monitors of the named server (null: $DISPLAY), the primary first; false when no server answers.
bool ListMonitors(const char* server, std::vector<NamedMonitor>* out);

}  // namespace platform::x11
