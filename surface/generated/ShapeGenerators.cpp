#include "surface/generated/ShapeGenerators.h"

#include <cstddef>

#include "surface/generated/CodeAssembler.h"
#include "surface/generated/PixelFragments.h"
#include "surface/generated/PixelGenerators.h"
#include "surface/kernels/BlendKernels.h"

using namespace blend;

// The fragments of ShapeFragments.cpp read the records at these offsets.
static_assert(offsetof(AngleFillRow, args.lower) == 0 && offsetof(AngleFillRow, args.upper) == 8 &&
                  offsetof(AngleFillRow, args.a0) == 16 && offsetof(AngleFillRow, args.k) == 24 &&
                  offsetof(AngleFillRow, args.x) == 32 && offsetof(AngleFillRow, args.dy) == 40 &&
                  offsetof(AngleFillRow, args.table) == 48 && offsetof(AngleFillRow, args.reciprocals) == 56 &&
                  offsetof(AngleFillRow, args.arctangent) == 64 && offsetof(AngleFillRow, args.ry) == 72 &&
                  offsetof(AngleFillRow, position) == 80,
              "the angle fill's record");
static_assert(offsetof(DistanceFillRow, args.c) == 0 && offsetof(DistanceFillRow, args.q) == 16 &&
                  offsetof(DistanceFillRow, args.r2) == 24 && offsetof(DistanceFillRow, args.f) == 32 &&
                  offsetof(DistanceFillRow, args.g) == 40 && offsetof(DistanceFillRow, args.h) == 48 &&
                  offsetof(DistanceFillRow, args.table) == 56 && offsetof(DistanceFillRow, position) == 64,
              "the distance fill's record");
static_assert(offsetof(AaLineRow, args.first) == 0 && offsetof(AaLineRow, args.last) == 8 &&
                  offsetof(AaLineRow, args.numerator) == 16 && offsetof(AaLineRow, args.scale) == 24 &&
                  offsetof(AaLineRow, args.start) == 32 && offsetof(AaLineRow, args.end1) == 40 &&
                  offsetof(AaLineRow, args.end2) == 48 && offsetof(AaLineRow, args.endStep) == 56 &&
                  offsetof(AaLineRow, args.halfWidth) == 64 && offsetof(AaLineRow, args.pointerStep) == 72 &&
                  offsetof(AaLineRow, args.dissolveStep) == 76 && offsetof(AaLineRow, curve) == 80 &&
                  offsetof(AaLineRow, position) == 88,
              "the anti-aliased line's record");
static_assert(offsetof(RingRow, args.radius) == 0 && offsetof(RingRow, args.innerOffset) == 8 &&
                  offsetof(RingRow, args.c) == 16 && offsetof(RingRow, args.sq) == 24 &&
                  offsetof(RingRow, args.f) == 32 && offsetof(RingRow, args.sqd) == 40 &&
                  offsetof(RingRow, args.across2) == 48 && offsetof(RingRow, args.squeeze) == 56 &&
                  offsetof(RingRow, args.pointerStep) == 64 && offsetof(RingRow, args.dissolveStep) == 68 &&
                  offsetof(RingRow, falloff) == 72 && offsetof(RingRow, position) == 80,
              "the ring's record");

#define ZB_SHAPE_FRAGMENT(name) extern "C" const uint8_t zbf_##name[], zbf_##name##_end[];
#define ZB_SHAPE_SAMPLER(name) ZB_SHAPE_FRAGMENT(name##4) ZB_SHAPE_FRAGMENT(name##1)
ZB_SHAPE_FRAGMENT(angle_setup)
ZB_SHAPE_SAMPLER(angle_in)
ZB_SHAPE_SAMPLER(angle_in_spread)
ZB_SHAPE_SAMPLER(angle_out)
ZB_SHAPE_SAMPLER(angle_out_spread)
ZB_SHAPE_SAMPLER(angle8_in)
ZB_SHAPE_SAMPLER(angle8_in_spread)
ZB_SHAPE_SAMPLER(angle8_out)
ZB_SHAPE_SAMPLER(angle8_out_spread)
ZB_SHAPE_FRAGMENT(angle_done)
ZB_SHAPE_FRAGMENT(distance_setup)
ZB_SHAPE_SAMPLER(distance)
ZB_SHAPE_SAMPLER(distance_centre)
ZB_SHAPE_SAMPLER(distance8)
ZB_SHAPE_SAMPLER(distance8_centre)
ZB_SHAPE_FRAGMENT(distance_done)
ZB_SHAPE_FRAGMENT(aa_setup)
ZB_SHAPE_FRAGMENT(aa_coverage)
ZB_SHAPE_FRAGMENT(aa_coverage_caps)
ZB_SHAPE_FRAGMENT(put_back4)
ZB_SHAPE_FRAGMENT(put_back1)
ZB_SHAPE_FRAGMENT(put_back_position)
ZB_SHAPE_FRAGMENT(aa_step)
ZB_SHAPE_FRAGMENT(aa_step_caps)
ZB_SHAPE_FRAGMENT(aa_test_last)
ZB_SHAPE_FRAGMENT(aa_done)
ZB_SHAPE_FRAGMENT(ring_setup)
ZB_SHAPE_FRAGMENT(ring_step32)
ZB_SHAPE_FRAGMENT(ring_setup_int)
ZB_SHAPE_FRAGMENT(ring_setup_precise)
ZB_SHAPE_FRAGMENT(ring_distance)
ZB_SHAPE_FRAGMENT(ring_distance_precise)
ZB_SHAPE_FRAGMENT(ring_clamp_band)
ZB_SHAPE_FRAGMENT(ring_clamp)
ZB_SHAPE_FRAGMENT(ring_coverage)
ZB_SHAPE_FRAGMENT(ring_step)
ZB_SHAPE_FRAGMENT(ring_done)
#undef ZB_SHAPE_SAMPLER
#undef ZB_SHAPE_FRAGMENT

