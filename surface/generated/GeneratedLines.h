// GeneratedLines: single pixels, one-pixel lines and gradient spans through their generated
// routines, over the portable kernels. Each takes its portable twin's arguments; when the alpha word
// carries a processor mode, ZB2_PIXEL_MODE=0 is not set, the caches exist and the kind's generator
// builds the pair, the routine draws, else the twin does. Both write the same bytes and leave the
// dissolve counter alike.
//
// Threading: any drawing thread; the routine is held for the call.
#pragma once

#include <cstdint>

#include "surface/generated/PixelRoutineCache.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/kernels/SpanKernels.h"

namespace blend {

// BlendSinglePixel: blitpixel_hybrid in the vector modes, blitpixel in the pentium mode.
uint32_t DrawSinglePixel(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t* dest, const uint32_t* source,
                         uint32_t opacity, KernelState* state);
// span::LineSpan through drawline.
void DrawLineSpan(const span::SpanHead& head, const uint32_t* colour, const span::LineArgs& args, int32_t count);
// span::GradientSpan through gradientfill.
void DrawGradientSpan(const span::SpanHead& head, uint32_t c0, uint32_t c1, int32_t count, const uint32_t* table);

// The routine each of them would run (a use without code: the portable kernel), for tests and
// benchmarks.
RoutineUse SinglePixelRoutineFor(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity);
RoutineUse LineRoutineFor(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity);
RoutineUse GradientRoutineFor(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity);
// Whether each of them answers a routine (while the caches exist): the mode generates, the kind's
// generator has the fragments of the pair and the opacity is one the routine takes.
bool HasSinglePixelRoutine(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity);
bool HasLineRoutine(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity);
bool HasGradientRoutine(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity);

}  // namespace blend
