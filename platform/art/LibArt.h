#pragma once
// LibArt: the polygon coverage library libart_lgpl, opened at run time by its soname only (never a
// path, so no working or skin folder can supply it), and the four functions its callers use,
// looked up by name. Each library that links this keeps a binding of its own; without the library,
// or without one of its functions, the operations that need it are refused and everything else
// works.
//
// Threading: Bind and Unbind run at a library's first attach and last detach (and in tests); Get
// may be called from any thread and binds the soname once when neither ran yet.

#include <libart_lgpl/art_svp.h>
#include <libart_lgpl/art_svp_render_aa.h>
#include <libart_lgpl/art_svp_vpath_stroke.h>
#include <libart_lgpl/art_vpath.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform::libart {

inline constexpr const char* kSoname = "libart_lgpl_2.so.2";

struct Functions {
  ArtSVP* (*svpFromVpath)(ArtVpath* path);
  void (*svpRenderAa)(const ArtSVP* svp, int x0, int y0, int x1, int y1,
                      void (*callback)(void* data, int y, int start, ArtSVPRenderAAStep* steps, int count), void* data);
  void (*svpFree)(ArtSVP* svp);
  ArtSVP* (*svpVpathStroke)(ArtVpath* path, ArtPathStrokeJoinType join, ArtPathStrokeCapType cap, double width,
                            double miterLimit, double flatness);

  // The three a polygon's coverage needs: its sorted path, the rendering and the freeing of it.
  bool CanFill() const { return svpFromVpath && svpRenderAa && svpFree; }
  // And an outline's: the stroked path instead of the polygon's own.
  bool CanStroke() const { return svpVpathStroke && svpRenderAa && svpFree; }
};

// Opens the library of that name and looks up the functions; each one that is missing stays null.
// False, and nothing bound, when the library does not open. Replaces what was bound before.
bool Bind(const char* soname);
void Unbind();
// What is bound now (a copy; every pointer null while the library is not available).
Functions Get();

// The running sum of the turning half-angles of a closed polygon: positive when the vertices run
// counter-clockwise on the screen (x to the right, y down), the order in which the library's
// coverage comes out positive. A repeated vertex has an edge of no length, which turns nowhere and
// is left out (its direction would be 0 / 0).
template <class Point>
double TurningSum(const Point* v, uint32_t n) {
  double sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const Point& a = v[(i + n - 1) % n];
    const Point& b = v[i];
    const Point& c = v[(i + 1) % n];
    double inX = b.x - a.x, inY = b.y - a.y, outX = c.x - b.x, outY = c.y - b.y;
    double inLen = std::hypot(inX, inY), outLen = std::hypot(outX, outY);
    if (!(inLen > 0) || !(outLen > 0)) continue;
    inX /= inLen, inY /= inLen, outX /= outLen, outY /= outLen;
    double half = std::acos(std::clamp(inX * outX + inY * outY, -1.0, 1.0)) * 0.5;
    sum += inX * outY - inY * outX > 0 ? -half : half;
  }
  return sum;
}

// The closed path of a polygon: move to vertex 0, lines through the others and back to vertex 0,
// then the end mark. With positiveTurning the vertices are taken so that the path always turns the
// same way (the library's fill depends on it); without it they are taken as given.
template <class Point>
std::vector<ArtVpath> ClosedPath(const Point* v, uint32_t n, bool positiveTurning) {
  const bool forward = !positiveTurning || TurningSum(v, n) > 0;
  std::vector<ArtVpath> path(static_cast<size_t>(n) + 2);
  path[0] = ArtVpath{ART_MOVETO, v[0].x, v[0].y};
  for (uint32_t k = 1; k <= n; ++k) {
    const Point& p = forward ? v[k % n] : v[n - k];
    path[k] = ArtVpath{ART_LINETO, p.x, p.y};
  }
  path[n + 1] = ArtVpath{ART_END, 0, 0};
  return path;
}

struct Box {
  double minX, minY, maxX, maxY;
};

template <class Point>
Box BoxOf(const Point* v, uint32_t n) {
  Box b{v[0].x, v[0].y, v[0].x, v[0].y};
  for (uint32_t k = 1; k < n; ++k) {
    b.minX = std::min(b.minX, v[k].x), b.maxX = std::max(b.maxX, v[k].x);
    b.minY = std::min(b.minY, v[k].y), b.maxY = std::max(b.maxY, v[k].y);
  }
  return b;
}

}  // namespace platform::libart
