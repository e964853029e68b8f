// The drawing driver and the fills, pixels, lines, ellipses, copies and effects of the surface.
// Every operation fills a DrawOpRecord and ends in DrawOp with one of the kernels of draw/.
#include <algorithm>
#include <cmath>

#include "surface/ISurfaceEffects.h"
#include "surface/Surface.h"
#include "surface/draw/DrawKernels.h"
#include "surface/draw/Geometry.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/ramps/ColorRamps.h"

using geometry::Rect64;

namespace {

// Draws by cutting a destination rectangle into the pieces that the clip region, the clip
// rectangle and the stored pixels leave visible, and running a kernel on them one by one. The
// calls check their arguments, pack them into a parameter struct on the stack, point a
// DrawOpRecord at it and reach DrawOp directly or through DrawLocked. A lock in the record that
// already has pixels tells DrawOp that the caller holds it and will release it; otherwise DrawOp
// takes and releases the lock itself. The bool results mean that at least one piece was drawn, so
// false covers both a refusal and a shape that was clipped away.
constexpr uint32_t kAllChannels = 0xF;

// The clip region's spans, held for reading while the driver walks them.
class SpanHold {
 public:
  // Takes over spans that are already locked: LockSpans must have succeeded for this region and
  // view. The destructor then unlocks them on whichever return the driver takes.
  SpanHold(IRegion* region, const SpanView& view) : m_region(region), m_view(view) {}
  ~SpanHold() { m_region->UnlockSpans(&m_view); }
  SpanHold(const SpanHold&) = delete;
  SpanHold& operator=(const SpanHold&) = delete;

 private:
  IRegion* m_region;
  SpanView m_view;
};

int32_t Bpp(const SurfaceLockInfo& info) { return draw::BytesPerPixel(info); }

// Here x and y are pixel coordinates of the whole surface, while info.pixels addresses the corner
// of the locked area. With that corner at (10, 20), a pitch of 100 and 4 bytes a pixel, (12, 21)
// lies (1 * 100 + 2) * 4 = 408 bytes in.
uint8_t* PixelAt(const SurfaceLockInfo& info, const Rect64& lockArea, int64_t x, int64_t y) {
  return static_cast<uint8_t*>(info.pixels) + ((y - lockArea.top) * info.pitch + (x - lockArea.left)) * Bpp(info);
}

// SurfaceLockInfo does not say where its first pixel lies, so the place is worked out through the
// interface. The result must agree with the area Lock uses, or PixelAt would address the wrong
// pixels.
Rect64 LockArea(ISurface* s) {
  TRect bounds, clip;
  s->GetBounds(&bounds);
  s->GetClip(&clip);
  return geometry::Intersect(Rect64::Of(bounds), Rect64::Of(clip));
}

// The tolerance lies just above the whole number: 3.0005 counts as whole, 2.9995 as fractional.
// The negated comparison makes NaN fractional.
bool Fractional(double v) { return !(std::fabs(v - std::floor(v)) <= 0.001); }

}  // namespace

// ---- the driver ----

