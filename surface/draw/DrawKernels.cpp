#include "surface/draw/DrawKernels.h"

#include <algorithm>
#include <cmath>

#include "surface/ISurface.h"
#include "surface/ProcessorMode.h"
#include "surface/draw/Geometry.h"
#include "surface/generated/GeneratedLines.h"
#include "surface/generated/GeneratedSpans.h"
#include "surface/kernels/SpanKernels.h"
#include "surface/ramps/ColorRamps.h"

namespace draw {

using namespace blend;
using geometry::CeilDiv;
using geometry::FloorDiv;
using geometry::HasArea;

int32_t RefuseBlend(uint32_t pixelFlags, bool dest8) {
  if ((pixelFlags & kChannelField) == 0) return 0;
  const uint32_t op = pixelFlags & kOpField;
  if (dest8 && op >= kOpColorize && op <= kOpInvNormColorize) return kDrawRefused;
  return 1;
}

uint32_t PreparedOpacity(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity) {
  if (opacity >= 256) return 256;
  if ((pixelFlags & (kSrcAlpha | kDstAlpha)) || (alphaFlags & kMaskPlane)) return opacity;
  return (opacity * 255) >> 8;
}

void MergeMode(uint32_t* alphaFlags) {
  *alphaFlags |= static_cast<uint32_t>(ProcessorMode::Instance().GetProcessorMode() >> 32) & kModeField;
}

void ForDest8(uint32_t* pixelFlags, uint32_t* alphaFlags) {
  *alphaFlags |= kDestination8;
  *pixelFlags |= kChannelField;
  if ((*alphaFlags & kMethodField) == kBlendPs) *alphaFlags &= ~kMethodField;  // PS blends as INTERP
}

int32_t PrepareBlend(const BlendRequest& q, Blend* out) {
  if (int32_t refused = RefuseBlend(q.pixelFlags, q.dest8); refused != 1) return refused;
  uint32_t pf = q.pixelFlags, af = (q.alphaFlags & kCallerAlphaBits) | q.kindBits, opacity = q.opacity;
  if ((af & kOpacity) && opacity == 0 && (af & kMethodField) != kBlendReplace) return q.use == BlendUse::kCopy ? -1 : 0;
  // A mask plane with no mask to read cannot be drawn.
  if ((af & kMaskPlane) && q.maskStep == 0) return kDrawRefused;
  if (af & kOpacity) {
    opacity = PreparedOpacity(pf, af, opacity);
    if (opacity >= 256) af &= ~kOpacity;
  }
  if ((af & kMaskPlane) && q.maskStep == 1) af |= kMaskByteStep;
  if (q.source8 && !q.dest8) af |= kSourceThroughTable;
  MergeMode(&af);
  if (q.dest8) ForDest8(&pf, &af);
  if (q.use == BlendUse::kConstantColour) af |= kConstantSource;
  out->pixelFlags = pf;
  out->alphaFlags = af;
  out->opacity = std::min(opacity, 255u);
  SetupKernelConstants(pf, af, out->opacity, &out->state.constants);
  out->state.dissolve = 0;
  return 1;
}

namespace {

span::SpanHead HeadOf(Blend& b, void* dest, const uint8_t* mask, int32_t maskStep) {
  return span::SpanHead{b.pixelFlags, b.alphaFlags, dest, b.opacity, mask, maskStep, &b.state};
}

// ---- fills, copies, single pixels ----

// The piece of a fill or a copy as one rectangle of rows (the source's rows pitch apart), each row's
// dissolve counter seeded as its first pixel's: the rows cost one call.
void DrawPiece(const DrawOpRecord& r, const SpanDrawer& spans, const MaskTriple& mask, const uint32_t* source,
               const uint32_t* table, const uint8_t* source8, intptr_t sourcePitch, KernelState* state) {
  // (A piece lies within a surface, at most 32,768 pixels on a side.)
  const int width = static_cast<int>(geometry::Width(r.piece)), height = static_cast<int>(geometry::Height(r.piece));
  state->dissolve = DissolveSeed(r, 0, 0);
  spans.DrawRows(SpanRect{r.destPixel, source, MaskAt(r, mask, 0, 0), table, source8, width, height,
                          intptr_t{r.destLock.pitch} * BytesPerPixel(r.destLock), sourcePitch, mask.rowStep},
                 state);
}

int32_t RunFill(DrawOpRecord* r) { return FillPiece(r, *static_cast<const FillParams*>(r->parameters)); }

int32_t RunBlit(DrawOpRecord* r) {
  const BlitParams& p = *static_cast<const BlitParams*>(r->parameters);
  const bool dest8 = IsDest8(*r), source8 = r->sourceLock.bitsPerPixel == 8;
  if (!HasArea(r->piece)) return 0;
  if (int32_t refused = RefuseBlend(p.pixelFlags, dest8); refused != 1) return refused;
  // Opacity 0 replacing: the rectangle is cleared; any other blend of opacity 0 is refused.
  if ((p.alphaFlags & kOpacity) && p.opacity == 0) {
    if ((p.alphaFlags & kMethodField) != kBlendReplace) return kDrawRefused;
    return FillPiece(r, FillParams{kChannelField, 0, 0, 0, {}});
  }
  if (source8 && !dest8 && !p.table) return kDrawRefused;
  Blend b;
  const int32_t ready =
      PrepareBlend({p.pixelFlags, p.alphaFlags, p.opacity, BlendUse::kCopy, dest8, source8, p.mask.step}, &b);
  if (ready != 1) return ready;
  const SpanDrawer spans(RoutineKind::kBlitPixelsDrawing, b.pixelFlags, b.alphaFlags, b.opacity, p.mask.step);
  DrawPiece(*r, spans, p.mask, reinterpret_cast<const uint32_t*>(r->sourcePixel), p.table, r->sourcePixel,
            intptr_t{r->sourceLock.pitch} * BytesPerPixel(r->sourceLock), &b.state);
  return 1;
}

int32_t RunPixel(DrawOpRecord* r) {
  const PixelParams& p = *static_cast<const PixelParams*>(r->parameters);
  if (IsDest8(*r)) return kDrawRefused;
  Blend b;
  // A single pixel has no mask to read.
  const int32_t ready =
      PrepareBlend({p.pixelFlags, p.alphaFlags & ~kMaskPlane, p.opacity, BlendUse::kConstantColour}, &b);
  if (ready != 1) return ready;
  b.state.dissolve = DissolveSeed(*r, 0, 0);
  DrawSinglePixel(b.pixelFlags, b.alphaFlags, reinterpret_cast<uint32_t*>(r->destPixel), &p.colour, b.opacity,
                  &b.state);
  return 2;  // drawn once, however many pieces the clip region has
}

// A 32-bit copy onto an 8-bit destination: one channel, or the grey value of the three colours.
int32_t RunGrey(DrawOpRecord* r) {
  const BlitParams& p = *static_cast<const BlitParams*>(r->parameters);
  if ((p.pixelFlags & kOpField) != kOpCopy) return kDrawRefused;
  if (!HasArea(r->piece)) return 0;
  const LookupTables& t = Tables();
  const uint32_t channel = p.pixelFlags & kChannelField;
  const int32_t width = geometry::Width(r->piece);
  for (int32_t row = 0; row < geometry::Height(r->piece); ++row) {
    const uint32_t* from = reinterpret_cast<const uint32_t*>(r->sourcePixel) + int64_t{row} * r->sourceLock.pitch;
    uint8_t* to = DestAt(*r, 0, row);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t s = from[x];
      switch (channel) {
        case 1:
          to[x] = static_cast<uint8_t>(s >> 24);
          break;
        case 2:
          to[x] = static_cast<uint8_t>(s >> 16);
          break;
        case 4:
          to[x] = static_cast<uint8_t>(s >> 8);
          break;
        case 8:
          to[x] = static_cast<uint8_t>(s);
          break;
        default:
          to[x] =
              static_cast<uint8_t>(t.lumaRed[(s >> 16) & 0xFF] + t.lumaGreen[(s >> 8) & 0xFF] + t.lumaBlue[s & 0xFF]);
      }
    }
  }
  return 1;
}

// ---- sampled copies ----

// The source rectangle cut to the source's clip area (what its lock hands out).
TRect SampledArea(const TRect& wanted, const SurfaceLockInfo& lock) {
  return TRect{std::max(wanted.left, 0), std::max(wanted.top, 0), std::min(wanted.right, lock.width),
               std::min(wanted.bottom, lock.height)};
}

const void* SourceAt(const SurfaceLockInfo& lock, const TRect& area) {
  return static_cast<const uint8_t*>(lock.pixels) + (int64_t{area.top} * lock.pitch + area.left) * BytesPerPixel(lock);
}

int32_t RunScale(DrawOpRecord* r) {
  const ScaleParams& p = *static_cast<const ScaleParams*>(r->parameters);
  const TRect area = SampledArea(p.sourceRect, p.sourceLock);
  if (!HasArea(area) || !p.sourceLock.pixels) return kDrawRefused;
  if (!HasArea(r->piece)) return 0;
  const bool dest8 = IsDest8(*r), source8 = p.sourceLock.bitsPerPixel == 8;
  if ((dest8 && !source8) || (source8 && !dest8 && !p.table)) return kDrawRefused;
  Blend b;
  const int32_t ready = PrepareBlend(
      {p.pixelFlags, p.alphaFlags & 0x1FFFF, p.opacity, BlendUse::kDrawing, dest8, source8, p.mask.step}, &b);
  if (ready != 1) return ready;
  const int64_t sw = geometry::Width(area), sh = geometry::Height(area);
  const int64_t dw = geometry::Width(r->destRect), dh = geometry::Height(r->destRect);
  // Bilinear: steps over one pixel less than the source, so the last sample's neighbour is still
  // inside. Nearest: over the whole source, so its last row and column are drawn too.
  const int64_t span = (p.alphaFlags & kSampleBilinear) ? 1 : 0;
  const int64_t du = ((sw - span) << 16) / dw, dv = ((sh - span) << 16) / dh;
  span::SampledArgs a{du * r->pieceOffset.left,
                      0,
                      du,
                      0,
                      sw << 16,
                      sh << 16,
                      p.table,
                      SourceAt(p.sourceLock, area),
                      p.sourceLock.pitch,
                      static_cast<int32_t>(sw),
                      static_cast<int32_t>(sh)};
  SampledSpanDrawer rows;
  for (int32_t row = 0; row < geometry::Height(r->piece); ++row) {
    a.v = dv * (r->pieceOffset.top + row);
    b.state.dissolve = DissolveSeed(*r, 0, row);
    const span::SpanHead head = HeadOf(b, DestAt(*r, 0, row), MaskAt(*r, p.mask, 0, row), p.mask.step);
    if (!rows.Draw(head, a, geometry::Width(r->piece))) span::SampledSpan(head, a, geometry::Width(r->piece));
  }
  return 1;
}

// The steps of a transformed copy: one pixel right moves the source coordinates by (c, n), one row
// down by (-n, c); (u0, v0) is where the destination rectangle's top-left pixel samples.
struct Transform {
  int64_t c, n, u0, v0, wrapU, wrapV;
};

// The columns i of [0, count) with lo <= a + i d < hi.
void NarrowColumns(int64_t a, int64_t d, int64_t lo, int64_t hi, int64_t* first, int64_t* last) {
  if (d == 0) {
    if (a < lo || a >= hi) *first = 1, *last = 0;
    return;
  }
  int64_t from, to;
  if (d > 0) {
    from = CeilDiv(lo - a, d);
    to = FloorDiv(hi - 1 - a, d);
  } else {
    from = CeilDiv(a - (hi - 1), -d);
    to = FloorDiv(a - lo, -d);
  }
  *first = std::max(*first, from);
  *last = std::min(*last, to);
}

// The chord of the round clip on a destination row: the columns whose distance from the centre
// (in sixteenths of a pixel) is within the radius.
void NarrowToCircle(const TransformParams& p, double s, int64_t sw, int64_t sh, int64_t row, int64_t offsetX,
                    int64_t* first, int64_t* last) {
  const double radius = std::floor((static_cast<double>(std::min(sw, sh)) * s / 2 - 3) * 16);
  const double q = std::fabs(static_cast<double>(row) * 16 - p.centre.y * 16);
  if (!(radius > q)) {
    *first = 1, *last = 0;
    return;
  }
  const double squared = radius * radius - q * q;
  const double half =
      squared <= 4294967295.0 ? IntSqrt(static_cast<uint32_t>(squared)) : std::floor(std::sqrt(squared));
  // The chord's ends as columns of the row, kept within it (a centre may lie anywhere).
  const double from = std::ceil(p.centre.x - half / 16) - static_cast<double>(offsetX);
  const double to = std::floor(p.centre.x + half / 16) - static_cast<double>(offsetX);
  if (!(from <= to) || to < static_cast<double>(*first) || from > static_cast<double>(*last)) {
    *first = 1, *last = 0;
    return;
  }
  *first = std::max(*first, static_cast<int64_t>(std::max(from, -1.0)));
  *last = std::min(*last, static_cast<int64_t>(std::min(to, static_cast<double>(*last) + 1)));
}

void ClearColumns(DrawOpRecord* r, int32_t row, int64_t from, int64_t to) {
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, geometry::Width(r->piece));
  for (int64_t i = from; i < to; ++i) {
    uint8_t* d = DestAt(*r, i, row);
    if (IsDest8(*r))
      *d = 0;
    else
      *reinterpret_cast<uint32_t*>(d) = 0;
  }
}

