// ShapeGenerators: the generated routines of the fills, the anti-aliased lines and the rings
// (ShapeGenerators.cpp), each the twin of a portable span kernel (SpanKernels.h) that it matches byte
// for byte: radialfill of CircularSpan (a pixel's value is its angle around the centre),
// circularfill of RadialSpan (its distance from the centre), aaline of AaLineSpan and aacircle of
// RingSpan. A routine computes each pixel's value or coverage with scalar instructions and blends it
// with the span routines' pixel operation.
//
// Calling contract (System V, as SpanRoutine): rdi the destination's first pixel; rsi the record of
// the fills, or the constant colour of the lines and rings; edx the opacity (0-255); rcx the mask
// and r8 its step (fills with the mask plane); r9 the KernelConstants; on the stack the position
// word of the first pixel, then the record of the lines and rings (the scratch area of the fills,
// at least 16 bytes), two unused words and the pixel count (at least 1; a line's run goes from its
// record's first to its last index, first <= last). A routine answers nothing; it writes the
// destination pixels and, into its record, the position word after the span (the dissolve counter
// the portable kernel leaves).
//
// Threading: the generators keep no state; the routines only write their destination and record.
#pragma once

#include <cstdint>

#include "surface/kernels/SpanKernels.h"

// radialfill: one row of the angle fill.
struct AngleFillRow {
  span::CircularArgs args;
  uint32_t position;  // out
};

// circularfill: one row of the distance fill; the row through the centre (args.newton false) takes
// the routine of the alpha word with kDistanceCentreRow.
struct DistanceFillRow {
  span::RadialArgs args;
  uint32_t position;  // out
};

// aaline: one run of an anti-aliased line across its minor axis; pairs with kAaLineCapped cut by the
// end caps.
struct AaLineRow {
  span::AaLineArgs args;
  const uint16_t* curve;  // Tables().coverageCurve
  uint32_t position;      // out
};

// aacircle: one edge run of an anti-aliased ring or disc; kRingClampedBand clamps the ring distances to
// the band's fall, kRingDoublePrecision takes them in double precision (as RingSpan).
struct RingRow {
  span::RingArgs args;
  const uint8_t* falloff;  // RingFalloff()
  uint32_t position;       // out
};

// Whether the generators build the pair (else they answer null and the portable kernel draws).
bool FillGenerated(uint32_t pixelWord, uint32_t alphaWord);
bool AaLineGenerated(uint32_t pixelWord, uint32_t alphaWord);
bool RingGenerated(uint32_t pixelWord, uint32_t alphaWord);