int32_t Surface::DrawOp(DrawOpRecord* r, const DrawOpKernel* kernel) {
  if (!r || !kernel || !kernel->run) return kDrawRefused;
  r->originX = m_origin.x;
  r->originY = m_origin.y;
  // Spans are clip-relative, so the destination is moved there first and to pixels later. With
  // origin 10 and clip left 100, a left side of 15 becomes 5 here and 105 in d.
  const Rect64 clipRelative = Rect64::Of(r->destRect).Moved(-int64_t{m_origin.x}, -int64_t{m_origin.y});
  // Free drops the region, and making one can fail; either way this counts as nothing drawn, not
  // as a refusal.
  if (!m_clipRegion) return 0;
  const TRect* regionBounds = m_clipRegion->GetBounds();
  // A test against the region's bounds alone, made before any spans or pixels are locked.
  if (!regionBounds || !geometry::Overlaps(clipRelative, Rect64::Of(*regionBounds))) return 0;
  SpanView view{};
  if (!m_clipRegion->LockSpans(&view)) return 0;
  // Must stand before the tests below, whose early returns rely on it to unlock the spans.
  SpanHold spans(m_clipRegion, view);
  r->dest = this;
  const Rect64 d = clipRelative.Moved(m_clip.left, m_clip.top);  // pixel coordinates
  // The same area that Lock hands out, so it also serves as the base for PixelAt on destLock.
  const Rect64 e = Rect64::Of(LockableClip());
  if (!geometry::Overlaps(d, e)) return 0;
  const Rect64 f = geometry::Intersect(d, e);
  ISurface* source = r->source;
  const Rect64 s0 = Rect64::Of(r->sourceRect);
  Rect64 se{}, sc{};
  // A source in the record is mapped one to one onto the destination. The stretched and
  // transformed copies pass theirs through the kernel's parameters instead and leave this field
  // alone.
  if (source) {
    se = LockArea(source);
    if (!geometry::Overlaps(s0, se)) return 0;
    sc = geometry::Intersect(s0, se);
  }

  // Decided once, before locking fills in the pixels; afterwards the record no longer shows who
  // took the lock.
  const bool lockDest = !r->destLock.pixels, lockSource = source && !r->sourceLock.pixels;
  if (lockDest && !Lock(&r->destLock, kSurfaceWrite)) return kDrawRefused;
  if (lockSource && !source->Lock(&r->sourceLock, kSurfaceRead)) {
    // Undo the destination lock taken just above, but leave one that belongs to the caller.
    if (lockDest) Unlock(&r->destLock, kSurfaceWrite), r->destLock = SurfaceLockInfo{};
    return kDrawRefused;
  }

  int32_t count = 0, failure = 0;
  for (const Span* s = view.first; s; s = s->next) {
    const Rect64 p = Rect64{s->left, s->top, s->right, s->bottom}.Moved(m_clip.left, m_clip.top);
    if (!geometry::Overlaps(p, f)) continue;
    Rect64 x = geometry::Intersect(p, f);
    if (source) {
      // The source pixels under the piece, cut to what the source has; the piece follows the cut.
      Rect64 y = x.Moved(s0.left - d.left, s0.top - d.top);
      if (!geometry::Overlaps(y, sc)) continue;
      y = geometry::Intersect(y, sc);
      // If the source rectangle starts at 5 but the source has pixels from 8 on, a piece 0 to 10
      // wide at a destination starting at 0 shrinks to 3 to 10, so the pixels keep their places.
      x = y.Moved(d.left - s0.left, d.top - s0.top);
      r->pieceInSource = y.Narrow();
      r->sourcePixel = PixelAt(r->sourceLock, se, y.left, y.top);
    }
    // The piece goes out in three systems. With the destination at 105 and the clip at 100, a
    // piece starting at pixel 107 has piece.left 107, pieceOffset.left 2 and pieceClip.left 7.
    r->piece = x.Narrow();
    r->pieceOffset = x.Moved(-d.left, -d.top).Narrow();
    r->pieceClip = x.Moved(-int64_t{m_clip.left}, -int64_t{m_clip.top}).Narrow();
    r->destPixel = PixelAt(r->destLock, e, x.left, x.top);
    // A negative answer stops the walk and is returned in place of the count; 0 means nothing
    // drawn; 1 counts the piece; anything above 1 counts it and ends the walk early.
    const int32_t answer = kernel->run(r);
    if (answer < 0) {
      failure = answer;
      break;
    }
    if (answer > 0) ++count;
    if (answer > 1) break;
  }

  // Clearing the records after unlocking lets the same record be used again: stale pixels would
  // make the next DrawOp believe the caller holds the lock.
  if (lockSource) source->Unlock(&r->sourceLock, kSurfaceRead), r->sourceLock = SurfaceLockInfo{};
  if (lockDest) Unlock(&r->destLock, kSurfaceWrite), r->destLock = SurfaceLockInfo{};
  return failure < 0 ? failure : count;
}

