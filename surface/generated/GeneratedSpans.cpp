#include "surface/generated/GeneratedSpans.h"

#include "surface/ProcessorMode.h"
#include "surface/generated/PixelGenerators.h"

namespace blend {

namespace {

// The routines take the opacity as the drawing prepares it (0-255) and, with the one-byte mask
// switch, a mask step of one; anything else goes to the portable kernel.
bool RoutineTakes(uint32_t af, uint32_t opacity, int maskStep) {
  if ((af & kModeField) == 0 || opacity > 255) return false;
  if ((af & kMaskPlane) && ((af & kSwitch29) != 0) != (maskStep == 1)) return false;
  return !PortableKernelsForced();
}

// BlendSpan's dissolve blends every pixel of a blended span, one step of the counter each.
bool AdvancesDissolve(uint32_t pf, uint32_t af) {
  const bool blended = (pf & (kSrcAlphaField | kDstAlphaField)) || (af & (kOpacity | kMaskPlane));
  return blended && (af & kMethodField) == kBlendDissolve;
}

}  // namespace

RoutineUse SpanRoutineFor(RoutineKind kind, uint32_t pf, uint32_t af, uint32_t opacity, int maskStep) {
  // A pair the generator does not build would search every block on every span: it is known at once.
  if (!RoutineTakes(af, opacity, maskStep) || !BlitPixelsGenerated(pf, af)) return RoutineUse();
  PixelRoutineCache* cache = RoutineCache(kind);
  return cache ? cache->Acquire(pf, af) : RoutineUse();
}

void RunSpanRoutine(const RoutineUse& routine, uint32_t pf, uint32_t af, void* dest, const uint32_t* source,
                    uint32_t opacity, const uint8_t* mask, int maskStep, KernelState* state, const uint32_t* table,
                    const uint8_t* source8, int count) {
  uint32_t scratch[16];
  routine.As<SpanRoutine>()(dest, source, opacity, mask, maskStep, &state->constants, state->dissolve, scratch, table,
                            source8, count);
  if (AdvancesDissolve(pf, af)) state->dissolve += static_cast<uint32_t>(count);
}

void DrawSpan(RoutineKind kind, uint32_t pf, uint32_t af, void* dest, const uint32_t* source, uint32_t opacity,
              const uint8_t* mask, int maskStep, KernelState* state, const uint32_t* table, const uint8_t* source8,
              int count) {
  if (count > 0) {
    if (RoutineUse routine = SpanRoutineFor(kind, pf, af, opacity, maskStep)) {
      RunSpanRoutine(routine, pf, af, dest, source, opacity, mask, maskStep, state, table, source8, count);
      return;
    }
  }
  BlendSpan(pf, af, dest, source, opacity, mask, maskStep, state, table, source8, count);
}

}  // namespace blend
