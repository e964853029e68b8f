// GeneratedSpans: the span of a drawing through its generated routine, over the portable kernel.
//
// DrawSpan takes BlendSpan's arguments. When the alpha word carries a processor mode (the drawing
// merged it in), ZB2_PIXEL_MODE=0 is not set, the caches exist and the kind's generator builds the
// pair, the generated routine draws the span; in every other case BlendSpan does. Both write the
// same bytes and leave the dissolve counter alike.
//
// Threading: any drawing thread; the routine is held (RoutineUse) for the call.
#pragma once

#include <cstdint>

#include "surface/generated/PixelRoutineCache.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/kernels/SpanKernels.h"

namespace blend {

void DrawSpan(RoutineKind kind, uint32_t pixelFlags, uint32_t alphaFlags, void* dest, const uint32_t* source,
              uint32_t opacity, const uint8_t* mask, int maskStep, KernelState* state, const uint32_t* table,
              const uint8_t* source8, int count);

// A rectangle of spans, as a piece of a fill or a copy is drawn: rows of count pixels, top first;
// each row's destination, source and mask lie a pitch (bytes) on from the row above's (the source's
// pitch moves source and source8 alike; a constant source stays), and its dissolve counter is
// kDissolveRowStep on from the row above's seed, the first row's being the state's.
struct SpanRect {
  void* dest;
  const uint32_t* source;
  const uint8_t* mask;
  const uint32_t* table;
  const uint8_t* source8;
  int count, rows;
  intptr_t destPitch, sourcePitch, maskPitch;
};

// The spans of one drawing call with one pair of words: the routine is fetched once and held for the
// call (it runs without the cache's lock); without one the portable kernel draws every span. Where a
// routine would run, an unblended copy or fill of every channel of 32-bit pixels takes the C
// library's move or 32-bit fill instead (the machine's fastest, at the memory's rate): the same
// bytes, and no dissolve.
class SpanDrawer {
 public:
  SpanDrawer(RoutineKind kind, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, int maskStep);
  void Draw(void* dest, const uint32_t* source, const uint8_t* mask, KernelState* state, const uint32_t* table,
            const uint8_t* source8, int count) const;
  // The rectangle's rows as Draw draws them one by one with their seeds, in one call of the routine
  // when no row reads what a row writes (else row by row); rows that lie end to end in the
  // destination and the source are one span when the blend reads nothing of a pixel's place (no mask,
  // no dissolve). The state's counter is left as the last row leaves it.
  void DrawRows(const SpanRect& rect, KernelState* state) const;

 private:
  uint32_t m_pixelFlags, m_alphaFlags, m_opacity;
  int m_maskStep;
  bool m_copiesAsTheyAre;
  RoutineUse m_routine;
};

// Whether the span routine of these arguments runs: the alpha word's processor mode generates
// (ZB2_PIXEL_MODE=0 not set), the generator has the fragments of the pair and the routine takes
// the opacity and the mask step. SpanRoutineFor then answers the routine while the caches exist; a
// routine that fails to build is a fault of its generator (the tests hold every such pair to it).
bool HasSpanRoutine(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, int maskStep);

// The routine DrawSpan would run for these arguments (a use without code: the portable kernel).
RoutineUse SpanRoutineFor(RoutineKind kind, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, int maskStep);

// Runs a span routine with BlendSpan's arguments, the dissolve counter advanced as BlendSpan does.
void RunSpanRoutine(const RoutineUse& routine, uint32_t pixelFlags, uint32_t alphaFlags, void* dest,
                    const uint32_t* source, uint32_t opacity, const uint8_t* mask, int maskStep, KernelState* state,
                    const uint32_t* table, const uint8_t* source8, int count);
// Runs a span routine over the rows of a rectangle (rect.rows at least 1), the counter left as the
// last row leaves it.
void RunSpanRows(const RoutineUse& routine, uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, int maskStep,
                 const SpanRect& rect, KernelState* state);

// Whether a span's mask (count pixels, maskStep apart) lies in the pixels it writes (a surface
// masked by itself).
bool MaskInDestination(const void* dest, int count, int bytesPerPixel, const uint8_t* mask, int maskStep);

// A sampled span through the rotatepixels routine of its words: true when the routine drew it (the
// rows of a scaled copy, 32-bit onto 32-bit with dv 0, by their own routine; the rest by the path
// routines of SamplerGenerators.h, when every sample lies in the sampled area); false and nothing
// drawn otherwise, for span::SampledSpan to draw.
bool DrawSampledSpan(const span::SpanHead& head, const span::SampledArgs& args, int32_t count);

// The sampled spans of one drawing call, as DrawSampledSpan draws them: the rows' routine is fetched
// at the first row that takes it and held for the call (the cache neither frees nor writes a block
// whose routine is held), again only when a row's words differ from the last fetch's.
class SampledSpanDrawer {
 public:
  bool Draw(const span::SpanHead& head, const span::SampledArgs& args, int32_t count);

 private:
  uint32_t m_pixelFlags = 0, m_alphaFlags = 0;
  RoutineUse m_rows;
};

}  // namespace blend
