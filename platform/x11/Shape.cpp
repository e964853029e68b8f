#include "platform/x11/Shape.h"

#include <algorithm>

namespace platform::x11 {

namespace {

// Positions are signed 16-bit and sizes unsigned 16-bit, so a rectangle can reach at most 65535
// pixels past its own start; both ends are clamped into what a position can name.
constexpr int64_t kMinPos = INT16_MIN;
constexpr int64_t kMaxPos = INT16_MAX;

int64_t Clamp(int64_t v) { return std::min(std::max(v, kMinPos), kMaxPos); }

}  // namespace

bool AppendShapeRect(int64_t left, int64_t top, int64_t right, int64_t bottom, std::vector<ShapeRect>* out) {
  int64_t l = Clamp(left), t = Clamp(top), r = Clamp(right), b = Clamp(bottom);
  if (l >= r || t >= b) return false;
  out->push_back(
      {static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<uint16_t>(r - l), static_cast<uint16_t>(b - t)});
  return true;
}

}  // namespace platform::x11
