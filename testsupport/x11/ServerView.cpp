/*
 * Looks at an X server and acts on it from outside the program under test. ServerView reads
 * windows, pixels, focus, pointer and cursor and sets properties of the root, while FakeInput
 * sends pointer and key events through the XTest extension. Each opens a connection of its own,
 * and without one the calls do nothing or return an empty answer. Pixels are kept raw together
 * with the visual's masks and are decoded only when Argb is called. Queries on a window that may
 * vanish run under QuietErrors.
 */
#include "testsupport/x11/ServerView.h"

#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

namespace testsupport {

namespace {

::Display* Dpy(void* d) { return static_cast<::Display*>(d); }

// A channel of the pixel scaled from its mask's width to 8 bits.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  // Without this return an empty mask would keep the search for its lowest set bit from ending.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t max = mask >> shift;
  // Adding half of max rounds to the nearest value. With mask 0xF800 and pixel 0x8000, the channel
  // is 16 of 31, and (16 * 255 + 15) / 31 gives 132.
  return (((pixel & mask) >> shift) * 255 + max / 2) / max;
}

}  // namespace

uint32_t ServerImage::Argb(int x, int y) const {
  const uint32_t p = Raw(x, y);
  // In a 32-bit deep window the bits that no colour mask claims hold the alpha; masks 0xFF0000,
  // 0xFF00 and 0xFF leave 0xFF000000. At other depths the pixel counts as opaque.
  const uint32_t rest = depth == 32 ? ~(redMask | greenMask | blueMask) : 0;
  const uint32_t alpha = rest ? Channel(p, rest) : 0xFF;
  return alpha << 24 | Channel(p, redMask) << 16 | Channel(p, greenMask) << 8 | Channel(p, blueMask);
}

PngPicture OpaquePicture(const ServerImage& image) {
  PngPicture picture{image.width, image.height, {}};
  picture.pixels.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) picture.pixels.push_back(image.Argb(x, y) | 0xFF000000u);
  return picture;
}

ServerView::ServerView(const std::string& displayName) { m_display = XOpenDisplay(displayName.c_str()); }

ServerView::~ServerView() {
  if (m_display) XCloseDisplay(Dpy(m_display));
}

unsigned long ServerView::Root() const { return m_display ? DefaultRootWindow(Dpy(m_display)) : 0; }

namespace {

// Errors of a window that went away meanwhile are answers here, not faults.
int IgnoreErrors(::Display*, XErrorEvent*) { return 0; }

// Xlib's error handler is shared by the whole process, so it is swapped only for the life of this
// object. The first XSync lets errors of earlier requests reach the old handler; the one in the
// destructor collects those of the quiet span before the old handler returns.
struct QuietErrors {
  explicit QuietErrors(::Display* d) : dpy(d) {
    XSync(dpy, False);
    old = XSetErrorHandler(&IgnoreErrors);
  }
  ~QuietErrors() {
    XSync(dpy, False);
    XSetErrorHandler(old);
  }
  ::Display* dpy;
  int (*old)(::Display*, XErrorEvent*);
};

}  // namespace

WindowFacts ServerView::Facts(unsigned long window) {
  WindowFacts f;
  if (!m_display) return f;
  ::Display* dpy = Dpy(m_display);
  QuietErrors quiet(dpy);
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, window, &a)) return f;
  f.exists = true;
  f.viewable = a.map_state == IsViewable;
  f.overrideRedirect = a.override_redirect;
  Window child = 0;
  int rx = 0, ry = 0;
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
  // The translated point is the corner inside the border. Taking the border off gives the outer
  // corner: 12 with a border of 2 becomes 10. Width and height remain those of the inside.
  f.x = rx - a.border_width;
  f.y = ry - a.border_width;
  f.width = a.width;
  f.height = a.height;
  f.depth = a.depth;
  f.visual = XVisualIDFromVisual(a.visual);
  return f;
}

std::vector<unsigned long> ServerView::TopWindows() {
  std::vector<unsigned long> windows;
  if (!m_display) return windows;
  ::Display* dpy = Dpy(m_display);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
    windows.assign(children, children + count);
  if (children) XFree(children);
  return windows;
}