int32_t RunTransform(DrawOpRecord* r) {
  const TransformParams& p = *static_cast<const TransformParams*>(r->parameters);
  const uint32_t alphaFlags = p.alphaFlags & (0xFFFFFu | kSourceThroughTable | kGradientMode);
  const bool gradient = (alphaFlags & kGradientMode) != 0;
  // In gradient mode the source rectangle only gives the lengths the coordinates run over (the
  // unit square {0, 0, 2, 2} for a gradient over the whole table); they must be those of a surface.
  const TRect area = gradient ? p.sourceRect : SampledArea(p.sourceRect, p.sourceLock);
  const int64_t areaWidth = int64_t{area.right} - area.left, areaHeight = int64_t{area.bottom} - area.top;
  if (areaWidth <= 0 || areaHeight <= 0 || areaWidth > kMaxSurfaceSide || areaHeight > kMaxSurfaceSide) return kDrawRefused;
  if (!gradient && !p.sourceLock.pixels) return kDrawRefused;
  if (!HasArea(r->piece)) return 0;
  const bool dest8 = IsDest8(*r), source8 = p.sourceLock.bitsPerPixel == 8;
  if ((!gradient && dest8 && !source8) || (source8 && !dest8 && !p.table)) return kDrawRefused;
  Blend b;
  const int32_t ready = PrepareBlend({p.pixelFlags, alphaFlags, p.opacity, BlendUse::kDrawing, dest8, source8,
                                      p.mask.step, alphaFlags & kGradientMode},
                                     &b);
  if (ready != 1) return ready;

  const int64_t sw = areaWidth, sh = areaHeight;
  const double s = std::hypot(p.scale.x, p.scale.y);
  const double cd = std::cos(-p.angle) / s * 65536, nd = std::sin(-p.angle) / s * 65536;
  // The source coordinates drawn: the whole source, its last row and column included (a bilinear
  // neighbour past the edge repeats the edge), which is also the period of a tiling. In gradient
  // mode the 2 x 2 unit square's coordinates run over one unit: [0, 1) is the whole table.
  const int64_t limitU = (gradient ? sw - 1 : sw) << 16, limitV = (gradient ? sh - 1 : sh) << 16;
  const double wrapU = static_cast<double>(limitU), wrapV = static_cast<double>(limitV);
  const bool clearOutside = (alphaFlags & kSampleClearOutside) != 0;
  const int32_t width = geometry::Width(r->piece), height = geometry::Height(r->piece);
  // Steps as large as the source (or no steps at all) sample nothing.
  const bool steps = std::fabs(cd) < wrapU && std::fabs(nd) < wrapU && std::fabs(cd) < wrapV && std::fabs(nd) < wrapV;
  const double u0d = p.sourceCentre.x * 65536 - (std::trunc(cd) * p.centre.x - std::trunc(nd) * p.centre.y);
  const double v0d = p.sourceCentre.y * 65536 - (std::trunc(nd) * p.centre.x + std::trunc(cd) * p.centre.y);
  constexpr double kFar = 1e15;
  if (!steps || !(std::fabs(u0d) < kFar) || !(std::fabs(v0d) < kFar)) {
    if (clearOutside)
      for (int32_t row = 0; row < height; ++row) ClearColumns(r, row, 0, width);
    return clearOutside ? 1 : 0;
  }
  const Transform t{static_cast<int64_t>(cd),
                    static_cast<int64_t>(nd),
                    static_cast<int64_t>(u0d),
                    static_cast<int64_t>(v0d),
                    limitU,
                    limitV};
  const bool wrap = (alphaFlags & kSampleWrap) != 0, round = (alphaFlags & kSampleRoundClip) != 0;
  span::SampledArgs a{0,
                      0,
                      t.c,
                      t.n,
                      t.wrapU,
                      t.wrapV,
                      p.table,
                      gradient ? nullptr : SourceAt(p.sourceLock, area),
                      p.sourceLock.pitch,
                      static_cast<int32_t>(sw),
                      static_cast<int32_t>(sh)};
  for (int32_t row = 0; row < height; ++row) {
    const int64_t x = r->pieceOffset.left, y = int64_t{r->pieceOffset.top} + row;
    const int64_t u = t.u0 + t.c * x - t.n * y, v = t.v0 + t.n * x + t.c * y;
    int64_t first = 0, last = width - 1;
    if (!wrap) {
      NarrowColumns(u, t.c, 0, t.wrapU, &first, &last);
      NarrowColumns(v, t.n, 0, t.wrapV, &first, &last);
    }
    if (round) NarrowToCircle(p, s, sw, sh, y, x, &first, &last);
    if (first > last) {
      if (clearOutside) ClearColumns(r, row, 0, width);
      continue;
    }
    if (clearOutside) {
      ClearColumns(r, row, 0, first);
      ClearColumns(r, row, last + 1, width);
    }
    a.u = u + first * t.c;
    a.v = v + first * t.n;
    if (wrap) {  // the start brought into the source; the steps are shorter than it
      a.u = ((a.u % t.wrapU) + t.wrapU) % t.wrapU;
      a.v = ((a.v % t.wrapV) + t.wrapV) % t.wrapV;
    }
    b.state.dissolve = DissolveSeed(*r, first, row);
    const span::SpanHead head = HeadOf(b, DestAt(*r, first, row), MaskAt(*r, p.mask, first, row), p.mask.step);
    const int32_t count = static_cast<int32_t>(last - first + 1);
    if (!DrawSampledSpan(head, a, count)) span::SampledSpan(head, a, count);
  }
  return 1;
}

}  // namespace

