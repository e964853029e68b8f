// PixelGenerators: the routine generators, one per kind of pixel routine. Given a pixel word and an
// alpha word (the drawing's flag words with the processor mode merged in) a generator stitches
// together, from the SSE2 fragments, a routine that does what the portable kernel does for those
// words, with every test of a flag decided at generation time. Each answers the routine (a heap
// buffer, freed with free) and its length, or null when it does not build that pair (or that kind,
// or processor mode 0): the drawing then runs the portable kernel.
//
// The span routine (blitpixels) takes the arguments of BlendSpan without its two flag words, with
// the KernelConstants in place of the state, then the position word of its first pixel, the rows it
// draws (SpanRows), the palette, the 8-bit source and the count (at least 1), as RowsRoutine below.
// The routines of the other kinds take a scratch area in place of the rows, as SpanRoutine.
//
// Threading: the generators keep no state; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "surface/kernels/LookupTables.h"

class CodeAssembler;

using SpanRoutine = void (*)(void* dest, const uint32_t* source, uint32_t opacity, const uint8_t* mask,
                             intptr_t maskStep, const KernelConstants* constants, uintptr_t position, uint32_t* scratch,
                             const uint32_t* palette, const uint8_t* source8, intptr_t count);

// The rows of a rectangle the span routine draws, top first, each as a span of count pixels of its
// own: row k starts its destination, its source (the 8-bit source where the span reads bytes; a
// constant source stays) and its mask k pitches (bytes) on from the first row's, and its position
// word k positionSteps on. One row is one span.
struct SpanRows {
  intptr_t rows;  // at least 1
  intptr_t destPitch, sourcePitch, maskPitch;
  intptr_t positionStep;
};
using RowsRoutine = void (*)(void* dest, const uint32_t* source, uint32_t opacity, const uint8_t* mask,
                             intptr_t maskStep, const KernelConstants* constants, uintptr_t position,
                             const SpanRows* rows, const uint32_t* palette, const uint8_t* source8, intptr_t count);

// Whether GenerateBlitPixels builds this pair (the others fall back).
bool BlitPixelsGenerated(uint32_t pixelWord, uint32_t alphaWord);
// Whether the pair copies (or with a constant source fills) every channel of 32-bit pixels
// unblended: the result is the source pixel as it is, which a byte copy writes as well.
bool CopiesPixelsAsTheyAre(uint32_t pixelWord, uint32_t alphaWord);

uint8_t* GenerateBlitPixels(uint32_t pixelWord, uint32_t alphaWord, size_t* length);

// The sampled span routine (rotatepixels) takes the span routine's arguments with a SampledRow in
// place of the source; it draws the bilinear (or nearest) samples of one pair of source rows (the
// rows of a scaled copy, v the same for every pixel).
struct SampledRow {
  const uint32_t* upper;  // the upper row's first pixel
  intptr_t lowerOffset;   // bytes from the upper row to the lower one
  int64_t u, du;          // 16.16
  uint32_t fy;            // the rows' vertical fraction, 16 bits
  int64_t lastColumn;     // the sampled area's width less one
};
bool RotatePixelsGenerated(uint32_t pixelWord, uint32_t alphaWord);
// With kSampledPathKey in the alpha word: the routine of the pair's sampled paths (SamplerGenerators.h).
uint8_t* GenerateRotatePixels(uint32_t pixelWord, uint32_t alphaWord, size_t* length);

// The single pixels, the lines and the gradient spans (LineGenerators.h has their routines' forms).
uint8_t* GenerateBlitPixel(uint32_t pixelWord, uint32_t alphaWord, size_t* length);
uint8_t* GenerateBlitPixelHybrid(uint32_t pixelWord, uint32_t alphaWord, size_t* length);
uint8_t* GenerateDrawLine(uint32_t pixelWord, uint32_t alphaWord, size_t* length);
uint8_t* GenerateGradientFill(uint32_t pixelWord, uint32_t alphaWord, size_t* length);

// The fills, the anti-aliased lines and the rings (ShapeGenerators.h has their routines' forms).
uint8_t* GenerateAaLine(uint32_t pixelWord, uint32_t alphaWord, size_t* length);
uint8_t* GenerateAaCircle(uint32_t pixelWord, uint32_t alphaWord, size_t* length);
uint8_t* GenerateRadialFill(uint32_t pixelWord, uint32_t alphaWord, size_t* length);
uint8_t* GenerateCircularFill(uint32_t pixelWord, uint32_t alphaWord, size_t* length);

// The pixel operation of the span routine for one pixel, for the loops of the other kinds. The
// source is either one value for the whole routine (at the source address when the routine starts)
// or the pixel the loop writes to [rsi] before each operation (a byte onto 8 bits). The operation
// moves the destination on by one pixel and the mask by the mask step; the source stays.
namespace pixelop {
enum class From { kConstant, kScratch };
// Whether the operation is generated for the words (with kDestination8, onto 8 bits).
bool Builds(uint32_t pixelWord, uint32_t alphaWord);
// Whether the operation runs the dissolve step, which moves the position word at [rsp] by one.
bool Dissolves(uint32_t pixelWord, uint32_t alphaWord);
// The constant registers (not the count) and the position word; the constant source's value.
void EmitSetup(CodeAssembler& a, uint32_t pixelWord, uint32_t alphaWord, From from);
void EmitPixel(CodeAssembler& a, uint32_t pixelWord, uint32_t alphaWord, From from);
// Four 32-bit pixels from the sixteen bytes at [rsi] (the destination and the mask move four on).
void EmitFourPixels(CodeAssembler& a, uint32_t pixelWord, uint32_t alphaWord);
// The operation on samples at [rsi], which stays where it is: four, or one in lane 0, as 32-bit
// colours (a palette already looked up) or, onto 8 bits, bytes; the constant source and the table
// mean nothing to a sample, the mask steps as the words say (kMaskByteStep: one byte a pixel). The
// destination and the mask move on, the position word with the dissolve.
void EmitSampled(CodeAssembler& a, uint32_t pixelWord, uint32_t alphaWord, bool four);
}  // namespace pixelop
