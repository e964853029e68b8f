/*
 * Runs one borderless window on an X connection of its own, which can be laid over any rectangle
 * of the screen and takes key presses. Create makes and maps it small, and Cover then gives it its
 * place and the keyboard. ReadEvents moves what the server sent into a queue in State, which Wait
 * and NextEvent both fill and NextEvent empties. Once the window has been destroyed from outside,
 * a last Gone event is queued and Cover and HidePointer do nothing.
 */
#include "platform/x11/FullScreenWindow.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <deque>

#include "platform/Wait.h"
#include "platform/x11/Connection.h"
#include "platform/x11/KeyTable.h"
#include "platform/x11/MonitorList.h"

namespace platform::x11 {

struct FullScreenWindow::State {
  ::Display* dpy = nullptr;
  int screen = 0;
  Window root = 0;
  Window window = 0;
  Cursor blank = 0;  // made when first asked for
  bool randr = false;
  bool gone = false;  // destroyed by someone else: nothing more is sent to it
  std::deque<FullScreenEvent> events;
};

namespace {

// A cursor without a single visible pixel.
Cursor BlankCursor(::Display* dpy, Window window) {
  // The one-bit pixmap serves as both shape and mask, and a mask of zeros draws nothing. It has to
  // be filled because a new pixmap's contents are undefined.
  Pixmap empty = XCreatePixmap(dpy, window, 1, 1, 1);
  GC gc = XCreateGC(dpy, empty, 0, nullptr);
  XSetForeground(dpy, gc, 0);
  XFillRectangle(dpy, empty, gc, 0, 0, 1, 1);
  XFreeGC(dpy, gc);
  XColor black{};
  Cursor cursor = XCreatePixmapCursor(dpy, empty, empty, &black, &black, 0, 0);
  XFreePixmap(dpy, empty);
  return cursor;
}

// What the key typed, as Latin-1 characters of its symbol.
std::u16string TypedText(XKeyEvent* key) {
  char buffer[16];
  KeySym sym = 0;
  const int n = XLookupString(key, buffer, sizeof buffer, &sym, nullptr);
  std::u16string out;
  // Going through unsigned char keeps characters above 0x7F right: 0xE9 becomes U+00E9, where a
  // signed char would give 0xFFE9.
  for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(buffer[i]));
  return out;
}

// Turns what the server sent into events.
void ReadEvents(FullScreenWindow::State& s) {
  // XPending reads what has arrived without blocking, so XNextEvent never has to wait here.
  // Stopping at gone keeps Gone the last event in the queue.
  while (!s.gone && XPending(s.dpy) > 0) {
    XEvent e;
    XNextEvent(s.dpy, &e);
    if (e.xany.window != s.window) continue;
    if (e.type == KeyPress) {
      FullScreenEvent event;
      // Group 0, level 0 is the key's unshifted symbol, so Shift changes the text but not the
      // virtual key.
      event.virtualKey = VirtualKeyOf(XkbKeycodeToKeysym(s.dpy, static_cast<KeyCode>(e.xkey.keycode), 0, 0));
      event.text = TypedText(&e.xkey);
      s.events.push_back(event);
    } else if (e.type == ButtonPress) {
      // A click gives the keyboard back to the window should anything have taken it.
      XSetInputFocus(s.dpy, s.window, RevertToParent, CurrentTime);
    } else if (e.type == DestroyNotify && e.xdestroywindow.window == s.window) {
      s.gone = true;
      FullScreenEvent event;
      event.kind = FullScreenEventKind::Gone;
      s.events.push_back(event);
    }
  }
}

}  // namespace

