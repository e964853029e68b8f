#pragma once
// The state behind a Display, shared by this layer's files (Display.cpp, NativeWindow.cpp).

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/x11/Display.h"

namespace platform::x11 {

class NativeWindow;

struct Display::State {
  ::Display* dpy = nullptr;
  std::string name;
  int screen = 0;
  Window root = 0;
  Window hidden = 0;
  Atom clipboard = 0, utf8 = 0, text = 0, targets = 0, incr = 0, transfer = 0, stamp = 0;
  bool owner = false;
  std::string ownText;  // UTF-8, what this side serves while it owns the selection

  // Windows
  Atom wmProtocols = 0, wmDelete = 0, wmState = 0, netWmName = 0, netWmState = 0, netWmStateAbove = 0,
       netSupportingCheck = 0, motifHints = 0;
  struct XdndAtoms {
    Atom aware, enter, position, status, leave, drop, finished, selection, actionCopy, typeList, uriList;
  } xdnd{};
  XVisualInfo argb{};  // the 32-bit visual with alpha; visual null when there is none
  Colormap argbColormap = 0;
  XIM im = nullptr;  // the input method; null when none could be opened
  std::unordered_map<Window, NativeWindow*> windows;
  Cursor cursors[10] = {};  // by PointerShape, made on first use
  int cursorCount = 0;      // the display count; hidden below 0

  // Monitors, read by any thread.
  int randrEvent = -1;  // the first event of the RandR extension, -1 without it
  mutable std::mutex monitorLock;
  std::vector<MonitorInfo> monitors;
};

// Whether a window manager runs (it names its check window on the root); asked when it matters.
bool WindowManagerRuns(Display::State& s);
// The modifier word of an X state mask.
uint32_t ModifierWord(unsigned int state);

}  // namespace platform::x11
