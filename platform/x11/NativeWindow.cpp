/*
 * Creates or adopts top-level X windows, keeps what is known of each in a State, and turns their X
 * events into NativeEvents for a sink. Create and Adopt fill a State, wrap it in a NativeWindow
 * and pass it to Register, which enters it in the Display's window map. Incoming events go through
 * HandleWindowEvent, which updates the State before Deliver calls the sink. Calls such as Show,
 * Focus and Minimise leave flags in the State that later MapNotify and PropertyNotify events act
 * on, so the two sides must agree on what each flag means. Requests are flushed at the end of each
 * operation.
 */
#include "platform/x11/NativeWindow.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include "platform/x11/Connection.h"
#include "platform/x11/DisplayState.h"
#include "platform/x11/DropTarget.h"
#include "platform/x11/KeyTable.h"

namespace platform::x11 {

// The record shared by the public methods and the event handler. The id, visual, depth and kind
// are fixed before the NativeWindow is handed out; the flags further down change with calls and
// events.
struct NativeWindow::State {
  Display::State* display = nullptr;
  NativeEventSink* sink = nullptr;
  Window id = 0;
  // Layered windows are override-redirect with the ARGB visual, so layered and managed are never
  // both true for a window made by Create.
  bool layered = false;
  bool adopted = false;
  bool managed = false;  // the window manager may handle it (not override-redirect)
  Visual* visual = nullptr;
  int depth = 0;
  // Null when the display has no input method or the context could not be made; TypedText then
  // falls back to Latin-1.
  XIC ic = nullptr;
  // The size last asked for, not one read back from the server. It starts at 1 x 1 because Create
  // and Adopt both leave the window at that size.
  int32_t width = 1;
  int32_t height = 1;
  std::vector<ShapeRect> shape;
  // Follows MapNotify and UnmapNotify, not the calls to Show or Minimise, since the server or the
  // window manager may act later.
  bool mapped = false;
  // A focus request that waits for MapNotify; TakeFocus clears it once the focus is really asked
  // for.
  bool focusWhenMapped = false;
  // Set by Minimise and Restore before the server answers, so the WM_STATE change they cause is
  // not reported as the window manager's doing.
  bool minimised = false;
  bool topmost = false;
  // True while a grab of ours was granted; UngrabPointer and the destructor release the pointer
  // only then.
  bool grabbed = false;
  DropState drop;
};

namespace {

constexpr long kEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | FocusChangeMask | ExposureMask | StructureNotifyMask |
                            PropertyChangeMask;
// Pointer events only: XGrabPointer refuses a mask that holds key or other event bits.
constexpr long kGrabMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
// Where an adopted window waits until the toolkit places it.
constexpr int kOutOfSight = -15000;
// The distance of one notch of the wheel.
constexpr int32_t kWheelNotch = 120;
// The states of WM_STATE.
constexpr long kWmStateNormal = 1;
constexpr long kWmStateIconic = 3;
// _NET_WM_STATE's actions.
constexpr long kNetStateRemove = 0;
constexpr long kNetStateAdd = 1;

struct CursorGlyph {
  unsigned int glyph;
  const char* name;
};
// By PointerShape. Each cursor is named, so a reader of the screen's cursor (XFixes) can tell which
// it is.
constexpr CursorGlyph kCursors[] = {
    {XC_left_ptr, "left_ptr"},
    {XC_bottom_right_corner, "bottom_right_corner"},
    {XC_bottom_left_corner, "bottom_left_corner"},
    {XC_sb_h_double_arrow, "sb_h_double_arrow"},
    {XC_sb_v_double_arrow, "sb_v_double_arrow"},
    {XC_fleur, "fleur"},
    {XC_X_cursor, "X_cursor"},
    {XC_hand2, "hand2"},
    {XC_xterm, "xterm"},
    {XC_crosshair, "crosshair"},
};

// The well-formed UTF-8 that the input method hands out, as UTF-16.
std::u16string Utf16Of(const char* in, int n) {
  // The lead byte gives the number of following bytes and its own payload bits. E2 82 AC has extra
  // = 2, so the mask is 0x3F >> 2 = 0x0F, and cp grows from 2 to 0x82 to 0x20AC, the euro sign.
  std::u16string out;
  for (int i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra ? c & (0x3F >> extra) : c;
    if (i + extra >= n) break;  // a cut sequence ends the text
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
    i += extra + 1;
    if (cp >= 0x10000) {
      // Beyond the 16-bit range a pair is needed. U+1F600 leaves 0xF600; its upper ten bits 0x3D
      // give 0xD83D and its lower ten 0x200 give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// What a key press typed: through the input method when there is one (every character the layout
// gives), else Latin-1 from the key's symbol.
std::u16string TypedText(NativeWindow::State& w, XKeyEvent* key) {
  char buffer[64];
  KeySym sym = 0;
  if (!w.ic) {
    int n = XLookupString(key, buffer, sizeof buffer, &sym, nullptr);
    std::u16string out;
    // Latin-1 bytes equal their code points, so widening is enough; the unsigned cast keeps 0xE9
    // from turning into 0xFFE9.
    for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(buffer[i]));
    return out;
  }
  Status status = 0;
  int n = Xutf8LookupString(w.ic, key, buffer, sizeof buffer, &sym, &status);
  // On overflow nothing usable is in the buffer and n is the size needed, so the same event is
  // looked up again with room for it.
  if (status == XBufferOverflow) {
    std::string big(static_cast<size_t>(n), '\0');
    n = Xutf8LookupString(w.ic, key, &big[0], n, &sym, &status);
    return status == XLookupChars || status == XLookupBoth ? Utf16Of(big.data(), n) : std::u16string();
  }
  // Only these two statuses mean that the buffer holds text. With a bare key symbol or nothing at
  // all, its contents must not be read.
  return status == XLookupChars || status == XLookupBoth ? Utf16Of(buffer, n) : std::u16string();
}

bool IsWheel(unsigned int button) { return button == Button4 || button == Button5; }

// The toolkit's button number of an X button; -1 for the others.
int ButtonNumber(unsigned int button) {
  switch (button) {
    case Button1:
      return 0;
    case Button2:
      return 1;
    case Button3:
      return 2;
    default:
      return -1;
  }
}

// Reads the state the window manager keeps in WM_STATE. A missing or malformed property gives 0,
// which matches neither the normal nor the iconic state, so the caller reports nothing.
long WmState(Display::State& s, Window id) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long state = 0;
  if (XGetWindowProperty(s.dpy, id, s.wmState, 0, 2, False, s.wmState, &type, &format, &count, &after, &data) ==
          Success &&
      format == 32 && count >= 1)
    state = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  return state;
}

void Deliver(NativeWindow::State& w, const NativeEvent& e) {
  if (w.sink) w.sink->OnNativeEvent(e);
}

// Asks the window manager to change a state rather than writing the property. The message names
// the window but goes to the root with the substructure masks, which is where a window manager
// listens.
void SendNetState(Display::State& s, Window id, bool on, Atom state) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = id;
  e.xclient.message_type = s.netWmState;
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? kNetStateAdd : kNetStateRemove;
  e.xclient.data.l[1] = static_cast<long>(state);
  XSendEvent(s.dpy, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// Setting the focus to a window that is not viewable is a protocol error, so before MapNotify the
// wish is only noted, and the handler calls back here once the window is mapped.
void TakeFocus(NativeWindow::State& w) {
  if (!w.mapped) {
    w.focusWhenMapped = true;
    return;
  }
  w.focusWhenMapped = false;
  XSetInputFocus(w.display->dpy, w.id, RevertToParent, CurrentTime);
}

}  // namespace

// The window's events, in the toolkit's terms (see NativeWindow.h).
void HandleWindowEvent(Display::State& s, NativeWindow::State& w, XEvent& e) {
  NativeEvent out{};
  // Motion is the starting kind, and the MotionNotify case relies on it; the other cases that
  // reach Deliver set their own.
  out.kind = NativeEventKind::Motion;
  switch (e.type) {
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = e.xbutton;
      out.x = b.x;
      out.y = b.y;
      out.modifiers = ModifierWord(b.state);
      if (IsWheel(b.button)) {
        // X reports a notch as a press and a release of button 4 or 5. Counting the press alone
        // gives 120 per notch, not 240.
        if (e.type == ButtonRelease) return;
        out.kind = NativeEventKind::Wheel;
        out.wheel = b.button == Button4 ? kWheelNotch : -kWheelNotch;
      } else {
        out.button = ButtonNumber(b.button);
        // Buttons past the third that are not the wheel have no number in the toolkit; button 8,
        // for instance, maps to -1 and is dropped.
        if (out.button < 0) return;
        out.kind = e.type == ButtonPress ? NativeEventKind::ButtonDown : NativeEventKind::ButtonUp;
      }
      break;
    }
    case MotionNotify:
      out.x = e.xmotion.x;
      out.y = e.xmotion.y;
      out.modifiers = ModifierWord(e.xmotion.state);
      break;
    case KeyPress:
    case KeyRelease: {
      XKeyEvent& k = e.xkey;
      out.kind = e.type == KeyPress ? NativeEventKind::KeyDown : NativeEventKind::KeyUp;
      out.modifiers = ModifierWord(k.state);
      // Group 0, level 0 is the key's unshifted symbol in the first layout, so the virtual key
      // stays the same whether Shift is held or not; what was typed comes separately in text.
      out.virtualKey = VirtualKeyOf(XkbKeycodeToKeysym(s.dpy, static_cast<KeyCode>(k.keycode), 0, 0));
      // The input method lookup is defined for presses only, so a release carries no text.
      if (e.type == KeyPress) out.text = TypedText(w, &k);
      break;
    }
    case FocusIn:
    case FocusOut:
      // Focus moving inside the window, or following the pointer, or the passing focus of a grab,
      // is not the window gaining or losing it.
      if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab || e.xfocus.detail == NotifyInferior ||
          e.xfocus.detail == NotifyPointer)
        return;
      out.kind = e.type == FocusIn ? NativeEventKind::FocusGained : NativeEventKind::FocusLost;
      // The input context must follow the window's focus, or the input method would go on
      // composing for the wrong window.
      if (w.ic) (e.type == FocusIn ? XSetICFocus : XUnsetICFocus)(w.ic);
      break;
    case EnterNotify:
    case LeaveNotify:
      // The pointer passing between the window and one of its children has not left the window's
      // area.
      if (e.xcrossing.detail == NotifyInferior) return;
      out.kind = e.type == EnterNotify ? NativeEventKind::PointerEntered : NativeEventKind::PointerLeft;
      out.x = e.xcrossing.x;
      out.y = e.xcrossing.y;
      out.modifiers = ModifierWord(e.xcrossing.state);
      break;
    case Expose:
      out.kind = NativeEventKind::Exposed;
      out.x = e.xexpose.x;
      out.y = e.xexpose.y;
      out.width = e.xexpose.width;
      out.height = e.xexpose.height;
      break;
    case MapNotify:
      // Must come before TakeFocus, which would otherwise see an unmapped window and merely note
      // the request again.
      w.mapped = true;
      if (w.topmost) XRaiseWindow(s.dpy, w.id);
      if (w.focusWhenMapped) TakeFocus(w);
      out.kind = NativeEventKind::Mapped;
      break;
    case UnmapNotify:
      w.mapped = false;
      out.kind = NativeEventKind::Unmapped;
      break;
    case SelectionNotify:
    case ClientMessage:
      // An adopted window is not announced as a drop target and gets no protocols from here, so
      // its messages belong to whoever made it.
      if (w.adopted) return;
      if (HandleDropEvent(s, w.id, w.drop, e, &out.paths, &out.x, &out.y)) {
        // The message was part of a drop exchange but brought no files, so the sink has nothing to
        // hear.
        if (out.paths.empty()) return;
        out.kind = NativeEventKind::FilesDropped;
        break;
      }
      // What remains is of interest only if it is the window manager's delete request. The window
      // stays open: the sink decides whether to destroy it.
      if (e.type != ClientMessage || e.xclient.message_type != s.wmProtocols || static_cast<Atom>(e.xclient.data.l[0]) != s.wmDelete) return;
      out.kind = NativeEventKind::CloseAsked;
      break;
    case PropertyNotify: {
      if (e.xproperty.atom != s.wmState || !w.managed) return;
      long state = WmState(s, w.id);
      // Only a change against the flag is reported. After our own Minimise the flag is already
      // true, so the iconic state that follows is silent; the same state coming from the window
      // manager's button yields Iconified.
      if (state == kWmStateIconic && !w.minimised) {
        w.minimised = true;
        out.kind = NativeEventKind::Iconified;
      } else if (state == kWmStateNormal && w.minimised) {
        w.minimised = false;
        out.kind = NativeEventKind::Restored;
      } else {
        return;
      }
      break;
    }
    default:
      return;
  }
  // Must stay the last step: the sink may destroy the window during the call, after which w is
  // gone.
  Deliver(w, out);
}

NativeWindow::NativeWindow(std::unique_ptr<State> state) : m_state(std::move(state)) {}

namespace {

// Needs the final id and a finished NativeWindow, since the map holds a plain pointer that the
// destructor takes out again.
void Register(Display::State& s, NativeWindow::State& w, NativeWindow* window) {
  s.windows[w.id] = window;
  if (!w.adopted) AnnounceDropTarget(s, w.id);
  if (!s.im) return;
  // The "nothing" styles leave any display of composition and status to the input method, so no
  // callbacks or fonts are needed here.
  w.ic = XCreateIC(s.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w.id, XNFocusWindow, w.id,
                   nullptr);
  long filtered = 0;
  // XGetICValues returns null on success, hence the negation.
  if (w.ic && !XGetICValues(w.ic, XNFilterEvents, &filtered, nullptr) && filtered) {
    XWindowAttributes attrs;
    // XSelectInput replaces this connection's whole mask, so the input method's events are added
    // to the current one; passing filtered alone would silence the window's other events.
    if (XGetWindowAttributes(s.dpy, w.id, &attrs)) XSelectInput(s.dpy, w.id, attrs.your_event_mask | filtered);
  }
}

// Plain windows: no decorations of the window manager's own, and its close button reaches the sink.
void PrepareForWindowManager(Display::State& s, Window id) {
  // Every field is a long because format 32 data is passed to Xlib as longs; the count of 5 given
  // below is the number of these fields.
  struct MotifHints {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
  } hints{2, 0, 0, 0, 0};  // flags 2: the decorations field counts; none
  XChangeProperty(s.dpy, id, s.motifHints, s.motifHints, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints),
                  5);
  // With this protocol announced, the close button sends a message that becomes CloseAsked;
  // without it a window manager may cut the whole connection.
  XSetWMProtocols(s.dpy, id, &s.wmDelete, 1);
  XClassHint cls{const_cast<char*>("tovrin"), const_cast<char*>("Tovrin WindowClass")};
  XSetClassHint(s.dpy, id, &cls);
}

}  // namespace

