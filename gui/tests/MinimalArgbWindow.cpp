// The start benchmark's reference: the least a program does to show a frame. It connects to the
// display, maps one 32-bit ARGB window of the size it is given (440 x 150 without arguments),
// fills it with one opaque colour at each exposure and ends when it is asked to close, as a window
// manager asks.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const int width = argc > 1 ? std::atoi(argv[1]) : 440;
  const int height = argc > 2 ? std::atoi(argv[2]) : 150;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  XVisualInfo info;
  if (!XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info)) return 1;
  const Window root = RootWindow(display, info.screen);
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(display, root, info.visual, AllocNone);
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  const Window window =
      XCreateWindow(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 32,
                    InputOutput, info.visual, CWColormap | CWBorderPixel | CWBackPixel, &attributes);
  char name[] = "reference";
  XClassHint hint{name, name};
  XSetClassHint(display, window, &hint);
  XStoreName(display, window, name);
  Atom close = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &close, 1);
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, 0xFFF28C28u);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == Expose) {
      XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XFlush(display);
    } else if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == close) {
      break;
    }
  }
  XFreeGC(display, gc);
  XCloseDisplay(display);
  return 0;
}