// Locking before DrawOp puts its clipping steps under the write lock as well. A surface without
// pixels is refused here, because Lock fails.
int32_t Surface::DrawLocked(DrawOpRecord* r, const DrawOpKernel* kernel) {
  if (!Lock(&r->destLock, kSurfaceWrite)) return kDrawRefused;
  const int32_t answer = DrawOp(r, kernel);
  Unlock(&r->destLock, kSurfaceWrite);
  r->destLock = SurfaceLockInfo{};
  return answer;
}

// ---- fills and pixels ----

bool Surface::Clear(uint32_t colour) {
  // The rectangle is in drawing coordinates, so it starts at the origin: with origin (5, 5) and a
  // 100 x 50 clip it runs to (105, 55), which DrawOp moves back to (0, 0) to (100, 50). The clip
  // region still limits what is cleared.
  const TRectF all{static_cast<double>(m_origin.x), static_cast<double>(m_origin.y),
                   static_cast<double>(int64_t{m_origin.x} + ClipWidth()),
                   static_cast<double>(int64_t{m_origin.y} + ClipHeight())};
  return FillRect(&all, colour, kAllChannels, 0, 256, false, nullptr);
}

bool Surface::FillPlain(const TRect& rect, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity,
                        const draw::MaskTriple& mask) {
  // Lives on this frame and is reached through a bare pointer in the record, so the kernel must be
  // done with it when DrawLocked returns.
  draw::FillParams params{pixelFlags, alphaFlags, colour, opacity, mask};
  DrawOpRecord record;
  record.destRect = rect;
  record.parameters = &params;
  return DrawLocked(&record, &draw::kFillKernel) >= 1;
}

bool Surface::FillRect(const TRectF* rect, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity,
                       bool antialias, ISurface* mask) {
  // NaN is turned away first, since it has no pixel position and would otherwise pass for a
  // fractional edge.
  if (!rect || std::isnan(rect->left) || std::isnan(rect->top) || std::isnan(rect->right) || std::isnan(rect->bottom))
    return false;
  // Antialiasing changes nothing for a rectangle with whole edges, so that one takes the plain
  // path below.
  if (antialias &&
      (Fractional(rect->left) || Fractional(rect->top) || Fractional(rect->right) || Fractional(rect->bottom)))
    return FillAntialiased(*rect, colour, pixelFlags, alphaFlags, opacity);
  const TRect r{geometry::Trunc(rect->left), geometry::Trunc(rect->top), geometry::Trunc(rect->right),
                geometry::Trunc(rect->bottom)};
  if (!mask) return FillPlain(r, colour, pixelFlags, alphaFlags, opacity, draw::MaskTriple{});
  draw::ReadHold held(mask);
  // The mask has to cover the full rectangle, including parts that clipping will remove. The hold
  // lasts until this function returns, past the fill that reads the mask.
  if (!held.Covers(int64_t{r.right} - r.left, int64_t{r.bottom} - r.top)) return false;
  return FillPlain(r, colour, pixelFlags, alphaFlags, opacity, held.Mask());
}