std::unique_ptr<NativeWindow> NativeWindow::Create(Display& display, WindowKind kind, NativeEventSink* sink) {
  Display::State& s = *display.m_state;
  auto w = std::make_unique<State>();
  w->display = &s;
  w->sink = sink;
  w->layered = kind == WindowKind::Layered;
  // Checked before anything is made on the server, so failing here leaves nothing to clean up.
  if (w->layered && !s.argb.visual) return nullptr;
  w->visual = w->layered ? s.argb.visual : DefaultVisual(s.dpy, s.screen);
  w->depth = w->layered ? 32 : DefaultDepth(s.dpy, s.screen);
  w->managed = !w->layered;
  XSetWindowAttributes attrs{};
  attrs.background_pixmap = None;
  // Border pixel and colormap are set explicitly because a window whose depth or visual differs
  // from its parent's cannot inherit them: the server would answer BadMatch.
  attrs.border_pixel = 0;
  attrs.colormap = w->layered ? s.argbColormap : DefaultColormap(s.dpy, s.screen);
  attrs.override_redirect = w->layered ? True : False;
  attrs.event_mask = kEventMask;
  ErrorTrap trap(s.dpy);
  w->id = XCreateWindow(s.dpy, s.root, 0, 0, 1, 1, 0, w->depth, InputOutput, w->visual,
                        CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask, &attrs);
  // XCreateWindow returns an id even when the server refuses; the refusal arrives as an error. The
  // NativeWindow is built only after this check, so its destructor never destroys a window that
  // was not made.
  if (!trap.Succeeded()) return nullptr;
  if (w->managed) PrepareForWindowManager(s, w->id);
  auto window = std::unique_ptr<NativeWindow>(new NativeWindow(std::move(w)));
  Register(s, *window->m_state, window.get());
  XFlush(s.dpy);
  return window;
}