namespace {

// The local area: [rsp] the position word, [rsp+8] to [rsp+39] the kind's running values; with
// all six registers saved above it the last save lies within a signed byte's displacement.
constexpr uint32_t kFrameSize = 64;

void Emit(CodeAssembler& a, const Fragment& f) { a.Emit(f.begin, f.end); }

// A sampler: the value of four pixels or of one into the scratch area.
struct Sampler {
  Fragment four, one;
};
#define ZB_SAMPLER(name) (Sampler{FRAGMENT(name##4), FRAGMENT(name##1)})

bool Generated(uint32_t af) { return (af & kModeField) != 0; }

uint8_t* Finished(CodeAssembler& a, size_t* length) {
  a.Epilogue();
  uint8_t* code = a.Finish();
  if (code && length) *length = a.Length();
  return code;
}

// The body of both fills: groups of four samples, each blended by the four-pixel operation, then the
// rest one by one; the position word goes back into the record at the end.
uint8_t* GenerateFill(const char* name, const char* samplerName, uint32_t pf, uint32_t af, const Fragment& setup,
                      const Sampler& sampler, const Fragment& done, size_t* length) {
  if (!FillGenerated(pf, af)) return nullptr;
  CodeAssembler a;
  a.SetName(name);
  a.Prologue(kFrameSize);
  const uint32_t scope = a.NewScope();
  a.UseRegisters(kRegRax | kRegRbx | kRegRdx | kRegRsi);
  Emit(a, FRAGMENT(setup));
  Emit(a, setup);
  a.Label(scope, "MainLoop");
  Emit(a, FRAGMENT(cmp_count4));
  a.Jump(scope, "SingleLoop", "l");
  a.SetName(samplerName);
  Emit(a, sampler.four);
  pixelop::EmitSampled(a, pf, af, true);
  Emit(a, FRAGMENT(sub_count4));
  a.Jump(scope, "MainLoop", "mp");
  a.Label(scope, "SingleLoop");
  Emit(a, FRAGMENT(test_count));
  a.Jump(scope, "NoMorePixels", "z");
  a.Label(scope, "SinglePixelLoop");
  Emit(a, sampler.one);
  pixelop::EmitSampled(a, pf, af, false);
  Emit(a, FRAGMENT(dec_count));
  a.Jump(scope, "SinglePixelLoop", "nz");
  a.Label(scope, "NoMorePixels");
  Emit(a, done);
  return Finished(a, length);
}

// The angle fill's sampler by its switches: drawn outside the window (kCircularOutside), the angle
// spread over the window (kCircularSpread), an 8-bit destination.
Sampler AngleSampler(uint32_t af) {
  const bool outside = (af & kCircularOutside) != 0, spread = (af & kCircularSpread) != 0;
  if (af & kDestination8) {
    if (outside) return spread ? ZB_SAMPLER(angle8_out_spread) : ZB_SAMPLER(angle8_out);
    return spread ? ZB_SAMPLER(angle8_in_spread) : ZB_SAMPLER(angle8_in);
  }
  if (outside) return spread ? ZB_SAMPLER(angle_out_spread) : ZB_SAMPLER(angle_out);
  return spread ? ZB_SAMPLER(angle_in_spread) : ZB_SAMPLER(angle_in);
}

// The distance fill's: the row through the centre (kDistanceCentreRow) takes 2 |column| as it is.
Sampler DistanceSampler(uint32_t af) {
  const bool centre = (af & kDistanceCentreRow) != 0;
  if (af & kDestination8) return centre ? ZB_SAMPLER(distance8_centre) : ZB_SAMPLER(distance8);
  return centre ? ZB_SAMPLER(distance_centre) : ZB_SAMPLER(distance);
}

// The word the anti-aliased kinds blend with: their own switches off, the opacity always on.
uint32_t CoverageBlendWord(uint32_t af, uint32_t switches) { return (af & ~switches) | kOpacity; }

}  // namespace

