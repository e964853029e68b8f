// The kernels of lines and ellipses: the plain one-pixel line, the anti-aliased line of any width
// and the anti-aliased ring or disc. Their coordinates are drawing coordinates in which a pixel's
// centre lies at its integer coordinates (pixel (3, 4) is centred on (3.0, 4.0)).
#include <algorithm>
#include <cmath>

#include "surface/draw/DrawKernels.h"
#include "surface/draw/Geometry.h"
#include "surface/generated/GeneratedLines.h"
#include "surface/generated/GeneratedShapes.h"
#include "surface/kernels/SpanKernels.h"

namespace draw {

using namespace blend;
using geometry::CeilDiv;
using geometry::FloorDiv;

namespace {

// How far from the clip area a coordinate of a line or ellipse is kept (far beyond any surface, near
// enough that the 16.16 products below stay within 64 bits).
constexpr double kFar = 16777216.0;

// A coordinate that is not a number refuses the drawing; the rest are kept within kFar.
bool Finite(const TPointF& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
double Near(double v) { return std::clamp(v, -kFar, kFar); }

span::SpanHead HeadOf(Blend& b, void* dest) {
  return span::SpanHead{b.pixelFlags, b.alphaFlags, dest, b.opacity, nullptr, 0, &b.state};
}

// The opacity of the anti-aliased kinds, which always blend with one: the caller's, prepared, or
// full. Answers false when a constant opacity of 0 leaves nothing to draw.
bool ConstantOpacity(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, uint32_t* out) {
  if (!(alphaFlags & kOpacity)) {
    *out = 255;
    return true;
  }
  if (opacity == 0 && (alphaFlags & kMethodField) != kBlendReplace) return false;
  *out = std::min(PreparedOpacity(pixelFlags, alphaFlags, opacity), 255u);
  return true;
}

// Flags of the anti-aliased kinds: the common refusals, then the opacity always on.
int32_t PrepareCoverageBlend(const DrawOpRecord& r, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity,
                             Blend* b) {
  const bool dest8 = IsDest8(r);
  if (int32_t refused = RefuseBlend(pixelFlags, dest8); refused != 1) return refused;
  uint32_t o;
  if (!ConstantOpacity(pixelFlags, alphaFlags, opacity, &o)) return 0;
  uint32_t pf = pixelFlags, af = (alphaFlags & kCallerAlphaBits & ~kMaskPlane) | kOpacity;
  MergeMode(&af);
  if (dest8) ForDest8(&pf, &af);
  b->pixelFlags = pf;
  b->alphaFlags = af;
  b->opacity = o;
  SetupKernelConstants(pf, af, o, &b->state.constants);
  b->state.dissolve = 0;
  return 1;
}

// ---- the plain line ----

struct Fixed {
  int64_t x, y;  // clip-relative, 16.16
};
Fixed ToFixed(const TPointF& p, const DrawOpRecord& r) {
  return Fixed{static_cast<int64_t>(Near(p.x - r.originX) * 65536),
               static_cast<int64_t>(Near(p.y - r.originY) * 65536)};
}

// A run along one axis: the pixels from `from` to `to` (inclusive, either order) of the line
// `at`, cut to the piece; along x when horizontal.
int32_t StraightRun(DrawOpRecord* r, Blend& b, const uint32_t* colour, int64_t at, int64_t from, int64_t to,
                    bool horizontal) {
  const TRect& c = r->pieceClip;
  if (from > to) std::swap(from, to);
  const int64_t lo = horizontal ? c.left : c.top, hi = (horizontal ? c.right : c.bottom) - 1;
  const int64_t acrossLo = horizontal ? c.top : c.left, acrossHi = horizontal ? c.bottom : c.right;
  if (at < acrossLo || at >= acrossHi) return 0;
  from = std::max(from, lo), to = std::min(to, hi);
  if (from > to) return 0;
  const int64_t x = horizontal ? from : at, y = horizontal ? at : from;
  b.state.dissolve = DissolveSeed(*r, x - c.left, y - c.top);
  span::SpanHead head = HeadOf(b, DestAt(*r, x - c.left, y - c.top));
  head.alphaFlags |= kLineWholePixels;
  DrawLineSpan(head, colour, span::LineArgs{0, horizontal ? 1 : r->destLock.pitch, r->destLock.pitch},
               static_cast<int32_t>(to - from + 1));
  return 1;
}

// The steps k (from 0) at which start + k slope lies within [lo, hi) (16.16 against whole rows).
void NarrowSteps(int64_t start, int64_t slope, int64_t lo, int64_t hi, int64_t* first, int64_t* last) {
  lo *= 65536, hi *= 65536;
  if (slope == 0) {
    if (start < lo || start >= hi) *first = 1, *last = 0;
    return;
  }
  if (slope > 0) {
    *first = std::max(*first, CeilDiv(lo - start, slope));
    *last = std::min(*last, CeilDiv(hi - start, slope) - 1);
  } else {
    *first = std::max(*first, FloorDiv(hi - start, slope) + 1);
    *last = std::min(*last, FloorDiv(lo - start, slope));
  }
}

// A sloped line stepping one pixel at a time along its major axis (x, or y when steep), the minor
// coordinate following in 16.16; cut to the piece by solving each edge for the step.
int32_t SlopedRun(DrawOpRecord* r, Blend& b, const uint32_t* colour, Fixed a, Fixed e, bool steep) {
  const TRect& c = r->pieceClip;
  auto major = [steep](const Fixed& p) { return steep ? p.y : p.x; };
  auto minor = [steep](const Fixed& p) { return steep ? p.x : p.y; };
  if (major(a) > major(e)) std::swap(a, e);
  const int64_t m0 = major(a) >> 16, m1 = major(e) >> 16;
  // The slope rounded up: the minor coordinate never falls short of the exact one, so a line whose
  // end lies on a whole pixel ends in that pixel (with the floor of a truncated slope, one that
  // rises would stop a row early).
  const int64_t slope = CeilDiv((minor(e) - minor(a)) * 65536, std::max<int64_t>(major(e) - major(a), 1));
  int64_t first = std::max<int64_t>(0, (steep ? c.top : c.left) - m0);
  int64_t last = std::min<int64_t>(m1, (steep ? c.bottom : c.right) - 1) - m0;
  NarrowSteps(minor(a), slope, steep ? c.left : c.top, steep ? c.right : c.bottom, &first, &last);
  if (first > last) return 0;
  const int64_t at = minor(a) + first * slope;
  const int64_t majorAt = m0 + first, minorAt = at >> 16;
  const int64_t x = steep ? minorAt : majorAt, y = steep ? majorAt : minorAt;
  b.state.dissolve = DissolveSeed(*r, x - c.left, y - c.top);
  span::SpanHead head = HeadOf(b, DestAt(*r, x - c.left, y - c.top));
  if (steep) head.alphaFlags |= kLineSteep;
  DrawLineSpan(head, colour, span::LineArgs{static_cast<int32_t>(at & 0xFFFF), slope, r->destLock.pitch},
               static_cast<int32_t>(last - first + 1));
  return 1;
}

int32_t RunLine(DrawOpRecord* r) {
  const LineParams& p = *static_cast<const LineParams*>(r->parameters);
  if (IsDest8(*r)) return kDrawRefused;
  if (p.alphaFlags & kMaskPlane) return kDrawRefused;
  if (!Finite(p.from) || !Finite(p.to)) return kDrawRefused;
  Blend b;
  const int32_t ready = PrepareBlend({p.pixelFlags, p.alphaFlags, p.opacity}, &b);
  if (ready != 1) return ready;
  const Fixed a = ToFixed(p.from, *r), e = ToFixed(p.to, *r);
  const int64_t ax = a.x >> 16, ay = a.y >> 16, ex = e.x >> 16, ey = e.y >> 16;
  if (ax == ex) return StraightRun(r, b, &p.colour, ax, ay, ey, false);
  if (ay == ey) return StraightRun(r, b, &p.colour, ay, ax, ex, true);
  const bool steep = std::llabs(e.y - a.y) > std::llabs(e.x - a.x);
  return SlopedRun(r, b, &p.colour, a, e, steep);
}

// ---- the anti-aliased line ----

// A colour of a line thinner than a pixel: every channel, alpha included, scaled by its width.
uint32_t Thinned(uint32_t colour, double width) {
  const uint32_t k = static_cast<uint32_t>(width * 255);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) out |= ((((colour >> shift) & 0xFF) * k) >> 8) << shift;
  return out;
}

int32_t RunAaLine(DrawOpRecord* r) {
  const LineParams& p = *static_cast<const LineParams*>(r->parameters);
  if (p.alphaFlags & kMaskPlane) return kDrawRefused;
  if (!(p.width > 0) || !Finite(p.from) || !Finite(p.to)) return kDrawRefused;
  if (IsDest8(*r)) return kDrawRefused;
  Blend b;
  const int32_t ready = PrepareCoverageBlend(*r, p.pixelFlags, p.alphaFlags, p.opacity, &b);
  if (ready != 1) return ready;
  const double width = std::min(p.width, 65536.0);  // wider than any surface
  const uint32_t colour = width < 1 ? Thinned(p.colour, width) : p.colour;
  const double hw = std::max(width, 1.0) / 2;

  const double ax = Near(p.from.x - r->originX), ay = Near(p.from.y - r->originY);
  const double ex = Near(p.to.x - r->originX), ey = Near(p.to.y - r->originY);
  if (ax == ex && ay == ey) return kDrawRefused;
  const TRect& c = r->pieceClip;
  if (std::max(ax, ex) + hw + 1 < c.left || std::min(ax, ex) - hw - 1 >= c.right || std::max(ay, ey) + hw + 1 < c.top ||
      std::min(ay, ey) - hw - 1 >= c.bottom)
    return 0;

  // Major axis x when the line is at most as steep as a diagonal; (M, m) are (major, minor).
  const bool xMajor = std::fabs(ey - ay) <= std::fabs(ex - ax);
  double mA = xMajor ? ax : ay, nA = xMajor ? ay : ax, mB = xMajor ? ex : ey, nB = xMajor ? ey : ex;
  if (mA > mB) std::swap(mA, mB), std::swap(nA, nB);
  const double k = (nB - nA) / (mB - mA);  // minor per major step, at most 1 in size
  const double cosine = 1 / std::sqrt(1 + k * k);
  const int64_t scale = static_cast<int64_t>(std::lround(cosine * 2048));
  const int64_t halfWidth = static_cast<int64_t>(std::lround(hw * 2048));
  const double across = hw / cosine + 1;  // the band's half extent along the minor axis
  const double capZone = hw + 2;          // beyond this from both ends no cap can cut the coverage

  const int64_t majorLo = xMajor ? c.left : c.top, majorHi = xMajor ? c.right : c.bottom;
  const int64_t minorLo = xMajor ? c.top : c.left, minorHi = xMajor ? c.bottom : c.right;
  const int64_t from = std::max<int64_t>(majorLo, static_cast<int64_t>(std::ceil(mA - hw - 1)));
  const int64_t to = std::min<int64_t>(majorHi - 1, static_cast<int64_t>(std::floor(mB + hw + 1)));
  const int32_t pitch = r->destLock.pitch;
  // The runs near an end point, which the end caps cut, have a routine of their own.
  const RoutineUse plain = ShapeRoutineFor(RoutineKind::kAaLine, b.pixelFlags, b.alphaFlags, b.opacity, 0);
  const RoutineUse capped =
      ShapeRoutineFor(RoutineKind::kAaLine, b.pixelFlags, b.alphaFlags | kAaLineCapped, b.opacity, 0);
  int32_t drawn = 0;
  for (int64_t M = from; M <= to; ++M) {
    const double centre = nA + (static_cast<double>(M) - mA) * k;
    const int64_t first = std::max<int64_t>(minorLo, static_cast<int64_t>(std::ceil(centre - across)));
    const int64_t last = std::min<int64_t>(minorHi - 1, static_cast<int64_t>(std::floor(centre + across)));
    if (first > last) continue;
    const bool caps = M < mA + capZone || M > mB - capZone;
    span::AaLineArgs a;
    a.first = first;
    a.last = last;
    a.numerator = static_cast<int64_t>(std::llround(centre * 2048));
    a.scale = scale;
    a.start = M * 65536;
    a.end1 = static_cast<int64_t>(std::llround((mA - (static_cast<double>(first) - nA) * k) * 65536));
    a.end2 = static_cast<int64_t>(std::llround((mB - (static_cast<double>(first) - nB) * k) * 65536));
    a.endStep = static_cast<int64_t>(std::llround(k * 65536));
    a.halfWidth = halfWidth;
    a.pointerStep = xMajor ? pitch : 1;
    a.dissolveStep = xMajor ? 1024 : 1;
    const int64_t x = xMajor ? M : first, y = xMajor ? first : M;
    b.state.dissolve = DissolveSeed(*r, x - c.left, y - c.top);
    span::SpanHead head = HeadOf(b, DestAt(*r, x - c.left, y - c.top));
    if (caps) head.alphaFlags |= kAaLineCapped;
    if (!DrawAaLineRun(caps ? capped : plain, head, &colour, a)) span::AaLineSpan(head, &colour, a);
    drawn = 1;
  }
  return drawn;
}

// ---- rings and discs ----

// The routines of an ellipse's edge runs, one per pair of its switches (kRingClampedBand the
// clamped band, kRingDoublePrecision double precision), each fetched when a run first needs it and held for the call.
class RingRoutines {
 public:
  explicit RingRoutines(const Blend& b) : m_blend(b) {}
  const RoutineUse& For(uint32_t alphaFlags) {
    const int k = ((alphaFlags & kRingClampedBand) ? 1 : 0) | ((alphaFlags & kRingDoublePrecision) ? 2 : 0);
    if (!m_fetched[k]) {
      m_slots[k] = ShapeRoutineFor(RoutineKind::kAaCircle, m_blend.pixelFlags, alphaFlags, m_blend.opacity, 0);
      m_fetched[k] = true;
    }
    return m_slots[k];
  }