std::unique_ptr<NativeWindow> NativeWindow::Adopt(Display& display, unsigned long id, NativeEventSink* sink) {
  Display::State& s = *display.m_state;
  XWindowAttributes attrs;
  ErrorTrap trap(s.dpy);
  if (!XGetWindowAttributes(s.dpy, id, &attrs) || !trap.Succeeded()) return nullptr;
  auto w = std::make_unique<State>();
  w->display = &s;
  w->sink = sink;
  w->id = id;
  w->adopted = true;
  w->managed = !attrs.override_redirect;
  w->visual = attrs.visual;
  w->depth = attrs.depth;
  // A window already mapped sends no further MapNotify, so the flag is taken from its attributes;
  // otherwise a focus request would wait for an event that does not come.
  w->mapped = attrs.map_state != IsUnmapped;
  XSelectInput(s.dpy, id, kEventMask);
  XMoveResizeWindow(s.dpy, id, kOutOfSight, kOutOfSight, 1, 1);
  auto window = std::unique_ptr<NativeWindow>(new NativeWindow(std::move(w)));
  Register(s, *window->m_state, window.get());
  XFlush(s.dpy);
  return window;
}

NativeWindow::~NativeWindow() {
  State& w = *m_state;
  Display::State& s = *w.display;
  // Taken out of the map first, so that events still queued for this id no longer find the object.
  s.windows.erase(w.id);
  if (w.ic) XDestroyIC(w.ic);
  if (w.grabbed) XUngrabPointer(s.dpy, CurrentTime);
  if (w.adopted)
    XSelectInput(s.dpy, w.id, NoEventMask);
  else
    XDestroyWindow(s.dpy, w.id);
  XFlush(s.dpy);
}

