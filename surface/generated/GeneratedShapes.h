// GeneratedShapes: the fills, anti-aliased lines and rings through their generated routines
// (ShapeGenerators.h), over the portable span kernels.
//
// A drawing call fetches the routine of each pair of words it draws with once (ShapeRoutineFor) and
// hands it to the Draw functions span by span. A Draw function answers true when the routine drew
// the span, having written the same bytes as the portable kernel and left the dissolve counter
// alike; false, with nothing drawn, when there is no routine (processor mode 0, ZB2_PIXEL_MODE=0, no
// caches, a pair the generator does not build) or the span is one the routine does not take (a mask
// in its own pixels): the caller then runs the portable kernel.
//
// Threading: any drawing thread; the routine is held (RoutineUse) for the call.
#pragma once

#include <cstdint>

#include "surface/generated/PixelRoutineCache.h"
#include "surface/kernels/SpanKernels.h"

namespace blend {

// kRadialFill (the angle fill) and kCircularFill (the distance fill; the row through the centre with
// kGradientMode added to the alpha word), kAaLine (runs near an end point with kAaLineCapped), kAaCircle
// (with the switches of RingSpan).
RoutineUse ShapeRoutineFor(RoutineKind kind, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, int maskStep);
// Whether ShapeRoutineFor answers a routine (while the caches exist): the mode generates, the kind's
// generator has the fragments of the pair and the routine takes the opacity and the mask step.
bool HasShapeRoutine(RoutineKind kind, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, int maskStep);

bool DrawAngleFill(const RoutineUse& routine, const span::SpanHead& head, const span::CircularArgs& args,
                   int32_t count);
bool DrawDistanceFill(const RoutineUse& routine, const span::SpanHead& head, const span::RadialArgs& args,
                      int32_t count);
bool DrawAaLineRun(const RoutineUse& routine, const span::SpanHead& head, const uint32_t* colour,
                   const span::AaLineArgs& args);
bool DrawRingRun(const RoutineUse& routine, const span::SpanHead& head, const uint32_t* colour,
                 const span::RingArgs& args, int32_t count);

}  // namespace blend
