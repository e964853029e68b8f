// BlendKernels: the blend model of every drawing operation, as the portable kernels that define
// every result (processor mode 0). A drawing combines a source value with the destination pixel
// under two flag words:
//
// PixelOpFlags: bits 0-3 the channels the operation may change (alpha 1, red 2, green 4, blue 8);
// bits 8-15 the operation (kOpCopy ... kOpExclusion; higher values act as COPY); bits 16-22 the
// source alpha mode (none, alpha, luminance, luminance times alpha), bit 23 inverts it; bits 24-30
// the destination alpha mode, bit 31 inverts it.
//
// AlphaOpFlags: bits 0-6 how a source and a destination alpha combine (multiply, add, average,
// destination minus source, source minus destination; other values take the source alpha); bit 7
// inverts the combined alpha; bits 8-11 the blend method (interpolate, Photoshop-style, saturating
// add, replace, dissolve; other values write the operation result unblended); bit 12 the call's
// opacity scales the alpha; bit 13 a mask byte per pixel scales it, bit 14 inverts the mask; bit 24
// an 8-bit source read through a 256-entry ARGB table; bit 25 an 8-bit destination; bit 30 one
// constant source value for the whole span. Bits 16-19 are the sampling options of scaled and
// rotated copies, bits 26-27 the processor mode, bits 28, 29 and 31 switches of the span kinds.
//
// Per pixel (BlendPixel32): 1. the source alpha a_s and 2. the destination alpha a_d by their modes;
// 3. the combined alpha; 4. the operation result P of source and destination; 5. the blend of P
// onto the destination by the method, when an alpha mode, the opacity or the mask is in play (else
// P as it is); 6. the channel mask keeps the destination's other channels.
//
// Threading: the kernels keep no state; each drawing thread passes its own KernelState, whose
// dissolve counter the dissolve method reads and advances.
#pragma once

#include <cstdint>

#include "surface/kernels/LookupTables.h"

namespace blend {

// PixelOpFlags
constexpr uint32_t kChannelField = 0x0000000F;
constexpr uint32_t kOpField = 0x0000FF00;
constexpr uint32_t kSrcAlphaField = 0x007F0000;
constexpr uint32_t kSrcAlpha = 0x00010000;
constexpr uint32_t kSrcLum = 0x00020000;
constexpr uint32_t kSrcLumAlpha = 0x00030000;
constexpr uint32_t kSrcInvert = 0x00800000;
constexpr uint32_t kDstAlphaField = 0x7F000000;
constexpr uint32_t kDstAlpha = 0x01000000;
constexpr uint32_t kDstLum = 0x02000000;
constexpr uint32_t kDstLumAlpha = 0x03000000;
constexpr uint32_t kDstInvert = 0x80000000;

enum Op : uint32_t {
  kOpCopy = 0x000,
  kOpOr = 0x100,
  kOpAnd = 0x200,
  kOpNand = 0x300,
  kOpNor = 0x400,
  kOpXor = 0x500,
  kOpAndNotDst = 0x600,
  kOpAndNotSrc = 0x700,
  kOpSubSrc = 0x800,
  kOpSubDst = 0x900,
  kOpAdd = 0xA00,
  kOpSatSubSrc = 0xB00,
  kOpSatSubDst = 0xC00,
  kOpDifference = 0xD00,
  kOpSatAdd = 0xE00,
  kOpColorize = 0xF00,
  kOpColorize2x = 0x1000,
  kOpInvColorize = 0x1100,
  kOpInvColorize2x = 0x1200,
  kOpNormColorize = 0x1300,
  kOpInvNormColorize = 0x1400,
  kOpMultiply = 0x1500,
  kOpScreen = 0x1600,
  kOpOverlay = 0x1700,
  kOpSoftLight = 0x1800,
  kOpHardLight = 0x1900,
  kOpColorDodge = 0x1A00,
  kOpColorBurn = 0x1B00,
  kOpDarken = 0x1C00,
  kOpLighten = 0x1D00,
  kOpExclusion = 0x1E00,
};

// AlphaOpFlags
constexpr uint32_t kCombineField = 0x0000007F;
enum Combine : uint32_t {
  kCombineMul = 0,
  kCombineAdd = 1,
  kCombineAvg = 2,
  kCombineDstMinusSrc = 3,
  kCombineSrcMinusDst = 4
};
constexpr uint32_t kAlphaInvert = 0x00000080;
constexpr uint32_t kMethodField = 0x00000F00;
enum Method : uint32_t {
  kBlendInterp = 0x000,
  kBlendPs = 0x100,
  kBlendSatAdd = 0x200,
  kBlendReplace = 0x300,
  kBlendDissolve = 0x400,
};
constexpr uint32_t kOpacity = 0x00001000;
constexpr uint32_t kMaskPlane = 0x00002000;
constexpr uint32_t kMaskInvert = 0x00004000;
// Sampling options of the scaled and rotated copies.
constexpr uint32_t kSampleBilinear = 0x00010000;
constexpr uint32_t kSampleWrap = 0x00020000;
constexpr uint32_t kSampleRoundClip = 0x00040000;
constexpr uint32_t kSampleClearOutside = 0x00080000;
constexpr uint32_t kSourceThroughTable = 0x01000000;
constexpr uint32_t kDestination8 = 0x02000000;
constexpr uint32_t kModeField = 0x0C000000;  // the processor mode a drawing merges in; kernels ignore it
// Two switches whose meaning depends on the kind of span (see SpanKernels.h); code names them by
// the meaning it gives them (the aliases below).
constexpr uint32_t kSwitch28 = 0x10000000;
constexpr uint32_t kSwitch29 = 0x20000000;
constexpr uint32_t kConstantSource = 0x40000000;  // fills and copies: one source value for the span
constexpr uint32_t kGradientMode = 0x80000000;    // sampled copies: the u coordinate is the value

// Bits 28 to 31 by the kind of routine that reads them, one name per meaning.
// Bit 28:
constexpr uint32_t kSampledPathKey = kSwitch28;   // blits: keys the routine of a pair's sampled paths
constexpr uint32_t kLineWholePixels = kSwitch28;  // lines: a straight run stepping whole pixels
constexpr uint32_t kAaLineCapped = kSwitch28;     // anti-aliased lines: pixels whose coverage the end caps cut
constexpr uint32_t kRingClampedBand = kSwitch28;  // ring edges: distances clamped to the band's fall
// Bit 29:
constexpr uint32_t kMaskByteStep = kSwitch29;         // fills and copies: the mask steps one byte a pixel
constexpr uint32_t kGradientPrecise = kSwitch29;      // gradients: 16.16 steps instead of 8.8
constexpr uint32_t kLineSteep = kSwitch29;            // lines: one row a pixel
constexpr uint32_t kRingDoublePrecision = kSwitch29;  // ring edges: distances in double precision
// Bit 30:
constexpr uint32_t kCircularOutside = kConstantSource;  // angle fills: the drawn window lies outside (lower, upper)
// Bit 31:
constexpr uint32_t kCircularSpread = kGradientMode;     // angle fills: the angle is spread over the window
constexpr uint32_t kDistanceCentreRow = kGradientMode;  // distance fills: keys the routine of the centre row

// x / 255 rounded to nearest, for 0 <= x <= 65025.
inline uint32_t R255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }
// L = ((G + 1) 150 >> 8) + ((R + 1) 76 >> 8) + ((B + 1) 29 >> 8), 0 to 255.
inline uint32_t Luminance(uint32_t p) {
  return ((((p >> 8) & 0xFF) + 1) * 150 >> 8) + ((((p >> 16) & 0xFF) + 1) * 76 >> 8) + (((p & 0xFF) + 1) * 29 >> 8);
}
// The dissolve method's choice for counter n: the operation result when this is at most alpha.
inline uint32_t DissolveHash(uint32_t n) { return ((((n * 0x78A71B47u) ^ n) * 0x13B27D78u) >> 24); }

