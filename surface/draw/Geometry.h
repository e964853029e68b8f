// Geometry: the rectangle arithmetic of the drawing driver and its kernels. Rectangles are
// half-open (right and bottom exclusive); two overlap when both have area and each starts before
// the other ends on both axes. Coordinates from callers are kept within kReach, so sums of a
// coordinate, an origin and a size never overflow (no surface comes near it).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "toolkit/IRegion.h"

namespace geometry {

constexpr int64_t kReach = int64_t{1} << 30;

inline int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kReach, kReach)); }

// A double turned into a coordinate: truncated toward zero, kept within the reach; not a number
// counts as 0.
inline int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::trunc(std::clamp(v, -static_cast<double>(kReach), static_cast<double>(kReach))));
}
inline int32_t Floor(double v) { return Trunc(std::floor(v)); }
inline int32_t Ceil(double v) { return Trunc(std::ceil(v)); }

// A rectangle with room for sums of coordinates.
struct Rect64 {
  int64_t left, top, right, bottom;

  static Rect64 Of(const TRect& r) { return Rect64{r.left, r.top, r.right, r.bottom}; }
  TRect Narrow() const { return TRect{Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)}; }
  int64_t Width() const { return right - left; }
  int64_t Height() const { return bottom - top; }
  bool HasArea() const { return left < right && top < bottom; }
  Rect64 Moved(int64_t dx, int64_t dy) const { return Rect64{left + dx, top + dy, right + dx, bottom + dy}; }
};

inline bool Overlaps(const Rect64& a, const Rect64& b) {
  return a.HasArea() && b.HasArea() && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline Rect64 Intersect(const Rect64& a, const Rect64& b) {
  return Rect64{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

inline bool HasArea(const TRect& r) { return r.left < r.right && r.top < r.bottom; }
// In 64 bits: a caller's rectangle may span more than 32 bits can count.
inline int64_t Width(const TRect& r) { return int64_t{r.right} - r.left; }
inline int64_t Height(const TRect& r) { return int64_t{r.bottom} - r.top; }

// A rectangle from coordinates that may lie anywhere: each clamped within the reach.
inline TRect RectOf(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return Rect64{left, top, right, bottom}.Narrow();
}

// Floor division and the smallest integer not below a quotient, for exact edge searches.
inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

}  // namespace geometry
