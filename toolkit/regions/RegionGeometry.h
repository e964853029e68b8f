// Rectangle arithmetic of the region engine. Rectangles are half-open: a point (x, y) lies in one
// when left <= x < right and top <= y < bottom, and two overlap when each starts before the other
// ends on both axes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "toolkit/IRegion.h"

namespace regiongeometry {

inline TRect RectOf(const Span& s) { return TRect{s.left, s.top, s.right, s.bottom}; }

inline bool HasArea(const TRect& r) { return r.left < r.right && r.top < r.bottom; }

inline bool Overlap(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline bool Holds(const TRect& r, int32_t x, int32_t y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

inline bool SameRect(const TRect& a, const TRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline TRect Union(const TRect& a, const TRect& b) {
  return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

inline TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

// List order: by top, then by left.
inline bool SortsBefore(const Span& s, int32_t top, int32_t left) {
  return s.top < top || (s.top == top && s.left < left);
}

// Offsets saturate instead of wrapping, so a moved span never turns inside out.
inline int32_t AddSat(int32_t v, int32_t d) {
  int64_t r = static_cast<int64_t>(v) + d;
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(r, INT32_MIN), INT32_MAX));
}

inline TRect Moved(const TRect& r, int32_t dx, int32_t dy) {
  return TRect{AddSat(r.left, dx), AddSat(r.top, dy), AddSat(r.right, dx), AddSat(r.bottom, dy)};
}

// A coordinate times a positive factor, truncated toward zero and kept within 32 bits.
inline int32_t ScaleCoord(int32_t v, double f) {
  double r = std::trunc(static_cast<double>(v) * f);
  if (r <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (r >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// The parts of s outside the overlapping cutter c, in list order: the band above c, the piece left
// of it, the piece right of it, the band below it. None when c covers s.
inline void AppendPiecesOutside(const TRect& s, const TRect& c, std::vector<TRect>* out) {
  int32_t top = std::max(s.top, c.top), bottom = std::min(s.bottom, c.bottom);
  if (c.top > s.top) out->push_back(TRect{s.left, s.top, s.right, c.top});
  if (c.left > s.left) out->push_back(TRect{s.left, top, c.left, bottom});
  if (c.right < s.right) out->push_back(TRect{c.right, top, s.right, bottom});
  if (c.bottom < s.bottom) out->push_back(TRect{s.left, c.bottom, s.right, s.bottom});
}

}  // namespace regiongeometry