bool FillGenerated(uint32_t pf, uint32_t af) { return Generated(af) && pixelop::Builds(pf, af); }

bool AaLineGenerated(uint32_t pf, uint32_t af) {
  return Generated(af) && !(af & (kMaskPlane | kDestination8)) &&
         pixelop::Builds(pf, CoverageBlendWord(af, kAaLineCapped));
}

bool RingGenerated(uint32_t pf, uint32_t af) {
  return Generated(af) && !(af & kMaskPlane) &&
         pixelop::Builds(pf, CoverageBlendWord(af, kRingClampedBand | kRingDoublePrecision));
}

uint8_t* GenerateRadialFill(uint32_t pf, uint32_t af, size_t* length) {
  return GenerateFill("radialfill", "radialpixel", pf, af, FRAGMENT(angle_setup), AngleSampler(af),
                      FRAGMENT(angle_done), length);
}

uint8_t* GenerateCircularFill(uint32_t pf, uint32_t af, size_t* length) {
  return GenerateFill("circularfill", "circularpixel", pf, af, FRAGMENT(distance_setup), DistanceSampler(af),
                      FRAGMENT(distance_done), length);
}

// Pixel by pixel along the run: a pixel of coverage 0 is left as it is ("PixelEmpty"), the others
// are blended with the opacity scaled by their coverage ("PutPixel"); the destination and the
// position word then move by the run's steps, to the run's last index.
uint8_t* GenerateAaLine(uint32_t pf, uint32_t af, size_t* length) {
  if (!AaLineGenerated(pf, af)) return nullptr;
  const bool caps = (af & kAaLineCapped) != 0;
  const uint32_t blendWord = CoverageBlendWord(af, kAaLineCapped);
  CodeAssembler a;
  a.SetName("aaline");
  a.Prologue(kFrameSize);
  const uint32_t scope = a.NewScope();
  a.UseRegisters(kRegRax | kRegRbx | kRegRcx | kRegRdx | kRegRsi);
  Emit(a, FRAGMENT(setup));
  Emit(a, FRAGMENT(aa_setup));
  a.Label(scope, "TopOfAA");
  Emit(a, caps ? FRAGMENT(aa_coverage_caps) : FRAGMENT(aa_coverage));
  a.Jump(scope, "PixelEmpty", "z");
  a.Label(scope, "PutPixel");
  pixelop::EmitSampled(a, pf, blendWord, false);
  Emit(a, FRAGMENT(put_back4));
  Emit(a, FRAGMENT(put_back_position));
  a.Label(scope, "PixelEmpty");
  Emit(a, FRAGMENT(aa_step));
  if (caps) Emit(a, FRAGMENT(aa_step_caps));
  Emit(a, FRAGMENT(aa_test_last));
  a.Jump(scope, "TopOfAA", "le");
  a.Label(scope, "Ret");
  Emit(a, FRAGMENT(aa_done));
  return Finished(a, length);
}

// Pixel by pixel along the run, as the line: the ring distance of the pixel (one integer Newton step
// from the pixel before, or in double precision), its coverage from the falloff; a pixel of coverage
// 0 is left as it is.
uint8_t* GenerateAaCircle(uint32_t pf, uint32_t af, size_t* length) {
  if (!RingGenerated(pf, af)) return nullptr;
  const bool dest8 = (af & kDestination8) != 0, band = (af & kRingClampedBand) != 0,
             precise = (af & kRingDoublePrecision) != 0;
  CodeAssembler a;
  a.SetName("aacircle");
  a.Prologue(kFrameSize);
  const uint32_t scope = a.NewScope();
  a.UseRegisters(kRegRax | kRegRbx | kRegRcx | kRegRdx | kRegRsi);
  Emit(a, FRAGMENT(setup));
  Emit(a, FRAGMENT(ring_setup));
  if (!dest8) Emit(a, FRAGMENT(ring_step32));
  Emit(a, precise ? FRAGMENT(ring_setup_precise) : FRAGMENT(ring_setup_int));
  a.Label(scope, "TopOfAACircle");
  Emit(a, precise ? FRAGMENT(ring_distance_precise) : FRAGMENT(ring_distance));
  Emit(a, band ? FRAGMENT(ring_clamp_band) : FRAGMENT(ring_clamp));
  Emit(a, FRAGMENT(ring_coverage));
  a.Jump(scope, "PixelEmpty", "z");
  pixelop::EmitSampled(a, pf, CoverageBlendWord(af, kRingClampedBand | kRingDoublePrecision), false);
  Emit(a, dest8 ? FRAGMENT(put_back1) : FRAGMENT(put_back4));
  Emit(a, FRAGMENT(put_back_position));
  a.Label(scope, "PixelEmpty");
  Emit(a, FRAGMENT(ring_step));
  Emit(a, FRAGMENT(dec_count));
  a.Jump(scope, "TopOfAACircle", "nz");
  a.Label(scope, "NoMoreAACircle");
  Emit(a, FRAGMENT(ring_done));
  return Finished(a, length);
}