// The server lists children from bottom to top, so a larger index is nearer the front; -1 means
// that the window is not a child of the root.
int ServerView::StackIndex(unsigned long window) {
  const std::vector<unsigned long> windows = TopWindows();
  for (size_t i = 0; i < windows.size(); ++i)
    if (windows[i] == window) return static_cast<int>(i);
  return -1;
}

// The rectangles are relative to the window's own origin. A window without a shape of its own
// still reports one rectangle covering its bounds.
std::vector<WindowRect> ServerView::Shape(unsigned long window) {
  std::vector<WindowRect> out;
  if (!m_display) return out;
  ::Display* dpy = Dpy(m_display);
  QuietErrors quiet(dpy);
  int count = 0, ordering = 0;
  XRectangle* back = XShapeGetRectangles(dpy, window, ShapeBounding, &count, &ordering);
  for (int i = 0; i < count; ++i) out.push_back(WindowRect{back[i].x, back[i].y, back[i].width, back[i].height});
  if (back) XFree(back);
  return out;
}

ServerImage ServerView::Image(unsigned long window, const WindowRect& area) {
  ServerImage out;
  if (!m_display || area.width <= 0 || area.height <= 0) return out;
  ::Display* dpy = Dpy(m_display);
  QuietErrors quiet(dpy);
  // Window 0 stands for the root, which gives a picture of the screen.
  Window w = window ? window : DefaultRootWindow(dpy);
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return out;
  XImage* image = XGetImage(dpy, w, area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  // XGetImage fails when the area reaches outside the window or the window is not viewable; the
  // error is swallowed and the caller gets the empty image.
  if (!image) return out;
  out.width = image->width;
  out.height = image->height;
  out.depth = image->depth;
  out.redMask = static_cast<uint32_t>(a.visual->red_mask);
  out.greenMask = static_cast<uint32_t>(a.visual->green_mask);
  out.blueMask = static_cast<uint32_t>(a.visual->blue_mask);
  // Pixels are stored row by row from the top. XGetPixel hides the byte order and the padding of
  // the server's image format.
  out.raw.reserve(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.raw.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)));
  XDestroyImage(image);
  return out;
}

unsigned long ServerView::Focus() {
  if (!m_display) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(Dpy(m_display), &focus, &revert);
  // PointerRoot means that the focus follows the pointer and no window holds it, so it is told as
  // 0, just like None.
  return focus == PointerRoot ? 0 : focus;
}

bool ServerView::Pointer(int* x, int* y) {
  if (!m_display) return false;
  ::Display* dpy = Dpy(m_display);
  Window root = 0, child = 0;
  int wx = 0, wy = 0;
  unsigned int mask = 0;
  return XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, x, y, &wx, &wy, &mask);
}

std::string ServerView::CursorName() {
  if (!m_display) return {};
  XFixesCursorImage* image = XFixesGetCursorImage(Dpy(m_display));
  if (!image) return {};
  // The name is copied before the XFree, because it lies in the same block as the image. A cursor
  // without a name gives an empty string.
  std::string name = image->name ? image->name : "";
  XFree(image);
  return name;
}

bool ServerView::CursorInvisible() {
  if (!m_display) return false;
  XFixesCursorImage* image = XFixesGetCursorImage(Dpy(m_display));
  if (!image) return false;
  // XFixes pixels are ARGB in the low 32 bits of a long. One pixel with a non-zero top byte is
  // enough to make the cursor visible.
  bool invisible = true;
  for (size_t i = 0; i < size_t(image->width) * image->height; ++i)
    invisible = invisible && (image->pixels[i] >> 24) == 0;
  XFree(image);
  return invisible;
}

std::string ServerView::TextProperty(unsigned long window, const char* name) {
  if (!m_display) return {};
  ::Display* dpy = Dpy(m_display);
  QuietErrors quiet(dpy);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  // The length counts units of 32 bits, so 4096 reads at most 16384 bytes. Properties of another
  // format than 8 are not text and give an empty string.
  if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 4096, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 8)
    out.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return out;
}