 private:
  const Blend& m_blend;
  RoutineUse m_slots[4];
  bool m_fetched[4] = {};
};

// The rows (or, with the axes exchanged, the columns) of an ellipse: along a run the distance is
// exact, across runs it is scaled by the ratio of the radii (so the ellipse becomes a circle of the
// run axis's radius). The axes are exchanged when the x radius is the larger, so the scale is at
// most 1.
struct Ellipse {
  bool exchanged;        // runs are columns
  double runC, acrossC;  // the centre, clip-relative
  double radius;         // along a run
  double ratio;          // run radius / across radius
  double hw;             // half the ring's width
  bool filled;
  bool precise;    // distances in double precision
  bool clampBand;  // a thick outline: ring distances clamped to the band's fall
  RingRoutines* routines;
};

// Fills `count` pixels of a run with the constant colour at full coverage.
void FillRun(Blend& b, uint8_t* dest, const uint32_t* colour, int64_t count, int32_t pointerStep,
             uint32_t dissolveStep) {
  const bool dest8 = (b.alphaFlags & kDestination8) != 0;
  const uint32_t mask = static_cast<uint32_t>(b.state.constants.channelMask);
  for (int64_t i = 0; i < count; ++i) {
    if (dest8) {
      uint8_t* d = dest + i * pointerStep;
      *d = BlendPixel8(b.pixelFlags, b.alphaFlags, *colour, *d, b.opacity, nullptr, &b.state.dissolve);
    } else {
      uint32_t* d = reinterpret_cast<uint32_t*>(dest) + i * pointerStep;
      *d = BlendPixel32(b.pixelFlags, b.alphaFlags, *colour, *d, mask, b.opacity, nullptr, &b.state.dissolve);
    }
    b.state.dissolve += dissolveStep - 1;
  }
}

// One edge span of a run: the pixels [from, to] of the run at across distance `across`.
void EdgeSpan(DrawOpRecord* r, Blend& b, const Ellipse& e, const uint32_t* colour, int64_t line, double across,
              int64_t from, int64_t to) {
  if (from > to) return;
  const TRect& c = r->pieceClip;
  const int64_t x = e.exchanged ? line : from, y = e.exchanged ? from : line;
  span::RingArgs a{};
  a.radius = static_cast<int64_t>(std::llround(e.radius * 256));
  a.innerOffset = static_cast<int64_t>(std::llround((e.hw - 1) * 256));
  a.c = static_cast<int64_t>(std::llround((static_cast<double>(from) - e.runC) * 256));
  const double across256 = across * 256;
  a.pointerStep = e.exchanged ? r->destLock.pitch : 1;
  a.dissolveStep = e.exchanged ? 1024 : 1;
  span::SpanHead head = HeadOf(b, DestAt(*r, x - c.left, y - c.top));
  bool precise = e.precise;
  if (!precise) {
    const int64_t acrossInt = static_cast<int64_t>(std::llround(across256));
    a.sq = (a.c * a.c + acrossInt * acrossInt) / 256;
    if (a.sq > 0xFFFFFFFFll) precise = true;
    a.f = precise ? 1 : std::max<uint32_t>(IntSqrt(static_cast<uint32_t>(a.sq)), 1);
  }
  if (precise) {
    a.sqd = static_cast<double>(a.c) * a.c + across256 * across256;
    a.across2 = across256 * across256;
    a.squeeze = e.ratio * e.ratio;
    head.alphaFlags |= kRingDoublePrecision;
  }
  if (e.clampBand) head.alphaFlags |= kRingClampedBand;
  b.state.dissolve = DissolveSeed(*r, x - c.left, y - c.top);
  const int32_t count = static_cast<int32_t>(to - from + 1);
  if (!DrawRingRun(e.routines->For(head.alphaFlags), head, colour, a, count)) span::RingSpan(head, colour, a, count);
}

// One run of the ellipse: its outer reach, the inner part (filled at full coverage, or the hole of
// an outline left alone) and the two edge spans between them.
void EllipseRun(DrawOpRecord* r, Blend& b, const Ellipse& e, const uint32_t* colour, int64_t line, int64_t lo,
                int64_t hi) {
  const double across = (static_cast<double>(line) - e.acrossC) * e.ratio;
  const double reach = e.radius + e.hw + 1;
  if (std::fabs(across) >= reach) return;
  const double outer = std::sqrt(reach * reach - across * across);
  const int64_t from = std::max<int64_t>(lo, static_cast<int64_t>(std::ceil(e.runC - outer)));
  const int64_t to = std::min<int64_t>(hi, static_cast<int64_t>(std::floor(e.runC + outer)));
  if (from > to) return;
  int64_t innerFrom = to + 1, innerTo = to;  // none
  if (e.filled && e.radius > std::fabs(across)) {
    // Every pixel within the radius is fully covered.
    const double inner = std::sqrt(e.radius * e.radius - across * across);
    innerFrom = static_cast<int64_t>(std::ceil(e.runC - inner));
    innerTo = static_cast<int64_t>(std::floor(e.runC + inner));
  } else if (!e.filled && e.radius - e.hw - 1 > std::fabs(across)) {
    // Pixels more than a pixel inside the band are not covered at all.
    const double hole = e.radius - e.hw - 1;
    const double inner = std::sqrt(hole * hole - across * across);
    innerFrom = static_cast<int64_t>(std::floor(e.runC - inner)) + 1;
    innerTo = static_cast<int64_t>(std::ceil(e.runC + inner)) - 1;
  }
  if (innerFrom > innerTo) {
    EdgeSpan(r, b, e, colour, line, across, from, to);
    return;
  }
  EdgeSpan(r, b, e, colour, line, across, from, std::min(to, innerFrom - 1));
  if (e.filled) {
    const int64_t a = std::max(from, innerFrom), z = std::min(to, innerTo);
    if (a <= z) {
      const TRect& c = r->pieceClip;
      const int64_t x = e.exchanged ? line : a, y = e.exchanged ? a : line;
      b.state.dissolve = DissolveSeed(*r, x - c.left, y - c.top);
      FillRun(b, DestAt(*r, x - c.left, y - c.top), colour, z - a + 1, e.exchanged ? r->destLock.pitch : 1,
              e.exchanged ? 1024 : 1);
    }
  }
  EdgeSpan(r, b, e, colour, line, across, std::max(from, innerTo + 1), to);
}

int32_t RunRing(DrawOpRecord* r) {
  const RingParams& p = *static_cast<const RingParams*>(r->parameters);
  if (!(p.width > 0)) return kDrawRefused;
  // Nothing to draw: no radius, or a centre or radius that is not a number.
  if (!(p.radii.x > 0) || !(p.radii.y > 0) || !Finite(p.centre) || !Finite(p.radii)) return 0;
  Blend b;
  const int32_t ready = PrepareCoverageBlend(*r, p.pixelFlags, p.alphaFlags, p.opacity, &b);
  if (ready != 1) return ready;
  const uint32_t colour = IsDest8(*r) ? (p.colour & 0xFF) : p.colour;

  const double rx = std::min(p.radii.x, kFar), ry = std::min(p.radii.y, kFar);
  const double width = std::min(p.width, 65536.0);
  Ellipse e{};
  e.exchanged = rx > ry;
  const double cx = Near(p.centre.x - r->originX), cy = Near(p.centre.y - r->originY);
  e.runC = e.exchanged ? cy : cx;
  e.acrossC = e.exchanged ? cx : cy;
  e.radius = e.exchanged ? ry : rx;
  e.ratio = e.exchanged ? ry / rx : rx / ry;
  e.hw = width / 2;
  e.filled = p.filled;
  e.precise = rx != ry || rx < 2 || rx > 800;
  e.clampBand = (width + 1) / 2 >= 3 && !p.filled;
  RingRoutines routines(b);
  e.routines = &routines;

  const TRect& c = r->pieceClip;
  const double reachX = rx + e.hw + 1, reachY = ry + e.hw + 1;
  if (cx + reachX < c.left || cx - reachX >= c.right || cy + reachY < c.top || cy - reachY >= c.bottom) return 0;
  const int64_t lineLo = e.exchanged ? c.left : c.top, lineHi = (e.exchanged ? c.right : c.bottom) - 1;
  const int64_t runLo = e.exchanged ? c.top : c.left, runHi = (e.exchanged ? c.bottom : c.right) - 1;
  const double acrossReach = e.exchanged ? reachX : reachY;
  const int64_t first = std::max<int64_t>(lineLo, static_cast<int64_t>(std::ceil(e.acrossC - acrossReach)));
  const int64_t last = std::min<int64_t>(lineHi, static_cast<int64_t>(std::floor(e.acrossC + acrossReach)));
  for (int64_t line = first; line <= last; ++line) EllipseRun(r, b, e, &colour, line, runLo, runHi);
  return first <= last ? 1 : 0;
}

}  // namespace

const DrawOpKernel kLineKernel{&RunLine};
const DrawOpKernel kAaLineKernel{&RunAaLine};
const DrawOpKernel kRingKernel{&RunRing};

}  // namespace draw
