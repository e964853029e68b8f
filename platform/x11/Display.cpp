#include "platform/x11/Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <mutex>

#include "platform/Time.h"
#include "platform/Wait.h"
#include "platform/x11/Connection.h"
#include "platform/x11/DisplayState.h"
#include "platform/x11/MonitorList.h"

namespace platform::x11 {

// NativeWindow.cpp: one event of a registered window, in the toolkit's terms, to its sink.
void HandleWindowEvent(Display::State& s, NativeWindow& window, XEvent& e);
void TellDisplayChanged(NativeWindow& window);

namespace {

// The property this side's hidden window receives converted selections in.
constexpr const char* kTransferProperty = "ZB2_SELECTION";
constexpr const char* kStampProperty = "ZB2_TIMESTAMP";
constexpr const char* kHiddenWindowName = "Zb2MessageWindow";

// Decodes UTF-8 into code points for the Latin-1 form; a byte that starts no valid sequence stands
// for itself, and a character beyond Latin-1 becomes '?'.
std::string Utf8ToLatin1(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    int extra = c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 0;
    uint32_t cp = c & (0x7F >> extra);
    bool valid = extra > 0 && i + extra < in.size();
    for (int k = 1; valid && k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(in[i + k]);
      valid = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!valid) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else {
      out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
      i += static_cast<size_t>(extra) + 1;
    }
  }
  return out;
}

std::string Latin1ToUtf8(const unsigned char* in, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (in[i] < 0x80) {
      out.push_back(static_cast<char>(in[i]));
    } else {
      out.push_back(static_cast<char>(0xC0 | (in[i] >> 6)));
      out.push_back(static_cast<char>(0x80 | (in[i] & 0x3F)));
    }
  }
  return out;
}

// The largest property this side writes in one request, in bytes.
uint64_t MaxPropertyBytes(::Display* dpy) {
  long words = XExtendedMaxRequestSize(dpy);
  if (words <= 0) words = XMaxRequestSize(dpy);
  uint64_t bytes = static_cast<uint64_t>(words) * 4;
  return bytes > 1024 ? bytes - 1024 : 0;  // room for the request's own header
}

// Waits until the server sends more or ms have passed; false on time-out. Called after a scan of
// the queue (XCheckIfEvent, which also reads what has arrived) found nothing for the waiter, so
// events already queued for others must not count: only new data on the descriptor does.
bool WaitForMore(::Display* dpy, uint32_t ms) {
  XFlush(dpy);
  pollfd p{ConnectionNumber(dpy), POLLIN, 0};
  return poll(&p, 1, static_cast<int>(ms)) > 0;
}

struct WindowEventFilter {
  Window window;
};

// Events for the hidden window that a clipboard wait handles itself; everything else stays queued
// for the loop.
Bool IsSelectionTraffic(::Display*, XEvent* e, XPointer arg) {
  Window w = reinterpret_cast<WindowEventFilter*>(arg)->window;
  switch (e->type) {
    case SelectionNotify:
      return e->xselection.requestor == w;
    case SelectionRequest:
      return e->xselectionrequest.owner == w;
    case SelectionClear:
      return e->xselectionclear.window == w;
    case PropertyNotify:
      return e->xproperty.window == w;
    default:
      return False;
  }
}

}  // namespace