unsigned long NativeWindow::Id() const { return m_state->id; }

bool NativeWindow::IsLayered() const { return m_state->layered; }

// The window's own fields read here are not written after creation, which is what lets another
// thread call this.
TransferTarget NativeWindow::Target() const {
  const State& w = *m_state;
  return TransferTarget{w.display->name, w.id, XVisualIDFromVisual(w.visual), w.depth, w.layered};
}

void NativeWindow::Move(int32_t x, int32_t y) {
  XMoveWindow(m_state->display->dpy, m_state->id, x, y);
  XFlush(m_state->display->dpy);
}

void NativeWindow::Resize(int32_t width, int32_t height) {
  State& w = *m_state;
  // X windows have at least one pixel each way; an empty outline is a shape, not a size.
  w.width = width > 0 ? width : 1;
  w.height = height > 0 ? height : 1;
  XResizeWindow(w.display->dpy, w.id, static_cast<unsigned>(w.width), static_cast<unsigned>(w.height));
  XFlush(w.display->dpy);
}

int32_t NativeWindow::Width() const { return m_state->width; }

int32_t NativeWindow::Height() const { return m_state->height; }

void NativeWindow::SetShape(const std::vector<ShapeRect>& rects) {
  State& w = *m_state;
  if (w.layered || w.adopted) return;
  w.shape = rects;
  std::vector<XRectangle> wire;
  wire.reserve(rects.size());
  // Brace initialisation refuses narrowing at compile time, so the rectangles must already fit the
  // protocol's 16-bit fields.
  for (const ShapeRect& r : rects) wire.push_back(XRectangle{r.x, r.y, r.width, r.height});
  XShapeCombineRectangles(w.display->dpy, w.id, ShapeBounding, 0, 0, wire.data(), static_cast<int>(wire.size()),
                          ShapeSet, Unsorted);
  XFlush(w.display->dpy);
}

