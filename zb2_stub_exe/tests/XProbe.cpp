#include "zb2_stub_exe/tests/XProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace launchertest {

namespace {

// Windows come and go under the probe (a window listed by XQueryTree may be gone when its name is
// asked): such a request fails quietly instead of ending the test.
int IgnoreError(::Display*, XErrorEvent*) { return 0; }

struct Connection {
  explicit Connection(const std::string& name) : display(XOpenDisplay(name.c_str())) {
    XSetErrorHandler(&IgnoreError);
  }
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
  ::Display* display;
};

}  // namespace

TopWindow FindTopWindow(const std::string& display, const std::string& name) {
  TopWindow found;
  Connection c(display);
  if (!c.display) return found;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(c.display, DefaultRootWindow(c.display), &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count && !found.id; ++i) {
    char* title = nullptr;
    if (XFetchName(c.display, children[i], &title) && title && name == title) {
      // A window that went meanwhile answers nothing here, and is no window of the name.
      XWindowAttributes a;
      if (XGetWindowAttributes(c.display, children[i], &a))
        found = TopWindow{children[i], a.map_state == IsViewable, a.x, a.y, a.width, a.height};
    }
    if (title) XFree(title);
  }
  if (children) XFree(children);
  return found;
}

bool ClickAt(const std::string& display, int x, int y) {
  Connection c(display);
  if (!c.display) return false;
  XTestFakeMotionEvent(c.display, DefaultScreen(c.display), x, y, 0);
  XTestFakeButtonEvent(c.display, 1, True, 0);
  XTestFakeButtonEvent(c.display, 1, False, 0);
  XSync(c.display, False);
  return true;
}

bool TapKey(const std::string& display, unsigned long keysym) {
  Connection c(display);
  if (!c.display) return false;
  KeyCode code = XKeysymToKeycode(c.display, keysym);
  if (!code) return false;
  XTestFakeKeyEvent(c.display, code, True, 0);
  XTestFakeKeyEvent(c.display, code, False, 0);
  XSync(c.display, False);
  return true;
}

}  // namespace launchertest
