/*
 * Reads the monitors of a screen through RandR and falls back to the whole screen as one monitor.
 * ScreenMonitor supplies the pixel layout that each entry starts from, and ReadMonitors fills in
 * place and name and settles on one primary. ListMonitors does this on a short-lived connection
 * and moves the primary to the front.
 */
#include "platform/x11/Monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

#include "platform/x11/Connection.h"
#include "platform/x11/MonitorList.h"

namespace platform::x11 {

namespace {

// Counts the set bits of a channel mask: 0xF800 gives 5, 0x07E0 gives 6.
int BitsOf(unsigned long mask) {
  int n = 0;
  for (; mask; mask >>= 1) n += static_cast<int>(mask & 1);
  return n;
}

// Atom 0 gives an empty name without asking the server, which would answer it with an error.
std::string AtomName(::Display* dpy, Atom atom) {
  std::string name;
  if (char* text = atom ? XGetAtomName(dpy, atom) : nullptr) {
    name = text;
    XFree(text);
  }
  return name;
}

}  // namespace

MonitorInfo ScreenMonitor(::Display* dpy, int screen) {
  Visual* visual = DefaultVisual(dpy, screen);
  const int depth = DefaultDepth(dpy, screen);
  const int stored = BitsPerPixelOf(dpy, depth);
  // The stored size can exceed the depth, as with depth 24 kept in 32 bits; the depth stands in
  // when the stored size is 0.
  const uint8_t bpp = static_cast<uint8_t>(stored ? stored : depth);
  return MonitorInfo{{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)},
                     bpp,
                     static_cast<uint8_t>(BitsOf(visual->red_mask)),
                     static_cast<uint8_t>(BitsOf(visual->green_mask)),
                     static_cast<uint8_t>(BitsOf(visual->blue_mask)),
                     0};
}

std::vector<NamedMonitor> ReadMonitors(::Display* dpy, int screen, bool randr) {
  const MonitorInfo base = ScreenMonitor(dpy, screen);
  std::vector<NamedMonitor> out;
  int count = 0;
  // True asks for active monitors only.
  XRRMonitorInfo* m = randr ? XRRGetMonitors(dpy, RootWindow(dpy, screen), True, &count) : nullptr;
  for (int i = 0; m && i < count; ++i) {
    NamedMonitor monitor{base, AtomName(dpy, m[i].name), m[i].primary != 0};
    // Right and bottom are exclusive: x 1920 with width 1280 ends at 3200.
    monitor.info.rect = ScreenRect{m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height};
    monitor.info.handle = static_cast<uintptr_t>(m[i].name);
    out.push_back(monitor);
  }
  if (m) XRRFreeMonitors(m);
  if (out.empty()) out.push_back(NamedMonitor{base, "screen", true});
  // Exactly one primary: the flagged one, else the first the server listed.
  auto primary = std::find_if(out.begin(), out.end(), [](const NamedMonitor& n) { return n.primary; });
  if (primary == out.end()) primary = out.begin();
  // Compares addresses, so the loop must run over references; it also clears any further flags the
  // server set.
  for (NamedMonitor& n : out) n.primary = &n == &*primary;
  return out;
}

// On false, out is left as it was.
bool ListMonitors(const char* server, std::vector<NamedMonitor>* out) {
  ::Display* dpy = OpenConnection(server);
  if (!dpy) return false;
  int event = 0, error = 0;
  *out = ReadMonitors(dpy, DefaultScreen(dpy), XRRQueryExtension(dpy, &event, &error) != 0);
  XCloseDisplay(dpy);
  auto primary = std::find_if(out->begin(), out->end(), [](const NamedMonitor& n) { return n.primary; });
  // The others keep their order: A, B, C with C primary becomes C, A, B. ReadMonitors always
  // leaves one primary, so the search cannot come back empty.
  std::rotate(out->begin(), primary, primary + 1);
  return true;
}

}  // namespace platform::x11
