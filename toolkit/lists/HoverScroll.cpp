#include "toolkit/lists/HoverScroll.h"

namespace table {

// With t the milliseconds beyond the edge after the wait and d the distance, the view has moved
// t x d x speed / 10000 pixels (at d = 10 that is speed pixels a second). The whole pixels are
// scrolled and the start advances by the time they stand for, step x 10000 / (speed x d).
int32_t HoverScroll::EdgeStep(Edge e, bool beyond, int32_t distance, uint32_t now, Settings s) {
  if (!beyond) {
    m_active[e] = false;
    return 0;
  }
  if (!m_active[e]) {
    m_active[e] = true;
    m_start[e] = now;
    return 0;
  }
  const int64_t t = static_cast<int64_t>(static_cast<int32_t>(now - m_start[e])) - s.wait;
  if (t <= 0) return 0;
  const int64_t step = t * distance * s.speed / 10000;
  if (step == 0) return 0;
  m_start[e] += static_cast<uint32_t>(step * 10000 / s.speed / distance);
  const int32_t pixels = static_cast<int32_t>(step);
  return e == kLeft || e == kTop ? -pixels : pixels;
}

HoverScroll::Step HoverScroll::Pass(uint32_t now, int32_t x, int32_t y, int32_t width, int32_t height, Settings s) {
  Step step{0, 0};
  if (s.speed <= 0) {
    Stop();
    return step;
  }
  if (s.wait < 0) s.wait = 0;
  if (m_horizontal) {
    step.dx += EdgeStep(kLeft, x < 0, -x, now, s);
    step.dx += EdgeStep(kRight, x >= width, x - width + 1, now, s);
  }
  if (m_vertical) {
    step.dy += EdgeStep(kTop, y < 0, -y, now, s);
    step.dy += EdgeStep(kBottom, y >= height, y - height + 1, now, s);
  }
  return step;
}

void HoverScroll::Stop() {
  for (bool& a : m_active) a = false;
}

}  // namespace table