// KernelConstants followed by the dissolve counter, which a drawing seeds per span with
// x + 1024 y of the span's first pixel (drawing coordinates): one row down is kDissolveRowStep on.
constexpr uint32_t kDissolveRowStep = 1024;
struct KernelState {
  KernelConstants constants;
  uint32_t dissolve;
};

// Whether BlendPixel32 writes the source as it is, in the channels the mask lets through: COPY with
// no alpha mode, opacity or mask (nothing to blend by).
inline bool IsPlainCopy(uint32_t pixelFlags, uint32_t alphaFlags) {
  return (pixelFlags & (kOpField | kSrcAlphaField | kDstAlphaField)) == 0 && !(alphaFlags & (kOpacity | kMaskPlane));
}

uint32_t BlendPixel32(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t source, uint32_t dest, uint32_t channelMask,
                      uint32_t opacity, const uint8_t* mask, uint32_t* dissolve);
uint8_t BlendPixel8(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t source, uint32_t dest, uint32_t opacity,
                    const uint8_t* mask, uint32_t* dissolve);

// A span of count pixels. An 8-bit destination (bit 25) takes its source bytes from source8 (one
// value for the whole span with bit 30); a 32-bit one the value at source with bit 30, else the table
// entry of each byte of source8 with bit 24, else each 32-bit pixel of source. The mask advances by
// maskStep bytes per pixel when bit 13 is set.
void BlendSpan(uint32_t pixelFlags, uint32_t alphaFlags, void* dest, const uint32_t* source, uint32_t opacity,
               const uint8_t* mask, int maskStep, KernelState* state, const uint32_t* table, const uint8_t* source8,
               int count);
uint32_t BlendSinglePixel(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t* dest, const uint32_t* source,
                          uint32_t opacity, KernelState* state);

// The weights (top-left, top-right, bottom-left, bottom-right) of a point at a fractional position
// spread over 2 x 2 pixels.
void PointCoverage(double x, double y, uint32_t weights[4]);

}  // namespace blend