// This is what a window manager sends for the close button. It is a request only: the program
// decides whether the window goes, so a return from here does not mean that it is closed.
void ServerView::AskToClose(unsigned long window) {
  if (!m_display) return;
  ::Display* dpy = Dpy(m_display);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window, False, NoEventMask, &e);
  XSync(dpy, False);
}

bool ServerView::SetRootColour(uint32_t colour) {
  if (!m_display) return false;
  ::Display* dpy = Dpy(m_display);
  const int screen = DefaultScreen(dpy);
  Window root = RootWindow(dpy, screen);
  // A connection of its own, kept by the server after it closes (RetainPermanent), owns the pixmap.
  ::Display* owner = XOpenDisplay(DisplayString(dpy));
  if (!owner) return false;
  Pixmap pixmap = XCreatePixmap(owner, root, 1, 1, static_cast<unsigned>(DefaultDepth(owner, screen)));
  XColor c{};
  // The factor 257 spreads 8 bits over 16 so that both ends are met: 0xFF becomes 0xFFFF and 0x80
  // becomes 0x8080.
  c.red = static_cast<unsigned short>(((colour >> 16) & 0xFF) * 257);
  c.green = static_cast<unsigned short>(((colour >> 8) & 0xFF) * 257);
  c.blue = static_cast<unsigned short>((colour & 0xFF) * 257);
  // Fills in c.pixel, the value that the foreground below needs.
  XAllocColor(owner, DefaultColormap(owner, screen), &c);
  GC gc = XCreateGC(owner, pixmap, 0, nullptr);
  XSetForeground(owner, gc, c.pixel);
  XFillRectangle(owner, pixmap, gc, 0, 0, 1, 1);
  XFreeGC(owner, gc);
  // Compositing managers look for the root's picture under this property. The pixmap's ID is an
  // unsigned long, the size Xlib expects of a format 32 item.
  XChangeProperty(owner, root, XInternAtom(owner, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pixmap), 1);
  XSetWindowBackgroundPixmap(owner, root, pixmap);
  // A new background shows only where the window is repainted, so the root is cleared to bring it
  // up at once.
  XClearWindow(owner, root);
  // Must come before the close, which would otherwise free the pixmap that the property names.
  XSetCloseDownMode(owner, RetainPermanent);
  XSync(owner, False);
  XCloseDisplay(owner);
  return true;
}

void ServerView::SetWorkArea(const WindowRect& area) {
  if (!m_display) return;
  ::Display* dpy = Dpy(m_display);
  long values[4] = {area.x, area.y, area.width, area.height};  // format-32 items go as longs
  XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(values), 4);
  XSync(dpy, False);
}

bool ServerView::CompositorRuns() {
  if (!m_display) return false;
  ::Display* dpy = Dpy(m_display);
  // The selection is named per screen, as _NET_WM_CM_S0 for screen 0. A running compositing
  // manager owns it, so an owner is the sign that one has started.
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy));
  return XGetSelectionOwner(dpy, XInternAtom(dpy, selection.c_str(), False)) != None;
}

FakeInput::FakeInput(const std::string& displayName) {
  ::Display* dpy = XOpenDisplay(displayName.c_str());
  int event = 0, error = 0, major = 0, minor = 0;
  // Without the XTest extension the connection is dropped, so a null m_display covers both
  // failures and the other methods need only one check.
  if (dpy && !XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
    XCloseDisplay(dpy);
    dpy = nullptr;
  }
  m_display = dpy;
}

FakeInput::~FakeInput() {
  if (!m_display) return;
  ::Display* dpy = Dpy(m_display);
  // The keyboard map belongs to the server and outlives this connection, so the borrowed keycode
  // is emptied again.
  if (m_spare) {
    KeySym none[] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(dpy, static_cast<int>(m_spare), 2, none, 1);
    XSync(dpy, False);
  }
  XCloseDisplay(dpy);
}