// The inner whole pixels plainly; each fractional edge as a one-pixel-wide fill whose opacity is
// the edge's coverage, and each corner between two fractional edges as one pixel with the product
// of both. The edges are fills (not lines), so an 8-bit surface gets them too.
bool Surface::FillAntialiased(const TRectF& rect, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags,
                              uint32_t opacity) {
  using geometry::Ceil;
  using geometry::Floor;
  // From 1.25 to 4.5 the inner part is pixels 2 and 3; pixel 1 is covered by three quarters and
  // pixel 4 by half.
  const TRect inner{Ceil(rect.left), Ceil(rect.top), Floor(rect.right), Floor(rect.bottom)};
  // One pixel more on each side, where the edges and corners go. Without it a rectangle showing
  // just an edge inside the clip region would be skipped.
  const TRect reach{inner.left - 1, inner.top - 1, inner.right + 1, inner.bottom + 1};
  if (!ClipIntersects(&reach, false)) return false;
  bool drawn = FillPlain(inner, colour, pixelFlags, alphaFlags, opacity, draw::MaskTriple{});
  const bool constant = (alphaFlags & blend::kOpacity) != 0;
  // Coverage reaches the fill as its opacity, so edges and corners need this flag even when the
  // caller did not set it.
  const uint32_t af = alphaFlags | blend::kOpacity;
  // The caller's opacity, capped at 256, joins in only when the caller asked for it; otherwise the
  // coverage stands alone.
  auto scaled = [&](uint32_t w) { return constant ? blend::R255(std::min(opacity, 256u) * w) : w; };
  auto edge = [&](int32_t l, int32_t t, int32_t r, int32_t b, uint32_t w) {
    drawn |= FillPlain(TRect{l, t, r, b}, colour, pixelFlags, af, w, draw::MaskTriple{});
  };
  uint32_t weights[4], c[4] = {255, 255, 255, 255};  // top-left, top-right, bottom-left, bottom-right
  // Left and right must come before top and bottom: they assign the corner weights, which the
  // later two multiply. Half coverage on both sides, 128 and 128, leaves a corner of about 64. The
  // comparison is exact, so once one edge is fractional, a side at 3.0005 gets its own thin edge
  // too.
  if (inner.left != rect.left) {
    blend::PointCoverage(rect.left, 0, weights);
    edge(inner.left - 1, inner.top, inner.left, inner.bottom, scaled(weights[0]));
    c[0] = c[2] = weights[0];
  }
  if (inner.right != rect.right) {
    blend::PointCoverage(rect.right, 0, weights);
    edge(inner.right, inner.top, inner.right + 1, inner.bottom, scaled(weights[1]));
    c[1] = c[3] = weights[1];
  }
  if (inner.top != rect.top) {
    blend::PointCoverage(0, rect.top, weights);
    edge(inner.left, inner.top - 1, inner.right, inner.top, scaled(weights[0]));
    c[0] = blend::R255(weights[0] * c[0]), c[1] = blend::R255(weights[0] * c[1]);
  }
  if (inner.bottom != rect.bottom) {
    blend::PointCoverage(0, rect.bottom, weights);
    const uint32_t w = weights[2];
    edge(inner.left, inner.bottom, inner.right, inner.bottom + 1, constant ? std::min(opacity, 256u) * w / 255 : w);
    c[2] = blend::R255(w * c[2]), c[3] = blend::R255(w * c[3]);
  }
  const bool left = inner.left != rect.left, right = inner.right != rect.right, top = inner.top != rect.top,
             bottom = inner.bottom != rect.bottom;
  // With just one of its two sides fractional, the corner pixel lies outside the rectangle and
  // stays untouched.
  auto corner = [&](bool both, int32_t x, int32_t y, uint32_t w) {
    if (both) drawn |= FillPlain(TRect{x, y, x + 1, y + 1}, colour, pixelFlags, af, scaled(w), draw::MaskTriple{});
  };
  corner(left && top, inner.left - 1, inner.top - 1, c[0]);
  corner(right && top, inner.right, inner.top - 1, c[1]);
  corner(left && bottom, inner.left - 1, inner.bottom, c[2]);
  corner(right && bottom, inner.right, inner.bottom, c[3]);
  return drawn;
}

