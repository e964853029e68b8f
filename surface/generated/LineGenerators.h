// LineGenerators: the routines of single pixels (blitpixel, blitpixel_hybrid), of one-pixel lines
// (drawline) and of gradient spans (gradientfill), each a loop around the span routine's pixel
// operation (PixelGenerators.h), built for the pair of words they are fetched with.
//
// Calling forms (System V; every kind starts with the destination, the source, the opacity 0-255,
// the mask and the mask step, then the KernelConstants and the position word, which the dissolve
// step hashes and which moves with the destination):
//   SinglePixelRoutine  BlendSinglePixel without its flag words: one 32-bit pixel blended with the
//                       value at the source. The mask is never read (a single pixel has none).
//   LineRoutine         LineSpan without its flag words: the constant colour at the source blended
//                       onto count pixels (count may be 0), stepping by the LineArgs: with kLineWholePixels
//                       step whole pixels, with kLineSteep a row and the carry of the 16.16 fraction
//                       along it, else a pixel and the carried rows; pitch in pixels. The colour must
//                       not lie among the pixels the line writes (it is read once). No mask plane.
//   GradientRoutine     GradientSpan without its flag words: the ramp from c0 to c1 over count
//                       pixels (at least 1), its colours (or bytes onto 8 bits, or table indices with
//                       kSourceThroughTable) blended one by one; the source is not read.
// The position word is the caller's dissolve counter; the routine keeps its own copy, so the caller
// moves the counter on afterwards as the portable kernel would have (GeneratedLines.h).
//
// Threading: the generators keep no state; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "surface/kernels/LookupTables.h"

using SinglePixelRoutine = void (*)(uint32_t* dest, const uint32_t* source, uint32_t opacity, const uint8_t* mask,
                                    intptr_t maskStep, const KernelConstants* constants, uintptr_t position);
using LineRoutine = void (*)(void* dest, const uint32_t* colour, uint32_t opacity, const uint8_t* mask,
                             intptr_t maskStep, const KernelConstants* constants, uintptr_t position, intptr_t fraction,
                             intptr_t step, intptr_t pitch, intptr_t count);
using GradientRoutine = void (*)(void* dest, const uint32_t* unused, uint32_t opacity, const uint8_t* mask,
                                 intptr_t maskStep, const KernelConstants* constants, uintptr_t position, uint32_t c0,
                                 uint32_t c1, intptr_t count, const uint32_t* table);

// Whether the generator of each kind builds the pair (else the caller draws portably).
bool SinglePixelGenerated(uint32_t pixelWord, uint32_t alphaWord);
bool SinglePixelHybridGenerated(uint32_t pixelWord, uint32_t alphaWord);
bool DrawLineGenerated(uint32_t pixelWord, uint32_t alphaWord);
bool GradientFillGenerated(uint32_t pixelWord, uint32_t alphaWord);
