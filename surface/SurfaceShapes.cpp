// The shapes of the surface built on its fills, lines and rings: rectangle frames, rounded
// rectangles and their frames, and polygons filled or stroked through the coverage library, whose
// sorted paths are rendered run by run of equal coverage.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/art/LibArt.h"
#include "surface/Surface.h"
#include "surface/draw/DrawKernels.h"
#include "surface/draw/Geometry.h"
#include "surface/generated/GeneratedSpans.h"
#include "surface/kernels/BlendKernels.h"

using namespace blend;

namespace {

// The rectangle of a shape: false unless right >= left and bottom >= top (so also for a
// coordinate that is not a number); without antialias the coordinates are their floors.
bool ShapeRect(const TRectF* in, bool antialias, TRectF* out) {
  if (!in || !(in->right >= in->left) || !(in->bottom >= in->top)) return false;
  *out = antialias ? *in
                   : TRectF{std::floor(in->left), std::floor(in->top), std::floor(in->right), std::floor(in->bottom)};
  return true;
}

bool Whole(double v) { return std::fabs(v - std::floor(v)) <= 0.001; }

TRectF Box(double l, double t, double r, double b) { return TRectF{l, t, r, b}; }

// ---- polygons ----

struct RenderParams {
  platform::libart::Functions art;  // what was bound when the operation began
  const ArtSVP* path;
  uint32_t cell[4];  // the colour, a constant source pattern
  uint32_t pixelFlags, alphaFlags, opacity;
  bool antialias;
  bool constantOpacity;  // the caller's opacity scales the coverage
  draw::Blend blend;
  DrawOpRecord* record;
};

// The coverage of a run: bits 16-23 of the running value, which the library keeps within 0 to
// 255 x 65536 (clamped in case rounding steps past either end).
uint32_t CoverageOf(int64_t running) { return static_cast<uint32_t>(std::clamp<int64_t>(running >> 16, 0, 255)); }

void DrawRun(RenderParams& p, int64_t y, int64_t from, int64_t to, int64_t running) {
  const DrawOpRecord& r = *p.record;
  from = std::max(from, draw::DrawX(r));
  to = std::min(to, draw::DrawX(r) + geometry::Width(r.piece));
  if (from >= to) return;
  const uint32_t c = CoverageOf(running);
  uint32_t opacity = p.blend.opacity, alphaFlags = p.blend.alphaFlags;
  if (p.antialias) {
    opacity =
        p.constantOpacity ? std::min<uint32_t>((Tables().coverageCurve[c] * std::min(p.opacity, 256u)) >> 8, 255) : c;
    if (opacity == 0) return;
  } else if (c < 128) {
    return;  // less than half covered
  }
  const int64_t dx = from - draw::DrawX(r), dy = y - draw::DrawY(r);
  p.blend.state.dissolve = draw::DissolveSeed(r, dx, dy);
  DrawSpan(RoutineKind::kBlitPixelsDrawing, p.blend.pixelFlags, alphaFlags, draw::DestAt(r, dx, dy), p.cell, opacity,
           nullptr, 0, &p.blend.state, nullptr, reinterpret_cast<const uint8_t*>(p.cell), static_cast<int>(to - from));
}

// One row of coverage: runs start at the previous step's x (the piece's left for the first) and end
// at the next step's (its right for the last).
void RenderRow(void* data, int y, int start, ArtSVPRenderAAStep* steps, int count) {
  RenderParams& p = *static_cast<RenderParams*>(data);
  const DrawOpRecord& r = *p.record;
  if (y < draw::DrawY(r) || y >= draw::DrawY(r) + geometry::Height(r.piece)) return;
  const int64_t x0 = draw::DrawX(r), x1 = x0 + geometry::Width(r.piece);
  int64_t running = start, at = x0;
  for (int i = 0; i < count; ++i) {
    DrawRun(p, y, at, steps[i].x, running);
    running += steps[i].delta;
    at = steps[i].x;
  }
  DrawRun(p, y, at, x1, running);
}

int32_t RunRender(DrawOpRecord* r) {
  RenderParams& p = *static_cast<RenderParams*>(r->parameters);
  if (!geometry::HasArea(r->piece)) return 0;
  p.record = r;
  const int64_t x0 = draw::DrawX(*r), y0 = draw::DrawY(*r);
  p.art.svpRenderAa(p.path, static_cast<int>(x0), static_cast<int>(y0),
                    static_cast<int>(x0 + geometry::Width(r->piece)), static_cast<int>(y0 + geometry::Height(r->piece)),
                    &RenderRow, &p);
  return 1;
}

const DrawOpKernel kRenderKernel{&RunRender};

// The flags of a polygon: with antialias every run blends with its coverage as the opacity; without
// it the half-covered runs blend with the caller's opacity. Answers 1, or 0 / -1 as a kernel does.
int32_t PrepareRender(RenderParams* p, bool dest8) {
  if (int32_t refused = draw::RefuseBlend(p->pixelFlags, dest8); refused != 1) return refused;
  uint32_t pf = p->pixelFlags, af = p->alphaFlags & draw::kCallerAlphaBits & ~kMaskPlane;  // a polygon has no mask
  if ((af & kOpacity) && p->opacity == 0 && (af & kMethodField) != kBlendReplace) return 0;
  uint32_t opacity = 255;
  if (p->antialias) {
    af |= kOpacity;
  } else if (af & kOpacity) {
    opacity = draw::PreparedOpacity(pf, af, p->opacity);
    if (opacity >= 256) af &= ~kOpacity, opacity = 255;
  }
  draw::MergeMode(&af);
  if (dest8) draw::ForDest8(&pf, &af);
  af |= kConstantSource;
  p->blend.pixelFlags = pf;
  p->blend.alphaFlags = af;
  p->blend.opacity = opacity;
  SetupKernelConstants(pf, af, opacity, &p->blend.state.constants);
  return 1;
}

bool FinitePoints(const TPointF* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) return false;
  return true;
}

}  // namespace