bool Surface::DrawPixel(const TPointF* point, uint32_t colour, uint32_t pixelFlags, uint32_t alphaFlags,
                        uint32_t opacity, bool antialias) {
  if (!point || m_is8Bit || std::isnan(point->x) || std::isnan(point->y)) return false;
  SurfaceLockInfo hold;
  // Held across both branches. The plain one passes it on in the record, so DrawOp takes no lock
  // of its own; the antialiased one locks again inside FillPlain.
  if (!Lock(&hold, kSurfaceWrite)) return false;
  bool drawn;
  if (!antialias) {
    const int32_t x = geometry::Trunc(point->x), y = geometry::Trunc(point->y);
    draw::PixelParams params{*point, colour, pixelFlags, alphaFlags, opacity};
    DrawOpRecord record;
    record.destRect = TRect{x, y, x + 1, y + 1};
    record.destLock = hold;
    record.parameters = &params;
    drawn = DrawOp(&record, &draw::kPixelKernel) >= 1;
  } else {
    // The point's weights over the 2 x 2 pixels from its floor, as a mask of the fill.
    uint32_t weights[4];
    blend::PointCoverage(point->x, point->y, weights);
    const uint8_t mask[4] = {static_cast<uint8_t>(weights[0]), static_cast<uint8_t>(weights[1]),
                             static_cast<uint8_t>(weights[2]), static_cast<uint8_t>(weights[3])};
    const int32_t x = geometry::Floor(point->x), y = geometry::Floor(point->y);
    drawn = FillPlain(TRect{x, y, x + 2, y + 2}, colour, pixelFlags, alphaFlags | blend::kMaskPlane, opacity,
                      draw::MaskTriple{mask, 2, 1});
  }
  Unlock(&hold, kSurfaceWrite);
  return drawn;
}

bool Surface::DrawLine(const TPointF* from, const TPointF* to, uint32_t colour, uint32_t pixelFlags,
                       uint32_t alphaFlags, double width, uint32_t opacity, bool antialias) {
  if (!from || !to || m_is8Bit) return false;
  // A width that is not finite counts as 0 for the box alone; the kernel still receives the width
  // as given.
  const double w = std::isfinite(width) ? width : 0;
  draw::LineParams params{*from, *to, colour, pixelFlags, alphaFlags, width, opacity};
  DrawOpRecord record;
  // The kernel gets no piece outside this box, so it has to hold the whole line. From (10, 10) to
  // (20, 15) with width 1 it runs from (7, 7) to (23, 18).
  record.destRect =
      TRect{geometry::Trunc(std::min(from->x, to->x) - w - 2), geometry::Trunc(std::min(from->y, to->y) - w - 2),
            geometry::Trunc(std::max(from->x, to->x) + w + 2), geometry::Trunc(std::max(from->y, to->y) + w + 2)};
  record.parameters = &params;
  return DrawLocked(&record, antialias ? &draw::kAaLineKernel : &draw::kLineKernel) >= 1;
}

bool Surface::DrawEllipse(const TPointF* centre, const TPointF* radii, uint32_t colour, uint32_t pixelFlags,
                          uint32_t alphaFlags, uint32_t opacity, double lineWidth, bool filled, bool antialias) {
  // The ring kernel is the one way an ellipse is drawn here, so a request without antialiasing is
  // refused.
  if (!centre || !radii || !antialias) return false;
  // A negative or non-finite line width adds nothing to the box. With centre 10, radius 4 and line
  // width 1 the box runs from 4 to 17, the right side being exclusive.
  const double w = std::isfinite(lineWidth) ? std::max(lineWidth, 0.0) : 0;
  draw::RingParams params{*centre, *radii, colour, pixelFlags, alphaFlags, opacity, lineWidth, filled};
  DrawOpRecord record;
  // The box grown by a pixel on each side, so the band's fall beyond a thin width stays inside it.
  record.destRect = TRect{geometry::Floor(centre->x - radii->x - w - 1), geometry::Floor(centre->y - radii->y - w - 1),
                          geometry::Ceil(w + centre->x + radii->x + 2), geometry::Ceil(w + centre->y + radii->y + 2)};
  record.parameters = &params;
  // The record carries no lock, so DrawOp takes the write lock itself, after its clipping tests.
  return DrawOp(&record, &draw::kRingKernel) >= 1;
}

// ---- copies ----