std::unique_ptr<FullScreenWindow> FullScreenWindow::Create(const char* server, const std::string& title) {
  auto s = std::make_unique<State>();
  s->dpy = OpenConnection(server);
  if (!s->dpy) return nullptr;
  // Wrapped before the window exists, so that each later failure closes the connection through the
  // destructor.
  auto made = std::unique_ptr<FullScreenWindow>(new FullScreenWindow(std::move(s)));
  State& st = *made->m_state;
  st.screen = DefaultScreen(st.dpy);
  st.root = RootWindow(st.dpy, st.screen);
  int event = 0, error = 0;
  st.randr = XRRQueryExtension(st.dpy, &event, &error) != 0;
  XSetWindowAttributes a{};
  // The window manager leaves such a window alone: it neither places nor frames it nor gives it
  // the focus, which is why this code sets the focus itself.
  a.override_redirect = True;
  a.background_pixel = BlackPixel(st.dpy, st.screen);
  a.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask;
  ErrorTrap trap(st.dpy);
  // Depth and visual come from the root window, so Target and Format can describe this window by
  // the screen's defaults.
  st.window = XCreateWindow(st.dpy, st.root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
  XStoreName(st.dpy, st.window, title.c_str());
  XMapRaised(st.dpy, st.window);
  if (!trap.Succeeded()) {
    // Keeps the destructor from destroying a window that may not exist.
    st.window = 0;
    return nullptr;
  }
  // Mapped once the server has answered (an override-redirect window is mapped at once): it may
  // take the focus now.
  XSetInputFocus(st.dpy, st.window, RevertToParent, CurrentTime);
  XFlush(st.dpy);
  return made;
}

FullScreenWindow::FullScreenWindow(std::unique_ptr<State> state) : m_state(std::move(state)) {}

FullScreenWindow::~FullScreenWindow() {
  State& s = *m_state;
  // A window already destroyed must not be destroyed again, as the server would answer with an
  // error. The connection closes last because the calls before it need it.
  if (s.window && !s.gone) XDestroyWindow(s.dpy, s.window);
  if (s.blank) XFreeCursor(s.dpy, s.blank);
  XCloseDisplay(s.dpy);
}

unsigned long FullScreenWindow::Id() const { return m_state->window; }

TransferTarget FullScreenWindow::Target() const {
  const State& s = *m_state;
  return TransferTarget{DisplayString(s.dpy), s.window, XVisualIDFromVisual(DefaultVisual(s.dpy, s.screen)),
                        DefaultDepth(s.dpy, s.screen), false};
}

ScreenFormat FullScreenWindow::Format() const {
  const State& s = *m_state;
  Visual* visual = DefaultVisual(s.dpy, s.screen);
  const int depth = DefaultDepth(s.dpy, s.screen);
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(visual);
  int count = 0;
  bool trueColour = false;
  if (XVisualInfo* found = XGetVisualInfo(s.dpy, VisualIDMask, &wanted, &count)) {
    trueColour = count > 0 && found[0].c_class == TrueColor;
    XFree(found);
  }
  return ScreenFormat{depth,
                      BitsPerPixelOf(s.dpy, depth),
                      static_cast<uint32_t>(visual->red_mask),
                      static_cast<uint32_t>(visual->green_mask),
                      static_cast<uint32_t>(visual->blue_mask),
                      trueColour};
}

std::vector<NamedMonitor> FullScreenWindow::Monitors() {
  return ReadMonitors(m_state->dpy, m_state->screen, m_state->randr);
}

void FullScreenWindow::Cover(const ScreenRect& rect) {
  State& s = *m_state;
  // X refuses a width or height of 0, and a negative one would turn huge in the unsigned casts.
  // The right and bottom edges are exclusive: left 1920 and right 3840 give a width of 1920.
  if (s.gone || rect.right <= rect.left || rect.bottom <= rect.top) return;
  XMoveResizeWindow(s.dpy, s.window, rect.left, rect.top, static_cast<unsigned>(rect.right - rect.left),
                    static_cast<unsigned>(rect.bottom - rect.top));
  XRaiseWindow(s.dpy, s.window);
  XSetInputFocus(s.dpy, s.window, RevertToParent, CurrentTime);
  // Waits until the server has handled the requests above; False keeps the events that arrive
  // meanwhile.
  XSync(s.dpy, False);
}

void FullScreenWindow::HidePointer(bool hide) {
  State& s = *m_state;
  if (s.gone) return;
  if (hide) {
    // Made once and reused by later calls; the destructor frees it.
    if (!s.blank) s.blank = BlankCursor(s.dpy, s.window);
    XDefineCursor(s.dpy, s.window, s.blank);
  } else {
    XUndefineCursor(s.dpy, s.window);
  }
  XFlush(s.dpy);
}

bool FullScreenWindow::Wait(uint32_t timeoutMs) {
  State& s = *m_state;
  XFlush(s.dpy);
  // Events Xlib has already read into its own queue do not make the descriptor readable, so they
  // are looked for before polling.
  ReadEvents(s);
  if (!s.events.empty()) return true;
  if (PollWithAbort(ConnectionNumber(s.dpy), POLLIN, nullptr, timeoutMs) != kPollReady) return false;
  ReadEvents(s);
  // What arrived may yield no event, a click for instance, so false can come before the time is
  // up.
  return !s.events.empty();
}

bool FullScreenWindow::NextEvent(FullScreenEvent* out) {
  State& s = *m_state;
  // Never waits, and leaves out untouched when the queue is empty.
  ReadEvents(s);
  if (s.events.empty()) return false;
  *out = std::move(s.events.front());
  s.events.pop_front();
  return true;
}

}  // namespace platform::x11
