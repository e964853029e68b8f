#include "surface/generated/GeneratedLines.h"

#include "surface/ProcessorMode.h"
#include "surface/generated/LineGenerators.h"
#include "surface/generated/PixelGenerators.h"

namespace blend {

namespace {

// The routines take the opacity as the drawing prepares it (0-255).
bool Takes(bool generated, uint32_t opacity) { return generated && opacity <= 255 && !PortableKernelsForced(); }

RoutineUse RoutineOf(RoutineKind kind, bool generated, uint32_t pf, uint32_t af, uint32_t opacity) {
  // A pair the generator does not build would search every block on every call: it is known at once.
  if (!Takes(generated, opacity)) return RoutineUse();
  PixelRoutineCache* cache = RoutineCache(kind);
  return cache ? cache->Acquire(pf, af) : RoutineUse();
}

// The carried rows (or pixels) of count steps from the fraction: the sum of every step's carry.
int64_t Carried(const span::LineArgs& a, int32_t count) {
  return (int64_t{a.fraction} + int64_t{count} * a.step) >> 16;
}

}  // namespace

RoutineUse SinglePixelRoutineFor(uint32_t pf, uint32_t af, uint32_t opacity) {
  // The vector modes' pixels are the hybrid kind's (built exactly where the plain one is).
  if (SinglePixelHybridGenerated(pf, af)) return RoutineOf(RoutineKind::kBlitPixelHybrid, true, pf, af, opacity);
  return RoutineOf(RoutineKind::kBlitPixel, SinglePixelGenerated(pf, af), pf, af, opacity);
}

RoutineUse LineRoutineFor(uint32_t pf, uint32_t af, uint32_t opacity) {
  return RoutineOf(RoutineKind::kDrawLine, DrawLineGenerated(pf, af), pf, af, opacity);
}

RoutineUse GradientRoutineFor(uint32_t pf, uint32_t af, uint32_t opacity) {
  return RoutineOf(RoutineKind::kGradientFill, GradientFillGenerated(pf, af), pf, af, opacity);
}

bool HasSinglePixelRoutine(uint32_t pf, uint32_t af, uint32_t opacity) {
  return Takes(SinglePixelHybridGenerated(pf, af) || SinglePixelGenerated(pf, af), opacity);
}

bool HasLineRoutine(uint32_t pf, uint32_t af, uint32_t opacity) { return Takes(DrawLineGenerated(pf, af), opacity); }

bool HasGradientRoutine(uint32_t pf, uint32_t af, uint32_t opacity) {
  return Takes(GradientFillGenerated(pf, af), opacity);
}

uint32_t DrawSinglePixel(uint32_t pf, uint32_t af, uint32_t* dest, const uint32_t* source, uint32_t opacity,
                         KernelState* state) {
  const RoutineUse routine = SinglePixelRoutineFor(pf, af, opacity);
  if (!routine) return BlendSinglePixel(pf, af, dest, source, opacity, state);
  routine.As<SinglePixelRoutine>()(dest, source, opacity, nullptr, 0, &state->constants, state->dissolve);
  if (pixelop::Dissolves(pf, af & ~kMaskPlane)) ++state->dissolve;
  return *dest;
}

void DrawLineSpan(const span::SpanHead& h, const uint32_t* colour, const span::LineArgs& a, int32_t count) {
  const RoutineUse routine = count > 0 ? LineRoutineFor(h.pixelFlags, h.alphaFlags, h.opacity) : RoutineUse();
  if (!routine) {
    span::LineSpan(h, colour, a, count);
    return;
  }
  routine.As<LineRoutine>()(h.dest, colour, h.opacity, nullptr, 0, &h.state->constants, h.state->dissolve, a.fraction,
                            static_cast<intptr_t>(a.step), a.pitch, count);
  // The counter as LineSpan leaves it: one per blended pixel, and with DISSOLVE the rows (flat) or
  // the row and the pixels along it (steep) of every step.
  uint32_t moved = pixelop::Dissolves(h.pixelFlags, h.alphaFlags) ? static_cast<uint32_t>(count) : 0;
  if ((h.alphaFlags & kMethodField) == kBlendDissolve && !(h.alphaFlags & kLineWholePixels)) {
    const uint32_t carried = static_cast<uint32_t>(Carried(a, count));
    moved += (h.alphaFlags & kLineSteep) ? carried + 1023u * static_cast<uint32_t>(count) : 1024u * carried;
  }
  h.state->dissolve += moved;
}

void DrawGradientSpan(const span::SpanHead& h, uint32_t c0, uint32_t c1, int32_t count, const uint32_t* table) {
  const RoutineUse routine = count > 0 ? GradientRoutineFor(h.pixelFlags, h.alphaFlags, h.opacity) : RoutineUse();
  // The table of a paletted gradient must be there to be read.
  if (!routine || ((h.alphaFlags & kSourceThroughTable) && !(h.alphaFlags & kDestination8) && !table)) {
    span::GradientSpan(h, c0, c1, count, table);
    return;
  }
  routine.As<GradientRoutine>()(h.dest, nullptr, h.opacity, h.mask, h.maskStep, &h.state->constants, h.state->dissolve,
                                c0, c1, count, table);
  if (pixelop::Dissolves(h.pixelFlags, h.alphaFlags)) h.state->dissolve += static_cast<uint32_t>(count);
}

}  // namespace blend