ReadHold::ReadHold(ISurface* surface) : m_surface(surface) { m_held = surface && surface->Lock(&m_info, kSurfaceRead); }

ReadHold::~ReadHold() {
  if (m_held) m_surface->Unlock(&m_info, kSurfaceRead);
}

MaskTriple ReadHold::Mask() const {
  if (!m_held) return MaskTriple{};
  if (m_info.bitsPerPixel == 8) return MaskTriple{static_cast<const uint8_t*>(m_info.pixels), m_info.pitch, 1};
  return MaskTriple{static_cast<const uint8_t*>(m_info.pixels) + 3, m_info.pitch * 4, 4};
}

const uint32_t* GreyRamp() { return ColorRamps::Instance().GetRamp(0xFFFFFFFFu, kRampToColour); }

int32_t FillPiece(DrawOpRecord* r, const FillParams& p) {
  if (!HasArea(r->piece)) return 0;
  const bool dest8 = IsDest8(*r);
  Blend b;
  const int32_t ready =
      PrepareBlend({p.pixelFlags, p.alphaFlags, p.opacity, BlendUse::kConstantColour, dest8, false, p.mask.step}, &b);
  if (ready != 1) return ready;
  const uint32_t colour = dest8 ? (p.colour & 0xFF) * 0x01010101u : p.colour;
  const uint32_t cell[4] = {colour, colour, colour, colour};
  const SpanDrawer spans(RoutineKind::kBlitPixelsDrawing, b.pixelFlags, b.alphaFlags, b.opacity, p.mask.step);
  DrawPiece(*r, spans, p.mask, cell, nullptr, reinterpret_cast<const uint8_t*>(cell), 0, &b.state);
  return 1;
}

const DrawOpKernel kFillKernel{&RunFill};
const DrawOpKernel kBlitKernel{&RunBlit};
const DrawOpKernel kPixelKernel{&RunPixel};
const DrawOpKernel kGreyKernel{&RunGrey};
const DrawOpKernel kScaleKernel{&RunScale};
const DrawOpKernel kTransformKernel{&RunTransform};

}  // namespace draw