bool Surface::Blit(int32_t x, int32_t y, int32_t width, int32_t height, ISurface* source, int32_t sourceX,
                   int32_t sourceY, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity,
                   const uint32_t* colourTable, ISurface* mask, const DrawOpKernel* kernel) {
  if (!source) return false;
  TRect c;
  source->GetClip(&c);
  DrawOpRecord record;
  record.source = source;
  record.destRect = geometry::RectOf(x, y, int64_t{x} + width, int64_t{y} + height);
  // The caller counts from the corner of the source's clip rectangle, while DrawOp expects pixel
  // coordinates of the source: sourceX 3 with a clip left of 20 means pixel column 23.
  const int64_t sx = int64_t{sourceX} + c.left, sy = int64_t{sourceY} + c.top;
  record.sourceRect = geometry::RectOf(sx, sy, sx + width, sy + height);
  draw::ReadHold held(mask);
  if (mask && !held.Covers(width, height)) return false;
  // Made before the colour table is chosen and alive until the copy is done, so the table's whole
  // use falls within it.
  ColorRamps::RampUse ramps(ColorRamps::Instance());
  const bool dest8 = m_is8Bit, source8 = !source->Is32Bit();
  // Bytes need a table to become 32-bit pixels; the grey ramp steps in when the caller brings
  // none.
  if (!dest8 && source8 && !colourTable) colourTable = draw::GreyRamp();
  draw::BlitParams params{pixelFlags, alphaFlags, opacity, colourTable, held.Mask()};
  record.parameters = &params;
  // Both locks are taken here and stored in the record, so DrawOp leaves them alone and the
  // unlocking below stays with this function.
  if (!Lock(&record.destLock, kSurfaceWrite)) return false;
  bool drawn = false;
  if (source->Lock(&record.sourceLock, kSurfaceRead)) {
    // A caller's kernel wins. Otherwise a 32-bit source into an 8-bit surface takes the grey
    // kernel, and the other pairings take the plain one.
    const DrawOpKernel* k = kernel ? kernel : (dest8 && !source8) ? &draw::kGreyKernel : &draw::kBlitKernel;
    drawn = DrawOp(&record, k) >= 1;
    source->Unlock(&record.sourceLock, kSurfaceRead);
  }
  Unlock(&record.destLock, kSurfaceWrite);
  return drawn;
}

bool Surface::BlitStretched(const TRect* dest, const TRect* sourceRect, ISurface* source, uint32_t pixelFlags,
                            uint32_t alphaFlags, uint32_t opacity, const uint32_t* colourTable, ISurface* mask,
                            const DrawOpKernel* kernel) {
  if (!dest || !sourceRect || !source) return false;
  draw::ReadHold held(mask);
  if (mask && !held.Covers(int64_t{dest->right} - dest->left, int64_t{dest->bottom} - dest->top)) return false;
  ColorRamps::RampUse ramps(ColorRamps::Instance());
  // The source rectangle is passed on as given, without adding the source's clip corner as Blit
  // does. The source lock is kept in these parameters, because DrawOp would cut a source in the
  // record one to one.
  draw::ScaleParams params{
      *sourceRect, {}, pixelFlags, alphaFlags, opacity, colourTable ? colourTable : draw::GreyRamp(), held.Mask()};
  DrawOpRecord record;
  record.destRect = *dest;
  record.parameters = &params;
  if (!Lock(&record.destLock, kSurfaceWrite)) return false;
  bool drawn = false;
  if (source->Lock(&params.sourceLock, kSurfaceRead)) {
    drawn = DrawOp(&record, kernel ? kernel : &draw::kScaleKernel) >= 1;
    source->Unlock(&params.sourceLock, kSurfaceRead);
  }
  Unlock(&record.destLock, kSurfaceWrite);
  return drawn;
}