const std::vector<ShapeRect>& NativeWindow::Shape() const { return m_state->shape; }

void NativeWindow::Show(bool activate) {
  State& w = *m_state;
  if (activate) w.focusWhenMapped = true;
  XMapWindow(w.display->dpy, w.id);
  XFlush(w.display->dpy);
}

void NativeWindow::Minimise() {
  State& w = *m_state;
  Display::State& s = *w.display;
  // Set before the request goes out, so the WM_STATE change it causes finds the flag true and
  // raises no Iconified event.
  w.minimised = true;
  if (w.managed && WindowManagerRuns(s))
    XIconifyWindow(s.dpy, w.id, s.screen);
  else
    XUnmapWindow(s.dpy, w.id);
  XFlush(s.dpy);
}

void NativeWindow::Restore() {
  State& w = *m_state;
  // Cleared first for the same reason: the return to the normal state is then not reported as
  // Restored.
  w.minimised = false;
  XMapWindow(w.display->dpy, w.id);
  XFlush(w.display->dpy);
}

bool NativeWindow::IsMinimised() const { return m_state->minimised; }

void NativeWindow::SetTopmost(bool on) {
  State& w = *m_state;
  Display::State& s = *w.display;
  // Kept even when a window manager is asked, because MapNotify raises a topmost window again each
  // time it is mapped.
  w.topmost = on;
  if (w.managed && WindowManagerRuns(s))
    SendNetState(s, w.id, on, s.netWmStateAbove);
  else if (on)
    XRaiseWindow(s.dpy, w.id);
  XFlush(s.dpy);
}