// ---- rectangle frames and rounded rectangles ----

bool Surface::DrawRectFrame(const TRectF* rect, double tx, double ty, uint32_t colour, uint32_t pixelFlags,
                            uint32_t alphaFlags, uint32_t opacity, bool antialias) {
  TRectF r;
  if (!ShapeRect(rect, antialias, &r)) return false;
  const double L = r.left, T = r.top, R = r.right, B = r.bottom;
  auto fill = [&](const TRectF& box, bool aa) {
    return FillRect(&box, colour, pixelFlags, alphaFlags, opacity, aa, nullptr);
  };
  if (!antialias || (Whole(L) && Whole(T) && Whole(R) && Whole(B))) {
    bool drawn = fill(Box(L, T, L + tx, B), false);
    drawn |= fill(Box(R - tx, T, R, B), false);
    drawn |= fill(Box(L + tx, T, R - tx, T + ty), false);
    drawn |= fill(Box(L + tx, B - ty, R - tx, B), false);
    return drawn;
  }
  // Along the middle of each side between the corner squares, then the corners.
  auto line = [&](double x0, double y0, double x1, double y1, double width) {
    const TPointF a{x0, y0}, b{x1, y1};
    return DrawLine(&a, &b, colour, pixelFlags, alphaFlags, width, opacity, true);
  };
  bool drawn = line(L + tx / 2 - 0.5, std::floor(T + ty), L + tx / 2 - 0.5, std::floor(B - ty - 1), tx);
  drawn |= line(R - tx / 2 - 0.5, std::ceil(T + ty), R - tx / 2 - 0.5, std::floor(B - ty), tx);
  drawn |= line(std::ceil(L + tx), T + ty / 2 - 0.5, std::floor(R - tx - 1), T + ty / 2 - 0.5, ty);
  drawn |= line(std::ceil(L + tx), B - ty / 2 - 0.5, std::floor(R - tx - 1), B - ty / 2 - 0.5, ty);
  drawn |= fill(Box(L, T, std::ceil(L + tx), std::floor(T + ty)), true);
  drawn |= fill(Box(std::floor(R - tx), T, R, std::ceil(T + ty)), true);
  drawn |= fill(Box(L, std::floor(B - ty), std::ceil(L + tx), B), true);
  drawn |= fill(Box(std::floor(R - tx), std::floor(B - ty + 1), R, B), true);
  return drawn;
}

