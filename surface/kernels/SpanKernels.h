// SpanKernels: the portable span kernels of the drawings that do not copy or fill plainly. Each
// computes every pixel's source value or coverage along one span and hands it to BlendPixel32 or
// BlendPixel8 (BlendKernels.h); they are the reference behaviour of the fast routines of the same
// kinds. Fixed-point values are 16.16 unless stated.
//
// The switches of AlphaOpFlags per kind:
//   SampledSpan   kGradientMode: the value is the u coordinate itself (v stays); kSampleBilinear,
//                 kSampleWrap as named; kSourceThroughTable: an 8-bit source seen through the table
//   GradientSpan  kGradientPrecise: high precision (16.16 steps instead of 8.8)
//   CircularSpan  kCircularOutside: the drawn window is outside (lower, upper); kCircularSpread:
//                 the angle is spread over the window instead of taken as it is
//   LineSpan      kLineWholePixels: a straight run with a whole-pixel step; kLineSteep: a steep line
//                 (one row per pixel)
//   AaLineSpan    kAaLineCapped: pixels near an end point, whose coverage the end caps cut
//   RingSpan      kRingClampedBand: distances clamped to the band's fall (0 to 255);
//                 kRingDoublePrecision: distances in double precision
//
// Threading: re-entrant; every drawing thread passes its own KernelState.
#pragma once

#include <cstdint>

#include "surface/kernels/BlendKernels.h"

namespace span {

// What every span kernel takes: the two flag words, the span's first destination pixel, the
// opacity, the mask (advanced by maskStep bytes per pixel with the mask plane) and the state.
struct SpanHead {
  uint32_t pixelFlags;
  uint32_t alphaFlags;
  void* dest;
  uint32_t opacity;
  const uint8_t* mask;
  int32_t maskStep;
  blend::KernelState* state;
};

// A sampled span: the source at (u, v), stepping by (du, dv) per pixel.
struct SampledArgs {
  int64_t u, v, du, dv;
  int64_t wrapU, wrapV;   // with kSampleWrap, u and v are kept within [0, wrapU) and [0, wrapV)
  const uint32_t* table;  // 256 ARGB entries for an 8-bit source (or the gradient mode's values)
  const void* source;     // pixel (0, 0) of the sampled area
  int32_t sourcePitch;    // pixels
  int32_t sourceWidth;    // the sampled area: bilinear neighbours never reach past it
  int32_t sourceHeight;
};
void SampledSpan(const SpanHead& head, const SampledArgs& args, int32_t count);

// The value runs from c0 at the first pixel towards c1 (bytes for an 8-bit destination, table
// indices with kSourceThroughTable, else ARGB colours whose channels run separately).
void GradientSpan(const SpanHead& head, uint32_t c0, uint32_t c1, int32_t count, const uint32_t* table);

// The angle of the offset (x, y) in 1/65536 turn (0x4000 a quarter, y down), from the arctangent
// table (entry 256 * ratio, in 128/65536 turn) and the reciprocals rX = 0x1000000 / x and
// rY = 0x1000000 / y (0 for 0).
uint32_t AngleOf(const uint8_t* arctangent, int64_t x, int64_t y, int64_t rX, int64_t rY);

// The conical fill: the value of a pixel is its angle around the centre.
struct CircularArgs {
  int64_t lower, upper;  // the window of angles drawn
  int64_t a0;            // the angle the spread starts from
  int64_t k;             // the spread's scale: 0xFFFFFFF / the window's width
  int64_t x;             // the first pixel's column relative to the centre
  int64_t dy;            // the row relative to the centre
  const uint32_t* table;
  const int32_t* reciprocals;  // 0x1000000 / column, one per pixel of the span
  const uint8_t* arctangent;
  int64_t ry;  // 0x1000000 / dy (0 for dy = 0)
};
void CircularSpan(const SpanHead& head, const CircularArgs& args, int32_t count);

// The radial fill: the value of a pixel is its distance from the centre.
struct RadialArgs {
  int64_t c;    // the first pixel's column relative to the centre
  bool newton;  // distances by one Newton step from the last one; else 2 |column| (the centre row)
  int64_t q;    // the squared column distance of the first pixel
  int64_t r2;   // the squared row distance
  int64_t f;    // twice the distance of the pixel before
  int64_t g;    // the radius: beyond it the value is 255
  int64_t h;    // 0xFFFF / radius
  const uint32_t* table;
};
void RadialSpan(const SpanHead& head, const RadialArgs& args, int32_t count);

// A one-pixel line of the constant colour at *colour (its low byte onto 8 bits).
struct LineArgs {
  int32_t fraction;  // 16 bits
  int64_t step;      // 16.16, or whole pixels with kLineWholePixels
  int32_t pitch;     // pixels per row
};
void LineSpan(const SpanHead& head, const uint32_t* colour, const LineArgs& args, int32_t count);

// The coverage (a CoverageCurve entry, 0 to 256) of the pixel at minor index i of an anti-aliased
// line: b = |numerator - i 2048| is its distance from the centre line along the minor axis in
// 1/2048 pixel, scaled by `scale` (11 fraction bits) to the distance across the line; the line is
// halfWidth / 2048 pixels to each side, its edge falling over one pixel. With end caps, start is
// the pixel's place along the major axis and end1, end2 those of the two end points as seen from
// the pixel's minor index (16.16): coverage falls over the pixel beyond either end.
uint32_t AaLineCoverage(const uint16_t* curve, int64_t i, int64_t numerator, int64_t scale, int64_t start, int64_t end1,
                        int64_t end2, int64_t halfWidth, bool endCaps);

// One run of an anti-aliased line across its minor axis.
struct AaLineArgs {
  int64_t first, last;        // minor indices, inclusive
  int64_t numerator;          // the centre line's place on the minor axis, in 1/2048 pixel
  int64_t scale;              // |major extent| / length, 11 fraction bits
  int64_t start, end1, end2;  // for the end caps (16.16)
  int64_t endStep;            // what end1 and end2 lose per pixel (16.16)
  int64_t halfWidth;          // 1/2048 pixel
  int32_t pointerStep;        // pixels from one pixel of the run to the next
  uint32_t dissolveStep;      // dissolve counter from one pixel to the next
};
void AaLineSpan(const SpanHead& head, const uint32_t* colour, const AaLineArgs& args);

// One run of an anti-aliased ring or disc edge. The ring distance of a pixel is
// |radius - its distance from the centre| less the inner offset; the coverage RingFalloff of it.
struct RingArgs {
  int64_t radius;       // 1/256 pixel
  int64_t innerOffset;  // the band's half width less one pixel, 1/256 pixel
  int64_t c;            // the first pixel's offset along the run, 1/256 pixel
  // Integer form: sq the squared distance in (1/16 pixel)^2, f the distance in 1/16 pixel of the
  // pixel before (one Newton step per pixel refines it, taken down to the floor of the root).
  int64_t sq;
  int64_t f;
  // Double form (kRingDoublePrecision): the squared distance in (1/256 pixel)^2; `squeeze` the squared ratio
  // by which the across-run distance was scaled (1 for circles): distances are divided by the
  // metric's local stretch, so an ellipse's band keeps its width all round.
  double sqd;
  double across2;  // the squared across-run distance, (1/256 pixel)^2
  double squeeze;
  int32_t pointerStep;    // pixels from one pixel of the run to the next
  uint32_t dissolveStep;  // dissolve counter from one pixel to the next
};
void RingSpan(const SpanHead& head, const uint32_t* colour, const RingArgs& args, int32_t count);

}  // namespace span