namespace {

// The screen as one monitor of handle 0, or the server's monitors when it has several.
std::vector<MonitorInfo> EnumerateMonitors(Display::State& s) {
  const std::vector<NamedMonitor> named = ReadMonitors(s.dpy, s.screen, s.randrEvent >= 0);
  if (named.size() < 2) return {ScreenMonitor(s.dpy, s.screen)};
  std::vector<MonitorInfo> out;
  for (const NamedMonitor& m : named) out.push_back(m.info);
  return out;
}

void RefreshMonitors(Display::State& s) {
  std::vector<MonitorInfo> fresh = EnumerateMonitors(s);
  std::lock_guard<std::mutex> guard(s.monitorLock);
  s.monitors = std::move(fresh);
}

void FindArgbVisual(Display::State& s) {
  XVisualInfo wanted{};
  wanted.screen = s.screen;
  wanted.depth = 32;
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(s.dpy, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &count);
  for (int i = 0; i < count; ++i) {
    const XVisualInfo& v = found[i];
    // Alpha is what the three colour channels leave of the 32 bits: they must leave the top byte.
    if (v.red_mask == 0xFF0000 && v.green_mask == 0xFF00 && v.blue_mask == 0xFF) {
      s.argb = v;
      break;
    }
  }
  if (found) XFree(found);
  if (s.argb.visual) s.argbColormap = XCreateColormap(s.dpy, s.root, s.argb.visual, AllocNone);
}

void OpenInputMethod(Display::State& s) {
  // The built-in method when no other is configured: it still turns key symbols into characters.
  XSetLocaleModifiers("");
  s.im = XOpenIM(s.dpy, nullptr, nullptr, nullptr);
  if (!s.im) {
    XSetLocaleModifiers("@im=none");
    s.im = XOpenIM(s.dpy, nullptr, nullptr, nullptr);
  }
}

}  // namespace

bool WindowManagerRuns(Display::State& s) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool runs = XGetWindowProperty(s.dpy, s.root, s.netSupportingCheck, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                 &after, &data) == Success &&
              type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return runs;
}

uint32_t ModifierWord(unsigned int state) {
  uint32_t word = 0;
  if (state & ControlMask) word |= 1;
  if (state & ShiftMask) word |= 2;
  if (state & Button1Mask) word |= 4;
  if (state & Button2Mask) word |= 8;
  if (state & Button3Mask) word |= 0x10;
  return word;
}

std::unique_ptr<Display> Display::Open() {
  auto state = std::make_unique<State>();
  state->dpy = OpenConnection(nullptr);
  if (!state->dpy) return nullptr;
  ::Display* dpy = state->dpy;
  state->name = DisplayString(dpy);
  state->screen = DefaultScreen(dpy);
  state->root = RootWindow(dpy, state->screen);
  state->hidden = XCreateSimpleWindow(dpy, state->root, 0, 0, 1, 1, 0, 0, 0);
  XStoreName(dpy, state->hidden, kHiddenWindowName);
  XSelectInput(dpy, state->hidden, PropertyChangeMask);
  state->clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  state->utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  state->text = XInternAtom(dpy, "TEXT", False);
  state->targets = XInternAtom(dpy, "TARGETS", False);
  state->incr = XInternAtom(dpy, "INCR", False);
  state->transfer = XInternAtom(dpy, kTransferProperty, False);
  state->stamp = XInternAtom(dpy, kStampProperty, False);
  state->wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  state->wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  state->wmState = XInternAtom(dpy, "WM_STATE", False);
  state->xdnd = {XInternAtom(dpy, "XdndAware", False),     XInternAtom(dpy, "XdndEnter", False),
                 XInternAtom(dpy, "XdndPosition", False),  XInternAtom(dpy, "XdndStatus", False),
                 XInternAtom(dpy, "XdndLeave", False),     XInternAtom(dpy, "XdndDrop", False),
                 XInternAtom(dpy, "XdndFinished", False),  XInternAtom(dpy, "XdndSelection", False),
                 XInternAtom(dpy, "XdndActionCopy", False), XInternAtom(dpy, "XdndTypeList", False),
                 XInternAtom(dpy, "text/uri-list", False)};
  state->netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  state->netWmState = XInternAtom(dpy, "_NET_WM_STATE", False);
  state->netWmStateAbove = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
  state->netSupportingCheck = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  state->motifHints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
  FindArgbVisual(*state);
  OpenInputMethod(*state);
  int randrError = 0, randrEvent = 0;
  if (XRRQueryExtension(dpy, &randrEvent, &randrError)) {
    state->randrEvent = randrEvent;
    XRRSelectInput(dpy, state->root, RRScreenChangeNotifyMask);
  }
  RefreshMonitors(*state);
  XFlush(dpy);
  return std::unique_ptr<Display>(new Display(std::move(state)));
}

