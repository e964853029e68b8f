#include "platform/x11/SplashWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>

#include "platform/Deadline.h"

namespace platform::x11 {

// How long Open waits for the server to show the window before it paints it.
constexpr uint32_t kFirstPaintMs = 2000;

struct SplashWindow::State {
  ::Display* display = nullptr;
  Window window = 0;
  Pixmap picture = 0;
  GC gc = nullptr;
  int width = 0;
  int height = 0;

  void Paint(int x, int y, int w, int h) {
    XCopyArea(display, picture, window, gc, x, y, unsigned(w), unsigned(h), x, y);
  }
  // The events that have arrived; true when the left button was released over the window.
  bool Handle() {
    bool clicked = false;
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == Expose) {
        Paint(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
        painted = true;
      } else if (e.type == VisibilityNotify && e.xvisibility.state != VisibilityUnobscured) {
        XRaiseWindow(display, window);
      } else if (e.type == ButtonRelease && e.xbutton.button == Button1 && e.xbutton.x >= 0 && e.xbutton.y >= 0 &&
                 e.xbutton.x < width && e.xbutton.y < height) {
        clicked = true;
      }
    }
    XFlush(display);
    return clicked;
  }
  // Painted once the server shows it, so the picture is there before the loading it stands for
  // begins; a server that does not expose it in time leaves it to the later events.
  void WaitForFirstPaint() {
    Deadline deadline(kFirstPaintMs);
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    while (!painted && !deadline.Expired()) {
      Handle();
      if (!painted && poll(&p, 1, deadline.PollTimeoutMs()) <= 0) break;
    }
    XSync(display, False);
  }

  bool painted = false;

  ~State() {
    if (gc) XFreeGC(display, gc);
    if (picture) XFreePixmap(display, picture);
    if (window) XDestroyWindow(display, window);
    if (display) XCloseDisplay(display);
  }
};

namespace {

struct Area {
  int x, y, width, height;
};

// The desktop's work area (of the current desktop) when a window manager publishes it, else the
// screen.
Area WorkArea(::Display* d) {
  const int screen = DefaultScreen(d);
  Area area{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, RootWindow(d, screen), XInternAtom(d, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 4) {
    const long* v = reinterpret_cast<const long*>(data);
    if (v[2] > 0 && v[3] > 0) area = Area{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
  }
  if (data) XFree(data);
  return area;
}

int Shift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// 8 bits of a channel into the visual's field of the mask.
unsigned long Channel(uint8_t value, unsigned long mask) {
  const int shift = Shift(mask);
  const unsigned long field = mask >> shift;
  return ((value * field + 127) / 255) << shift;
}

// The picture as a pixmap of the screen's format, the server's copy that every repaint comes from.
Pixmap MakePicture(::Display* d, Window window, const std::vector<uint8_t>& rgb, int width, int height) {
  const int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  const int depth = DefaultDepth(d, screen);
  XImage* image = XCreateImage(d, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(width), unsigned(height), 32, 0);
  if (!image) return 0;
  image->data = static_cast<char*>(std::calloc(size_t(image->bytes_per_line), size_t(height)));
  if (!image->data) {
    XDestroyImage(image);
    return 0;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
      XPutPixel(image, x, y,
                Channel(p[0], visual->red_mask) | Channel(p[1], visual->green_mask) | Channel(p[2], visual->blue_mask));
    }
  Pixmap pixmap = XCreatePixmap(d, window, unsigned(width), unsigned(height), unsigned(depth));
  GC gc = XCreateGC(d, pixmap, 0, nullptr);
  XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
  XFreeGC(d, gc);
  XDestroyImage(image);  // frees the pixel buffer too
  return pixmap;
}

void SetNames(::Display* d, Window window, const std::string& title) {
  XStoreName(d, window, title.c_str());
  XChangeProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
  Atom splash = XInternAtom(d, "_NET_WM_WINDOW_TYPE_SPLASH", False);
  XChangeProperty(d, window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&splash), 1);
}

}  // namespace

std::unique_ptr<SplashWindow> SplashWindow::Open(const std::vector<uint8_t>& rgb, int width, int height,
                                                 const std::string& title) {
  if (width < 1 || height < 1 || rgb.size() != size_t(width) * size_t(height) * 3) return nullptr;
  XInitThreads();
  auto s = std::make_unique<State>();
  s->display = XOpenDisplay(nullptr);
  if (!s->display) return nullptr;
  ::Display* d = s->display;
  s->width = width;
  s->height = height;
  const Area area = WorkArea(d);
  const int x = area.x + area.width / 2 - width / 2, y = area.y + area.height / 2 - height / 2;
  // Override-redirect: no window manager moves it, frames it or puts other windows over it unasked.
  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | VisibilityChangeMask;
  attributes.background_pixmap = None;
  s->window = XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height), 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixmap, &attributes);
  if (!s->window) return nullptr;
  SetNames(d, s->window, title);
  s->picture = MakePicture(d, s->window, rgb, width, height);
  if (!s->picture) return nullptr;
  s->gc = XCreateGC(d, s->window, 0, nullptr);
  XMapRaised(d, s->window);
  XFlush(d);
  s->WaitForFirstPaint();
  return std::unique_ptr<SplashWindow>(new SplashWindow(std::move(s)));
}

SplashWindow::SplashWindow(std::unique_ptr<State> state) : m_state(std::move(state)) {}

SplashWindow::~SplashWindow() = default;

int SplashWindow::Fd() const { return ConnectionNumber(m_state->display); }

unsigned long SplashWindow::Id() const { return m_state->window; }

SplashInput SplashWindow::ProcessEvents() {
  return m_state->Handle() ? SplashInput::Clicked : SplashInput::NoClick;
}

}  // namespace platform::x11
