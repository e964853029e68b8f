#pragma once
// Shape: the rectangles of a window shape as the SHAPE extension takes them. Coordinates are 16-bit
// on the wire: a rectangle is clamped into the representable range, and one that has no width or
// height after clamping is dropped.

#include <cstdint>
#include <vector>

namespace platform::x11 {

struct ShapeRect {
  int16_t x;
  int16_t y;
  uint16_t width;
  uint16_t height;
};

// Appends the rectangle left, top, right (exclusive), bottom (exclusive) to out, clamped; false when
// nothing of it is left.
bool AppendShapeRect(int64_t left, int64_t top, int64_t right, int64_t bottom, std::vector<ShapeRect>* out);

}  // namespace platform::x11
