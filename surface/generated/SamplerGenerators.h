// SamplerGenerators: the sampled paths of the rotatepixels kind, where each pixel samples the
// source at its own (u, v): the rotated and transformed copies (dv != 0), the wrap, the gradient
// mode, 8-bit sources through the palette and 8-bit destinations, nearest and bilinear. The rows
// of a scaled copy (dv 0, 32-bit onto 32-bit) keep their own routine (GenerateRotatePixels).
//
// The routine of a path is kept in the rotatepixels cache under the alpha word with kSampledPathKey set,
// which a sampled span does not otherwise read: the two forms of one pair never meet. It takes the
// span routine's arguments with a SampledPath in place of the source and writes what
// span::SampledSpan writes for the same words and arguments.
//
// Threading: the generator keeps no state; any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "surface/kernels/SpanKernels.h"

// What the routine of a path reads; the offsets are those its fragments address.
struct SampledPath {
  const uint8_t* source;        // +0  pixel (0, 0) of the sampled area (none in the gradient mode)
  intptr_t pitch;               // +8  bytes from one source row to the next
  int64_t u, v;                 // +16 the first pixel's coordinates, 16.16
  int64_t du, dv;               // +32 the step from one pixel to the next
  int64_t lastColumn, lastRow;  // +48 the area's width and height less one
  int64_t wrapU, wrapV;         // +64 the wrap's periods
  const uint32_t* table;        // +80 the palette
};

// Whether the path routine of this pair is built (its operation is generated); the alpha word
// may carry kSampledPathKey or not.
bool SampledPathsGenerated(uint32_t pixelWord, uint32_t alphaWord);

// The routine of a pair's paths, or null (GenerateRotatePixels hands over words with kSampledPathKey).
uint8_t* GenerateSampledPaths(uint32_t pixelWord, uint32_t alphaWord, size_t* length);

// The path of a span, true when the routine draws it exactly: every sample it reads lies in the
// sampled area (without the wrap, the span's two ends inside it; with it, the start inside and the
// steps at most one period, which is at most the area), the wrap's periods are positive and the
// palette is there when it is read. False for any other span, which the portable kernel draws.
bool SampledPathOf(const span::SampledArgs& args, uint32_t alphaWord, int32_t count, SampledPath* path);