namespace {

// The four corner quarters of a rounded rectangle: each the ring kernel over the box between the
// rectangle's corner and the inner corner point, centred half a pixel before that point. Each has a
// record of its own, so DrawOp locks by itself.
void RingCorners(ISurface* surface, const TRectF& r, double rx, double ry, draw::RingParams ring) {
  const double L = r.left, T = r.top, R = r.right, B = r.bottom;
  const TRectF boxes[4] = {Box(L, T, L + rx, T + ry), Box(R - rx, T, R, T + ry), Box(L, B - ry, L + rx, B),
                           Box(R - rx, B - ry, R, B)};
  const TPointF centres[4] = {{L + rx - 0.5, T + ry - 0.5},
                              {R - rx - 0.5, T + ry - 0.5},
                              {L + rx - 0.5, B - ry - 0.5},
                              {R - rx - 0.5, B - ry - 0.5}};
  for (int k = 0; k < 4; ++k) {
    ring.centre = centres[k];
    DrawOpRecord record;
    record.destRect = TRect{geometry::Trunc(boxes[k].left), geometry::Trunc(boxes[k].top),
                            geometry::Trunc(boxes[k].right), geometry::Trunc(boxes[k].bottom)};
    record.parameters = &ring;
    surface->DrawOp(&record, &draw::kRingKernel);
  }
}

}  // namespace

bool Surface::FillRoundRect(const TRectF* rect, double rx, double ry, uint32_t colour, uint32_t pixelFlags,
                            uint32_t alphaFlags, uint32_t opacity, bool antialias) {
  TRectF r;
  if (!ShapeRect(rect, antialias, &r)) return false;
  RingCorners(this, r, rx, ry,
              draw::RingParams{{}, TPointF{rx - 2, ry - 2}, colour, pixelFlags, alphaFlags, opacity, 3.0, true});
  const double L = r.left, T = r.top, R = r.right, B = r.bottom;
  auto fill = [&](const TRectF& box) { FillRect(&box, colour, pixelFlags, alphaFlags, opacity, antialias, nullptr); };
  fill(Box(std::floor(L + rx), T, std::floor(R - rx), B));
  fill(Box(L, std::floor(T + ry), std::floor(L + rx), std::floor(B - ry)));
  fill(Box(std::floor(R - rx), std::floor(T + ry), R, std::floor(B - ry)));
  return true;
}

bool Surface::DrawRoundRectFrame(const TRectF* rect, double rx, double ry, double width, uint32_t colour,
                                 uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, bool antialias) {
  TRectF r;
  if (!ShapeRect(rect, antialias, &r)) return false;
  const double h = width / 2;
  RingCorners(
      this, r, rx, ry,
      draw::RingParams{
          {}, TPointF{rx - h - 0.25, ry - h - 0.25}, colour, pixelFlags, alphaFlags, opacity, width - 0.1, false});
  const double L = r.left, T = r.top, R = r.right, B = r.bottom;
  auto line = [&](double x0, double y0, double x1, double y1) {
    const TPointF a{x0, y0}, b{x1, y1};
    DrawLine(&a, &b, colour, pixelFlags, alphaFlags, width, opacity, antialias);
  };
  line(std::floor(L + rx), T + h - 0.5, std::floor(R - rx - 1), T + h - 0.5);
  line(std::floor(L + rx), B - h - 0.5, std::floor(R - rx - 1), B - h - 0.5);
  line(L + h - 0.5, std::floor(T + ry), L + h - 0.5, std::floor(B - ry - 1));
  line(R - h - 0.5, std::floor(T + ry), R - h - 0.5, std::floor(B - ry - 1));
  return true;
}

