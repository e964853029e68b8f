#pragma once
// The monitors of an open connection (Monitors.h), for this layer's files: the toolkit's Display
// and the full-screen window read them on their own connections.

#include <X11/Xlib.h>

#include <vector>

#include "platform/x11/Monitors.h"

namespace platform::x11 {

// The screen's pixel layout as a monitor reports it (bits per stored pixel, the channels' bits).
MonitorInfo ScreenMonitor(::Display* dpy, int screen);
// Every monitor RandR reports (randr: the extension is there) in the server's order, one of them
// flagged primary; the whole screen as the one monitor "screen" when RandR reports none.
std::vector<NamedMonitor> ReadMonitors(::Display* dpy, int screen, bool randr);

}  // namespace platform::x11
