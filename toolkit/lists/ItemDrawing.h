#pragma once
// The colour arithmetic the item faces are drawn with.
//
// BlendColors(t, a, b): each ARGB channel t * a + (1 - t) * b, truncated toward zero, so t = 1 gives
// a and t = 0 gives b. A face mixed from several faces sums such blends channel by channel, each
// with the face's weight; the weights add up to 1, so no channel carries into the next.
//
// ColorLuminance: 0.3086 R + 0.6094 G + 0.082 B, truncated (0 to 255).

#include <cstdint>

namespace lists {

inline uint32_t BlendColors(double t, uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    double ca = (a >> shift) & 0xFF;
    double cb = (b >> shift) & 0xFF;
    out |= (static_cast<uint32_t>(t * ca + (1.0 - t) * cb) & 0xFF) << shift;
  }
  return out;
}

inline uint32_t ColorLuminance(uint32_t c) {
  double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return static_cast<uint32_t>(0.3086 * r + 0.6094 * g + 0.082 * b);
}

}  // namespace lists