// ---- polygons ----

int32_t Surface::DrawPath(const platform::libart::Functions& art, const ArtSVP* sortedPath, double left, double top,
                          double right, double bottom, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags,
                          uint32_t opacity, bool antialias) {
  // The box within the clip area (drawing coordinates).
  const double clipLeft = m_origin.x, clipTop = m_origin.y;
  const double clipRight = clipLeft + ClipWidth(), clipBottom = clipTop + ClipHeight();
  DrawOpRecord record;
  record.destRect = TRect{geometry::Trunc(std::max(left, clipLeft)), geometry::Trunc(std::max(top, clipTop)),
                          geometry::Trunc(std::min(right, clipRight)), geometry::Trunc(std::min(bottom, clipBottom))};
  RenderParams p{};
  p.art = art;
  p.path = sortedPath;
  std::fill(std::begin(p.cell), std::end(p.cell), m_is8Bit ? (colour & 0xFF) * 0x01010101u : colour);
  p.pixelFlags = pixelFlags;
  p.alphaFlags = alphaFlags;
  p.opacity = opacity;
  p.antialias = antialias;
  p.constantOpacity = (alphaFlags & kOpacity) != 0;
  if (int32_t ready = PrepareRender(&p, m_is8Bit); ready != 1) return 0;
  record.parameters = &p;
  return std::max(DrawLocked(&record, &kRenderKernel), 0);
}

int32_t Surface::FillPolygon(const TPointF* points, int32_t count, uint32_t colour, uint32_t pixelFlags,
                             uint32_t alphaFlags, uint32_t opacity, bool antialias) {
  if (!points || count <= 2 || !FinitePoints(points, count)) return 0;
  const platform::libart::Functions art = platform::libart::Get();
  if (!art.CanFill()) return 0;
  const uint32_t n = static_cast<uint32_t>(count);
  std::vector<ArtVpath> path = platform::libart::ClosedPath(points, n, true);
  const platform::libart::Box box = platform::libart::BoxOf(points, n);
  ArtSVP* sorted = art.svpFromVpath(path.data());
  path = {};
  if (!sorted) return 0;
  const int32_t drawn = DrawPath(art, sorted, box.minX - 1, box.minY - 1, box.maxX + 1, box.maxY + 1, colour,
                                 pixelFlags, alphaFlags, opacity, antialias);
  art.svpFree(sorted);
  return drawn;
}

int32_t Surface::StrokePolygon(const TPointF* points, int32_t count, double width, uint32_t colour, uint32_t pixelFlags,
                               uint32_t alphaFlags, uint32_t opacity, bool antialias) {
  if (!points || count < 1 || !FinitePoints(points, count) || !(width > 0) || !std::isfinite(width)) return 0;
  const platform::libart::Functions art = platform::libart::Get();
  if (!art.CanStroke()) return 0;
  const uint32_t n = static_cast<uint32_t>(count);
  std::vector<ArtVpath> path = platform::libart::ClosedPath(points, n, false);
  const platform::libart::Box box = platform::libart::BoxOf(points, n);
  width = std::min(width, 65536.0);  // wider than any surface
  ArtSVP* sorted =
      art.svpVpathStroke(path.data(), ART_PATH_STROKE_JOIN_MITER, ART_PATH_STROKE_CAP_BUTT, width, 4.0, 0.5);
  path = {};
  if (!sorted) return 0;
  const double grow = width + 1;
  const int32_t drawn = DrawPath(art, sorted, box.minX - grow, box.minY - grow, box.maxX + grow, box.maxY + grow,
                                 colour, pixelFlags, alphaFlags, opacity, antialias);
  art.svpFree(sorted);
  return drawn;
}