Display::Display(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Display::~Display() {
  State& s = *m_state;
  for (Cursor c : s.cursors)
    if (c) XFreeCursor(s.dpy, c);
  if (s.cursorCount < 0) XFixesShowCursor(s.dpy, s.root);
  if (s.im) XCloseIM(s.im);
  if (s.argbColormap) XFreeColormap(s.dpy, s.argbColormap);
  if (s.hidden) XDestroyWindow(s.dpy, s.hidden);
  XCloseDisplay(s.dpy);
}

const std::string& Display::Name() const { return m_state->name; }

bool Display::HasArgbVisual() const { return m_state->argb.visual != nullptr; }

std::vector<MonitorInfo> Display::Monitors() const {
  std::lock_guard<std::mutex> guard(m_state->monitorLock);
  return m_state->monitors;
}

ScreenRect Display::WorkArea() {
  State& s = *m_state;
  const int screen = DefaultScreen(s.dpy);
  ScreenRect area{0, 0, DisplayWidth(s.dpy, screen), DisplayHeight(s.dpy, screen)};
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(s.dpy, s.root, XInternAtom(s.dpy, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 4) {
    // Format-32 items come as longs.
    const long* v = reinterpret_cast<const long*>(data);
    if (v[2] > 0 && v[3] > 0)
      area = ScreenRect{int32_t(v[0]), int32_t(v[1]), int32_t(v[0] + v[2]), int32_t(v[1] + v[3])};
  }
  if (data) XFree(data);
  return area;
}

int Display::ShowCursor(bool show) {
  State& s = *m_state;
  int before = s.cursorCount;
  s.cursorCount += show ? 1 : -1;
  // The screen's cursor changes only where the count crosses from 0 to -1 and back.
  if (before >= 0 && s.cursorCount < 0) XFixesHideCursor(s.dpy, s.root);
  if (before < 0 && s.cursorCount >= 0) XFixesShowCursor(s.dpy, s.root);
  XFlush(s.dpy);
  return s.cursorCount;
}

bool Display::PointerPosition(int32_t* x, int32_t* y, uint32_t* modifiers) {
  State& s = *m_state;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(s.dpy, s.root, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  if (x) *x = rx;
  if (y) *y = ry;
  if (modifiers) *modifiers = ModifierWord(mask);
  return true;
}

namespace {

// A thread's own connection for PointerIn.
class ThreadConnection {
 public:
  ~ThreadConnection() {
    if (m_dpy) XCloseDisplay(m_dpy);
  }
  ::Display* Get() {
    if (!m_tried) {
      m_tried = true;
      m_dpy = OpenConnection(nullptr);
    }
    return m_dpy;
  }

 private:
  ::Display* m_dpy = nullptr;
  bool m_tried = false;
};

}  // namespace

bool Display::PointerIn(unsigned long window, int32_t* x, int32_t* y) {
  thread_local ThreadConnection connection;
  ::Display* dpy = connection.Get();
  if (!dpy || !window) return false;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(dpy, window, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  if (x) *x = wx;
  if (y) *y = wy;
  return true;
}

void Display::WarpPointer(int32_t x, int32_t y) {
  XWarpPointer(m_state->dpy, None, m_state->root, 0, 0, 0, 0, x, y);
  XFlush(m_state->dpy);
}

int Display::Fd() const { return ConnectionNumber(m_state->dpy); }

unsigned long Display::HiddenWindow() const { return m_state->hidden; }

bool Display::OwnsClipboard() const { return m_state->owner; }

namespace {

// Answers one request for the selection this side owns: the text in the asked form, or the
// list of forms; anything else (and a text too long for one property) is refused.
void ServeRequest(Display::State& s, const XSelectionRequestEvent& req) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = req.display;
  reply.requestor = req.requestor;
  reply.selection = req.selection;
  reply.target = req.target;
  reply.time = req.time;
  // A requestor that names no property wants the reply in a property named after the target.
  Atom property = req.property != None ? req.property : req.target;
  reply.property = None;
  if (s.owner && req.selection == s.clipboard) {
    if (req.target == s.targets) {
      Atom list[] = {s.targets, s.utf8, s.text, XA_STRING};
      XChangeProperty(s.dpy, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list), 4);
      reply.property = property;
    } else if (req.target == s.utf8 || req.target == s.text || req.target == XA_STRING) {
      std::string bytes = req.target == XA_STRING ? Utf8ToLatin1(s.ownText) : s.ownText;
      Atom type = req.target == XA_STRING ? XA_STRING : s.utf8;
      if (bytes.size() <= MaxPropertyBytes(s.dpy)) {
        XChangeProperty(s.dpy, req.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        reply.property = property;
      }
    }
  }
  XSendEvent(s.dpy, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

void HandleSelectionEvent(Display::State& s, const XEvent& e) {
  if (e.type == SelectionRequest) {
    ServeRequest(s, e.xselectionrequest);
  } else if (e.type == SelectionClear && e.xselectionclear.selection == s.clipboard) {
    s.owner = false;
    s.ownText.clear();
  }
}

// A server timestamp for taking the selection: a zero-length append to a property of the hidden
// window makes the server report the time of that change.
Time ServerTime(Display::State& s) {
  XChangeProperty(s.dpy, s.hidden, s.stamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
  XFlush(s.dpy);
  WindowEventFilter filter{s.hidden};
  uint32_t start = TickCount();
  while (TickCount() - start < 2000) {
    XEvent e;
    while (XCheckIfEvent(s.dpy, &e, &IsSelectionTraffic, reinterpret_cast<XPointer>(&filter))) {
      if (e.type == PropertyNotify && e.xproperty.atom == s.stamp) return e.xproperty.time;
      HandleSelectionEvent(s, e);
    }
    WaitForMore(s.dpy, 50);
  }
  return CurrentTime;
}

// Reads and deletes the transfer property; false when it is missing or too long.
bool TakeProperty(Display::State& s, Atom* type, std::string* bytes) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long words = static_cast<long>(kMaxClipboardBytes / 4);
  if (XGetWindowProperty(s.dpy, s.hidden, s.transfer, 0, words, True, AnyPropertyType, &actual, &format, &count, &after,
                         &data) != Success)
    return false;
  bool ok = actual != None && after == 0;
  if (ok) {
    size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    bytes->assign(reinterpret_cast<const char*>(data), count * unit);
  }
  *type = actual;
  if (data) XFree(data);
  return ok;
}

}  // namespace

bool Display::ProcessEvents() {
  State& s = *m_state;
  while (XPending(s.dpy) > 0) {
    XEvent e;
    XNextEvent(s.dpy, &e);
    // The input method takes the key events it composes from.
    if (XFilterEvent(&e, None)) continue;
    // A changed keyboard map: key symbols and typed text follow it from the next key on.
    if (e.type == MappingNotify) {
      XRefreshKeyboardMapping(&e.xmapping);
      continue;
    }
    if (s.randrEvent >= 0 && e.type == s.randrEvent + RRScreenChangeNotify) {
      XRRUpdateConfiguration(&e);
      RefreshMonitors(s);
      // A sink may close its window while it hears the change: tell the windows still listed.
      std::vector<Window> ids;
      for (const auto& w : s.windows) ids.push_back(w.first);
      for (Window id : ids) {
        auto it = s.windows.find(id);
        if (it != s.windows.end()) TellDisplayChanged(*it->second);
      }
      continue;
    }
    auto it = s.windows.find(e.xany.window);
    if (it != s.windows.end()) {
      HandleWindowEvent(s, *it->second, e);
      continue;
    }
    HandleSelectionEvent(s, e);
  }
  XFlush(s.dpy);
  return true;
}

void Display::Sync() { XSync(m_state->dpy, False); }

bool Display::Wait(platform::Waitable* wake, uint32_t timeoutMs) {
  ::Display* dpy = m_state->dpy;
  XFlush(dpy);
  if (XPending(dpy) > 0) return true;  // already read into the queue: the descriptor may stay quiet
  return PollWithAbort(ConnectionNumber(dpy), POLLIN, wake, timeoutMs) == 1;
}

bool Display::OwnClipboard(const std::string& utf8) {
  State& s = *m_state;
  s.ownText = utf8;
  XSetSelectionOwner(s.dpy, s.clipboard, s.hidden, ServerTime(s));
  s.owner = XGetSelectionOwner(s.dpy, s.clipboard) == s.hidden;
  if (!s.owner) s.ownText.clear();
  XFlush(s.dpy);
  return s.owner;
}

namespace {

// Waits for the next selection event the predicate accepts, serving requests meanwhile; false on
// time-out.
template <class Accept>
bool WaitForSelectionEvent(Display::State& s, uint32_t start, uint32_t timeoutMs, XEvent* out, Accept accept) {
  WindowEventFilter filter{s.hidden};
  for (;;) {
    XEvent e;
    while (XCheckIfEvent(s.dpy, &e, &IsSelectionTraffic, reinterpret_cast<XPointer>(&filter))) {
      if (accept(e)) {
        *out = e;
        return true;
      }
      HandleSelectionEvent(s, e);
    }
    uint32_t spent = TickCount() - start;
    if (spent >= timeoutMs) return false;
    WaitForMore(s.dpy, timeoutMs - spent);
  }
}

// Collects a text sent in pieces: each new value of the transfer property is one piece, and an
// empty piece ends it.
bool ReadPieces(Display::State& s, uint32_t start, uint32_t timeoutMs, std::string* out) {
  out->clear();
  for (;;) {
    XEvent e;
    auto newValue = [&](const XEvent& ev) {
      return ev.type == PropertyNotify && ev.xproperty.atom == s.transfer && ev.xproperty.state == PropertyNewValue;
    };
    if (!WaitForSelectionEvent(s, start, timeoutMs, &e, newValue)) return false;
    Atom type = None;
    std::string piece;
    if (!TakeProperty(s, &type, &piece)) return false;
    if (piece.empty()) return true;
    if (out->size() + piece.size() > kMaxClipboardBytes) return false;
    *out += piece;
  }
}

// Asks the owner to convert the selection to target; the UTF-8 form of its answer.
bool Convert(Display::State& s, Atom target, uint32_t start, uint32_t timeoutMs, std::string* utf8) {
  XDeleteProperty(s.dpy, s.hidden, s.transfer);
  XConvertSelection(s.dpy, s.clipboard, target, s.transfer, s.hidden, CurrentTime);
  XFlush(s.dpy);
  XEvent e;
  auto notified = [&](const XEvent& ev) {
    return ev.type == SelectionNotify && ev.xselection.selection == s.clipboard;
  };
  if (!WaitForSelectionEvent(s, start, timeoutMs, &e, notified)) return false;
  if (e.xselection.property == None) return false;
  Atom type = None;
  std::string bytes;
  if (!TakeProperty(s, &type, &bytes)) return false;
  if (type == s.incr) {
    XFlush(s.dpy);  // the deletion above asks the owner for the first piece
    if (!ReadPieces(s, start, timeoutMs, &bytes)) return false;
    type = target;
  }
  if (type == XA_STRING) {
    *utf8 = Latin1ToUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return true;
  }
  if (type != s.utf8 && type != s.text) return false;
  *utf8 = std::move(bytes);
  return true;
}

}  // namespace

bool Display::ReadClipboard(std::string* utf8, uint32_t timeoutMs) {
  State& s = *m_state;
  if (s.owner) {
    *utf8 = s.ownText;
    return true;
  }
  if (XGetSelectionOwner(s.dpy, s.clipboard) == None) return false;
  uint32_t start = TickCount();
  return Convert(s, s.utf8, start, timeoutMs, utf8) || Convert(s, XA_STRING, start, timeoutMs, utf8);
}

}  // namespace platform::x11
