// HoverScroll: the scrolling of a view while a drag holds the pointer beyond one of its edges. Each
// edge the pointer passes becomes active with the time it was passed; once the pointer has stayed
// beyond it for the wait, the view scrolls towards it by speed pixels a second for every 10 pixels
// of distance, in whole pixels: the time those pixels stand for is consumed and the fraction left
// over carries into the next pass, so the rate does not depend on how often the passes come.
#pragma once

#include <cstdint>

namespace table {

class HoverScroll {
 public:
  struct Settings {
    int32_t speed;  // pixels a second at a distance of 10 pixels; 0 or less: no hover scrolling
    int32_t wait;   // milliseconds beyond an edge before scrolling starts
  };
  struct Step {
    int32_t dx, dy;
  };
  // The scroll for one pass: the pointer (x, y) relative to a view of width x height at now (ms).
  Step Pass(uint32_t now, int32_t x, int32_t y, int32_t width, int32_t height, Settings settings);
  void Stop();
  void EnableHorizontal(bool on) { m_horizontal = on; }
  void EnableVertical(bool on) { m_vertical = on; }

 private:
  enum Edge { kLeft, kRight, kTop, kBottom, kEdges };
  // The signed step towards edge e, distance d beyond it, or 0.
  int32_t EdgeStep(Edge e, bool beyond, int32_t distance, uint32_t now, Settings settings);

  bool m_active[kEdges] = {};
  uint32_t m_start[kEdges] = {};
  bool m_horizontal = false, m_vertical = true;
};

}  // namespace table