bool Surface::BlitTransformed(const TRect* dest, const TRect* sourceRect, ISurface* source, const TPointF* centre,
                              const TPointF* sourceCentre, double angle, const TPointF* scale, uint32_t pixelFlags,
                              uint32_t alphaFlags, uint32_t opacity, const uint32_t* colourTable, ISurface* mask,
                              const DrawOpKernel* kernel) {
  const bool gradient = (alphaFlags & blend::kGradientMode) != 0;
  // A source may be missing only in gradient mode.
  if (!dest || !sourceRect || !centre || !sourceCentre || !scale || (!source && !gradient)) return false;
  draw::ReadHold held(mask);
  if (mask && !held.Covers(int64_t{dest->right} - dest->left, int64_t{dest->bottom} - dest->top)) return false;
  ColorRamps::RampUse ramps(ColorRamps::Instance());
  draw::TransformParams params{*sourceRect, *centre, *sourceCentre,
                               angle,       *scale,  pixelFlags,
                               alphaFlags,  opacity, colourTable ? colourTable : draw::GreyRamp(),
                               held.Mask(), {}};
  DrawOpRecord record;
  record.destRect = *dest;
  record.parameters = &params;
  // The destination lock comes first, as in the other copies, and is released last.
  if (!Lock(&record.destLock, kSurfaceWrite)) return false;
  bool drawn = false;
  if (gradient) {
    // The sampling coordinate is the value: there is no source to read.
    params.sourceLock = SurfaceLockInfo{2, 2, 2, 8, nullptr};
    drawn = DrawOp(&record, kernel ? kernel : &draw::kTransformKernel) >= 1;
  } else if (source->Lock(&params.sourceLock, kSurfaceRead)) {
    drawn = DrawOp(&record, kernel ? kernel : &draw::kTransformKernel) >= 1;
    source->Unlock(&params.sourceLock, kSurfaceRead);
  }
  Unlock(&record.destLock, kSurfaceWrite);
  return drawn;
}

// ---- effects ----

bool Surface::ApplyEffect(const TRect* area, const TRect* second, int32_t effect, void* parameters, intptr_t extra,
                          const DrawOpKernel* kernel) {
  if (!area) return false;
  // A caller's own kernel skips this branch and receives the effect through EffectParams like the
  // others.
  if (effect == kEffectRotatedGradient && !kernel) {
    // A linear gradient: the transformed copy in gradient mode, its value the coordinate along the
    // angle, spread over the area's extent along it times the scale.
    const auto* q = static_cast<const GradientRotationParams*>(parameters);
    if (!q) return false;
    const TRect s = second ? *second : *area;
    const double dx = static_cast<double>(s.left) - area->left, dy = static_cast<double>(s.top) - area->top;
    const double sw = static_cast<double>(s.right) - s.left, sh = static_cast<double>(s.bottom) - s.top;
    // A full turn is 65536 units, so 16384 is a right angle.
    const double a = q->angle * 2 * 3.14159265358979323846 / 65536;
    // The length of the rectangle's projection on the gradient's direction, with a scale of 65536
    // standing for 1. A 100 x 50 rectangle gives 100 at angle 0 and 50 at a right angle.
    const double extent = (std::fabs(std::sin(a)) * sh + std::fabs(std::cos(a)) * sw) * q->scale / 65536;
    const TRect unit{0, 0, 2, 2};
    const TPointF centre{sw / 2 - dx, sh / 2 - dy}, sourceCentre{0.5, 0.5}, scale{extent, extent};
    // The null source is accepted because of the gradient flag added here. In this effect, extra
    // carries the address of the colour table, and 0 selects the grey ramp.
    return BlitTransformed(area, &unit, nullptr, &centre, &sourceCentre, a, &scale, q->fill.pixelFlags,
                           q->fill.alphaFlags | 0x80030000u, q->fill.opacity, reinterpret_cast<const uint32_t*>(extra),
                           q->fill.mask, nullptr);
  }
  draw::EffectParams params{effect, parameters, extra, m_is8Bit ? 16 : 32};
  DrawOpRecord record;
  record.destRect = *area;
  // DrawOp does not clip to this rectangle, as the record has no source; it is there for the
  // kernel to read.
  record.sourceRect = second ? *second : *area;
  record.parameters = &params;
  ColorRamps::RampUse ramps(ColorRamps::Instance());
  return DrawLocked(&record, kernel ? kernel : &draw::kEffectKernel) >= 1;
}
