/*
 * Chooses generated code for fills, anti-aliased lines and rings, and runs it on one span at a
 * time. The lookup half tests the flag words, opacity and mask step before it acquires from the
 * kind's cache. The drawing half packs the span's arguments into a record on the stack and calls
 * the routine through one shared helper, which copies the dissolve position back from that record.
 */
#include "surface/generated/GeneratedShapes.h"

#include "surface/ProcessorMode.h"
#include "surface/generated/GeneratedSpans.h"
#include "surface/generated/PixelGenerators.h"
#include "surface/generated/ShapeGenerators.h"

namespace blend {

namespace {

bool Builds(RoutineKind kind, uint32_t pf, uint32_t af) {
  switch (kind) {
    case RoutineKind::kRadialFill:
    case RoutineKind::kCircularFill:
      return FillGenerated(pf, af);
    case RoutineKind::kAaLine:
      return AaLineGenerated(pf, af);
    case RoutineKind::kAaCircle:
      return RingGenerated(pf, af);
    default:
      return false;
  }
}

// The routine's call; the position word it leaves is the portable kernel's dissolve counter.
template <class Record>
void Run(const RoutineUse& routine, const span::SpanHead& h, const void* source, Record* record, void* scratch,
         intptr_t count) {
  routine.As<SpanRoutine>()(h.dest, static_cast<const uint32_t*>(source), h.opacity, h.mask, h.maskStep,
                            &h.state->constants, h.state->dissolve, static_cast<uint32_t*>(scratch), nullptr, nullptr,
                            count);
  // Assigned, not added: the record's position starts at 0, so this may run only after the routine
  // has been called.
  h.state->dissolve = record->position;
}

// The mask test needs the span's size in bytes: 10 pixels cover 40 bytes, or 10 with
// kDestination8.
bool TakesFill(const RoutineUse& routine, const span::SpanHead& h, int32_t count) {
  const int bytes = (h.alphaFlags & kDestination8) ? 1 : 4;
  return routine && count > 0 &&
         !((h.alphaFlags & kMaskPlane) && MaskInDestination(h.dest, count, bytes, h.mask, h.maskStep));
}

}  // namespace

bool HasShapeRoutine(RoutineKind kind, uint32_t pf, uint32_t af, uint32_t opacity, int maskStep) {
  // Cheap tests come first; without kMaskPlane the mask step is ignored.
  if ((af & kModeField) == 0 || opacity > 255 || PortableKernelsForced() || !Builds(kind, pf, af)) return false;
  // The four-pixel mask read takes one byte per pixel exactly when the words say so.
  return !(af & kMaskPlane) || ((af & kMaskByteStep) != 0) == (maskStep == 1);
}

RoutineUse ShapeRoutineFor(RoutineKind kind, uint32_t pf, uint32_t af, uint32_t opacity, int maskStep) {
  if (!HasShapeRoutine(kind, pf, af, opacity, maskStep)) return RoutineUse();
  PixelRoutineCache* cache = RoutineCache(kind);
  return cache ? cache->Acquire(pf, af) : RoutineUse();
}

// The routine must come from the same words, opacity and mask step as the head; they are not
// compared again here.
bool DrawAngleFill(const RoutineUse& routine, const span::SpanHead& h, const span::CircularArgs& a, int32_t count) {
  if (!TakesFill(routine, h, count)) return false;
  AngleFillRow row{a, 0};
  uint32_t scratch[4];
  Run(routine, h, &row, &row, scratch, count);
  return true;
}

bool DrawDistanceFill(const RoutineUse& routine, const span::SpanHead& h, const span::RadialArgs& a, int32_t count) {
  if (!TakesFill(routine, h, count)) return false;
  DistanceFillRow row{a, 0};
  uint32_t scratch[4];
  Run(routine, h, &row, &row, scratch, count);
  return true;
}

bool DrawAaLineRun(const RoutineUse& routine, const span::SpanHead& h, const uint32_t* colour,
                   const span::AaLineArgs& a) {
  if (!routine || a.first > a.last) return false;
  AaLineRow row{a, Tables().coverageCurve, 0};
  // Both ends are drawn, so first 3 and last 7 give 5 pixels. The colour takes the source
  // argument, so the record travels as scratch.
  Run(routine, h, colour, &row, &row, a.last - a.first + 1);
  return true;
}

bool DrawRingRun(const RoutineUse& routine, const span::SpanHead& h, const uint32_t* colour, const span::RingArgs& a,
                 int32_t count) {
  if (!routine || count <= 0) return false;
  RingRow row{a, RingFalloff(), 0};
  Run(routine, h, colour, &row, &row, count);
  return true;
}

}  // namespace blend