void FakeInput::MoveTo(int x, int y) {
  if (!m_display) return;
  XTestFakeMotionEvent(Dpy(m_display), -1, x, y, CurrentTime);
  // The round trip makes the server take the event before the call returns, which keeps later
  // queries on another connection behind it.
  XSync(Dpy(m_display), False);
}

void FakeInput::Button(int button, bool press) {
  if (!m_display) return;
  XTestFakeButtonEvent(Dpy(m_display), static_cast<unsigned>(button), press, CurrentTime);
  XSync(Dpy(m_display), False);
}

void FakeInput::Click(int button) {
  Button(button, true);
  Button(button, false);
}

// Prefers a key that already carries the symbol and otherwise lends the symbol to one spare, empty
// keycode. The spare holds one symbol at a time and is mapped anew when another is asked for.
// Needs an open connection, which Key checks first; 0 means that no keycode could be had.
unsigned FakeInput::Keycode(unsigned long keysym) {
  ::Display* dpy = Dpy(m_display);
  if (KeyCode code = XKeysymToKeycode(dpy, keysym)) return code;
  if (m_spare && m_spareSym == keysym) return m_spare;
  if (!m_spare) {
    // A keycode with no symbols, for the symbol the map lacks.
    int low = 0, high = 0, per = 0;
    XDisplayKeycodes(dpy, &low, &high);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(low), high - low + 1, &per);
    for (int code = high; map && code >= low && !m_spare; --code) {
      bool empty = true;
      // The map holds per symbols for each keycode, counted from low: with low 8 and per 7,
      // keycode 10 has entries 14 to 20. Only a keycode with all of them empty is taken.
      for (int i = 0; i < per; ++i) empty &= map[(code - low) * per + i] == NoSymbol;
      if (empty) m_spare = static_cast<unsigned>(code);
    }
    if (map) XFree(map);
    if (!m_spare) return 0;
  }
  // The symbol stands on both levels, so a held Shift does not change what the key gives.
  KeySym both[] = {keysym, keysym};
  XChangeKeyboardMapping(dpy, static_cast<int>(m_spare), 2, both, 1);
  XSync(dpy, False);
  m_spareSym = keysym;
  return m_spare;
}

bool FakeInput::Key(unsigned long keysym, bool press) {
  if (!m_display) return false;
  unsigned code = Keycode(keysym);
  if (!code) return false;
  XTestFakeKeyEvent(Dpy(m_display), code, press, CurrentTime);
  XSync(Dpy(m_display), False);
  return true;
}

// The release is sent only if the press found a keycode.
bool FakeInput::Tap(unsigned long keysym) { return Key(keysym, true) && Key(keysym, false); }

bool FakeInput::Type(const std::string& text) {
  // The shifted characters of a US keyboard and the key each stands on.
  static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
  // Both strings run in step: '!' is at index 1 of the first, and index 1 here is '1', the key
  // pressed with Shift.
  static const char kPlain[] = "`1234567890-=[]\\;',./";
  constexpr unsigned long kShift = 0xFFE1;  // Shift_L
  bool typed = true;
  for (char c : text) {
    // Printable ASCII characters have keysyms equal to their codes, so the byte serves as the
    // keysym.
    unsigned long key = static_cast<unsigned char>(c);
    bool shift = false;
    // Letters are typed by their lower-case key with Shift. In the branch after it, the test of c
    // keeps a zero byte out, since strchr would find the string's terminator for it.
    if (c >= 'A' && c <= 'Z') {
      key = static_cast<unsigned long>(c - 'A' + 'a');
      shift = true;
    } else if (const char* at = std::strchr(kShifted, c); at && c) {
      key = static_cast<unsigned char>(kPlain[at - kShifted]);
      shift = true;
    }
    if (shift) Key(kShift, true);
    // Tap stands first so that it runs even after an earlier failure: the rest of the text is
    // still typed, and the result is false if one character failed.
    typed = Tap(key) && typed;
    if (shift) Key(kShift, false);
  }
  return typed;
}

}  // namespace testsupport