bool NativeWindow::IsTopmost() const { return m_state->topmost; }

void NativeWindow::Focus() {
  TakeFocus(*m_state);
  XFlush(m_state->display->dpy);
}

void NativeWindow::SetTitle(const std::string& utf8) {
  State& w = *m_state;
  Display::State& s = *w.display;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const int n = static_cast<int>(utf8.size());
  // Written under both names, for window managers that read _NET_WM_NAME and for those that know
  // only WM_NAME. The length is in bytes, without a terminator.
  XChangeProperty(s.dpy, w.id, s.netWmName, s.utf8, 8, PropModeReplace, bytes, n);
  XChangeProperty(s.dpy, w.id, XA_WM_NAME, s.utf8, 8, PropModeReplace, bytes, n);
  XFlush(s.dpy);
}

void NativeWindow::SetCursor(PointerShape shape) {
  State& w = *m_state;
  Display::State& s = *w.display;
  const auto index = static_cast<size_t>(shape);
  // The shape's value is the index into kCursors, so the enum and the table must keep the same
  // order and length; a value past the table leaves the cursor unchanged.
  if (index >= sizeof kCursors / sizeof kCursors[0]) return;
  // Cursors are made on first use and kept in the Display's state, so windows of one Display share
  // them and the destructor here must not free them.
  if (!s.cursors[index]) {
    s.cursors[index] = XCreateFontCursor(s.dpy, kCursors[index].glyph);
    XFixesSetCursorName(s.dpy, s.cursors[index], kCursors[index].name);
  }
  XDefineCursor(s.dpy, w.id, s.cursors[index]);
  XFlush(s.dpy);
}

bool NativeWindow::GrabPointer() {
  State& w = *m_state;
  // The server answers at once, and refuses for instance when another client holds the pointer or
  // the window is not viewable.
  int answer =
      XGrabPointer(w.display->dpy, w.id, True, kGrabMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  w.grabbed = answer == GrabSuccess;
  XFlush(w.display->dpy);
  return w.grabbed;
}

void NativeWindow::UngrabPointer() {
  State& w = *m_state;
  if (!w.grabbed) return;
  w.grabbed = false;
  XUngrabPointer(w.display->dpy, CurrentTime);
  XFlush(w.display->dpy);
}

bool NativeWindow::PointerPosition(int32_t* x, int32_t* y, uint32_t* modifiers) {
  State& w = *m_state;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  // False means that the pointer is on another screen; the outputs are then left untouched. Each
  // output may be null when the caller does not need it.
  if (!XQueryPointer(w.display->dpy, w.id, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  if (x) *x = wx;
  if (y) *y = wy;
  if (modifiers) *modifiers = ModifierWord(mask);
  return true;
}

// Display.cpp's hooks into this file.
void HandleWindowEvent(Display::State& s, NativeWindow& window, XEvent& e) { HandleWindowEvent(s, *window.m_state, e); }

// No X event of the window stands behind this one: the sink gets it directly, with every field but
// the kind at its default. As in the handler, the sink may destroy the window, so nothing follows
// the call.
void TellDisplayChanged(NativeWindow& window) {
  NativeEvent e{};
  e.kind = NativeEventKind::DisplayChanged;
  Deliver(*window.m_state, e);
}

}  // namespace platform::x11
