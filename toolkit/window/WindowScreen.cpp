// The window on the screen: its monitors, the dithering check, keep-on-screen, and the way between
// window, client and screen coordinates.
#include <climits>
#include <cmath>

#include "platform/x11/Display.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/window/Window.h"
#include "toolkit/window/WindowNative.h"

namespace {

// Dithering is for screens that keep fewer than 24 bits a pixel.
constexpr uint8_t kTrueColourBits = 24;

bool Overlaps(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The smaller of two channel counts, where 0 (not measured) gives way to any measured count.
uint8_t Fewer(uint8_t a, uint8_t b) {
  if (!a) return b;
  if (!b) return a;
  return a < b ? a : b;
}

}  // namespace

int32_t Window::EnumerateMonitors(TArray<MonitorRecord>* out) {
  std::vector<MonitorRecord> monitors;
  for (const platform::x11::MonitorInfo& m : ToolkitContext::Instance().Loop().Monitors())
    monitors.push_back(MonitorRecord{{m.rect.left, m.rect.top, m.rect.right, m.rect.bottom},
                                     m.bitsPerPixel,
                                     m.redBits,
                                     m.greenBits,
                                     m.blueBits,
                                     m.handle});
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_monitors = monitors;
  }
  if (out) {
    out->RemoveAll();
    for (const MonitorRecord& m : monitors) out->Append(m);
  }
  return static_cast<int32_t>(monitors.size());
}

std::vector<MonitorRecord> Window::Monitors() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  return m_monitors;
}

uint32_t Window::DitherDepth() {
  if (!(State() & kWindowDither)) return 0;
  std::lock_guard<std::mutex> guard(m_stateLock);
  return m_ditherDepth;
}

// Under m_stateLock: where the window's outline lies on the screen.
TRect Window::NativeScreenRect() {
  TRect b = m_outlineBounds;
  return TRect{m_screen.x + b.left, m_screen.y + b.top, m_screen.x + b.right, m_screen.y + b.bottom};
}

void Window::RecheckDithering() {
  uint8_t bits = 0, red = 0, green = 0, blue = 0;
  bool first = true;
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    const TRect on = NativeScreenRect();
    for (const MonitorRecord& m : m_monitors) {
      if (!Overlaps(on, m.rect)) continue;
      bits = first ? m.bitsPerPixel : std::min(bits, m.bitsPerPixel);
      red = Fewer(red, m.redBits);
      green = Fewer(green, m.greenBits);
      blue = Fewer(blue, m.blueBits);
      first = false;
    }
  }
  const bool dither = ToolkitContext::Instance().Windows().DitheringEnabled() && bits > 0 && bits < kTrueColourBits;
  const uint32_t depth = dither ? (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue : 0;
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    const bool dithering = (State() & kWindowDither) != 0;
    if (dithering == dither && (!dither || depth == m_ditherDepth)) return;
    m_ditherDepth = depth;
    if (dither)
      m_state.fetch_or(kWindowDither, std::memory_order_acq_rel);
    else
      m_state.fetch_and(~static_cast<uint32_t>(kWindowDither), std::memory_order_acq_rel);
  }
  // Every pixel goes to the screen again in the new form.
  QueueFullRepaint();
}

void Window::KeepOnScreen(TRect* rect) {
  if (!rect) return;
  const std::vector<MonitorRecord> monitors = Monitors();
  // What of the rectangle, moved by (dx, dy), lies on no monitor.
  auto offScreen = [&monitors, rect](int32_t dx, int32_t dy) {
    Region rest(RegionLocking::None);
    rest.SetRect(rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy);
    for (const MonitorRecord& m : monitors) rest.CombineRect(&m.rect, kRegionSubtract);
    return rest.IsNotEmpty();
  };
  if (!offScreen(0, 0)) return;
  int64_t best = INT32_MAX;
  TPoint move{0, 0};
  bool found = false;
  for (const MonitorRecord& m : monitors) {
    // The corners upper-left, upper-right, lower-left, lower-right.
    for (int corner = 0; corner < 4; ++corner) {
      const bool right = corner & 1, lower = corner & 2;
      const int32_t dx = right ? m.rect.right - rect->right : m.rect.left - rect->left;
      const int32_t dy = lower ? m.rect.bottom - rect->bottom : m.rect.top - rect->top;
      const struct {
        int32_t x, y;
        int64_t distance;
      } tries[] = {{dx, 0, std::llabs(dx)},
                   {0, dy, std::llabs(dy)},
                   {dx, dy, static_cast<int64_t>(std::sqrt(double(dx) * dx + double(dy) * dy))}};
      for (const auto& t : tries) {
        if (t.distance >= best || offScreen(t.x, t.y)) continue;
        best = t.distance;
        move = TPoint{t.x, t.y};
        found = true;
      }
    }
  }
  if (!found) return;
  rect->left += move.x;
  rect->right += move.x;
  rect->top += move.y;
  rect->bottom += move.y;
}

void Window::ScreenPosition(TPoint* out) {
  std::lock_guard<std::mutex> guard(m_stateLock);
  *out = m_screen;
}

TPoint Window::Origin() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  return m_origin;
}

void Window::ClientToScreen(TPoint* point) {
  if (!point) return;
  std::lock_guard<std::mutex> guard(m_stateLock);
  // Window coordinates are client ones minus the origin, and the native window sits at the screen
  // position minus the origin: window point (0, 0) is the screen position itself.
  point->x += m_screen.x;
  point->y += m_screen.y;
}

namespace {

// Where the element lies in window coordinates; (0, 0) for no element; false for an element that
// is not one of this toolkit's.
bool ElementPosition(IElement* element, TPoint* out) {
  *out = TPoint{0, 0};
  if (!element) return true;
  Element* plain = Element::From(element);
  if (!plain) return false;
  IToolkitWindow* window = plain->AcquireWindow();
  ElementGeometry g = plain->GeometryForCaller(window);
  if (window) window->Release();
  *out = TPoint{g.x, g.y};
  return true;
}

}  // namespace

bool Window::GetCursorPos(TPoint* out, IElement* element) {
  TPoint at{0, 0};
  if (!out || !GetHandle() || !ElementPosition(element, &at)) return false;
  int32_t x = 0, y = 0;
  bool got = false;
  // Off the GUI thread the pointer is asked over the thread's own connection: elements ask while
  // they are attached, under the input lock that the GUI thread's dispatcher waits for, so a wait
  // for the GUI thread here could never end.
  if (ToolkitContext::Instance().Loop().OnGuiThread())
    got = m_native->PointerPosition(&x, &y);
  else
    got = platform::x11::Display::PointerIn(static_cast<unsigned long>(GetHandle()), &x, &y);
  if (!got) return false;
  const TPoint origin = Origin();
  *out = TPoint{x - origin.x - at.x, y - origin.y - at.y};
  return true;
}

bool Window::SetCursorPos(const TPoint* point, IElement* element) {
  TPoint at{0, 0};
  if (!point || !GetHandle() || !ElementPosition(element, &at)) return false;
  TPoint screen{point->x + at.x, point->y + at.y};
  ClientToScreen(&screen);
  ToolkitContext& context = ToolkitContext::Instance();
  context.Loop().CallOnGuiThread(
      [&context, screen] {
        if (platform::x11::Display* display = context.Loop().Display()) display->WarpPointer(screen.x, screen.y);
      },
      &m_ending);
  return true;
}
