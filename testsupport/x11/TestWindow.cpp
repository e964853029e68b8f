/*
 * Makes a window over an Xlib connection of its own and passes bounding shapes to and from the X
 * server. The constructor opens the connection that the other methods use; when that fails,
 * m_display stays null and they return early.
 */
#include "testsupport/x11/TestWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace testsupport {

namespace {
::Display* Dpy(void* d) { return static_cast<::Display*>(d); }
}  // namespace

TestWindow::TestWindow(const std::string& displayName, int x, int y, int width, int height, uint32_t colour) {
  ::Display* dpy = XOpenDisplay(displayName.c_str());
  if (!dpy) return;
  m_display = dpy;
  m_window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, colour);
  XMapWindow(dpy, m_window);
  // Waits until the server has processed both requests, so a second connection can already look
  // the window up by its Id().
  XSync(dpy, False);
}

TestWindow::~TestWindow() {
  if (!m_display) return;
  XDestroyWindow(Dpy(m_display), m_window);
  XCloseDisplay(Dpy(m_display));
}

bool TestWindow::SetShape(const std::vector<WindowRect>& rects) {
  int event = 0, error = 0;
  if (!m_display || !XShapeQueryExtension(Dpy(m_display), &event, &error)) return false;
  std::vector<XRectangle> wire;
  for (const WindowRect& r : rects)
    wire.push_back(XRectangle{static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.width),
                              static_cast<unsigned short>(r.height)});
  // ShapeSet replaces the former shape, so an empty list leaves an empty bounding region rather
  // than the default rectangle. Unsorted lets callers pass the rectangles in any order.
  XShapeCombineRectangles(Dpy(m_display), m_window, ShapeBounding, 0, 0, wire.data(), static_cast<int>(wire.size()),
                          ShapeSet, Unsorted);
  XSync(Dpy(m_display), False);
  return true;
}

std::vector<WindowRect> TestWindow::Shape() {
  std::vector<WindowRect> out;
  if (!m_display) return out;
  int count = 0, ordering = 0;
  XRectangle* back = XShapeGetRectangles(Dpy(m_display), m_window, ShapeBounding, &count, &ordering);
  for (int i = 0; i < count; ++i) out.push_back(WindowRect{back[i].x, back[i].y, back[i].width, back[i].height});
  if (back) XFree(back);
  return out;
}

}  // namespace testsupport
