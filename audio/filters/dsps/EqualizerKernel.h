// The equalizer's processing of a packet's samples in place: every active
// band in band order filters the running value d of each sample, which
// already holds the contributions of the bands before it:
//
//   d = x
//   for each active band:  y = a0 (d - x[n-2]) - b1 y[n-1] - b2 y[n-2]
//                          (shift the band's histories of the channel)
//                          d = d + y gain
//   the sample = d, converted back
//
// 64-bit float data run in double precision; every other format runs on the
// single-precision coefficients, histories and gains, integer samples as raw
// values (not scaled to -1 .. 1), rounded to the nearest integer (halves to
// even) and clamped to their range; float results are clamped to -1 .. 1.
//
// Two routines compute the single-precision formats, operation for operation
// alike (BandStep is their one arithmetic): the plain twin walks frame by
// frame and band by band, the reference; the SSE routine runs the bands as a
// wavefront. Band b at frame n needs only band b-1 at frame n and itself at
// n-1 and n-2, so step s computes band b for frame s - b, all bands at once,
// four to a register: the running value moves one lane up per step. A step
// is then as long as one band's arithmetic, where the plain twin's frame is
// as long as all of them one after the other. Lanes outside a frame (the
// first and last count-1 steps) keep their histories. The results are the
// plain twin's to the bit, which the agreement test checks. With fewer active
// bands than a register's four lanes the plain twin runs in its place.
//
// The choice is made once at start-up; ZB2_EQ_PLAIN (any value but "" or "0")
// runs the plain twin alone. SSE2 is the x86-64 baseline.
//
// Threading: none of its own; the caller holds the filter lock. Denormal
// results flush to zero while a packet is processed (in both routines), so a
// decaying history cannot make a silent passage many times slower.
#pragma once

#include <cstdint>

#include "audio/filters/dsps/EqualizerBands.h"

enum class EqualizerFastPath { Plain = 0, Sse = 1 };

EqualizerFastPath EqualizerDefaultFastPath();

// One band's step on the running value d: y, with the histories shifted.
template <class T>
inline T BandStep(T d, T& x1, T& x2, T& y1, T& y2, T a0, T b1, T b2) {
  T y = a0 * (d - x2) - b1 * y1 - b2 * y2;
  x2 = x1;
  x1 = d;
  y2 = y1;
  y1 = y;
  return y;
}

// The active bands of one packet, in band order (no allocation per packet).
struct ActiveBands {
  EqualizerBand* band[kMaxBands];
  int count = 0;
};

// The SSE routine's lanes: the active bands' coefficients and one channel's
// histories, structure of arrays, padded to whole registers.
struct alignas(16) WavefrontLanes {
  static constexpr int kLanes = 4;
  static constexpr int kCapacity = (kMaxBands + kLanes - 1) / kLanes * kLanes;
  float a0[kCapacity], b1[kCapacity], b2[kCapacity], gain[kCapacity];
  float x1[kCapacity], x2[kCapacity], y1[kCapacity], y2[kCapacity];
};

// Processes the whole frames of data (size bytes of the acceptable format)
// through the active bands, in place. Nothing happens without active bands.
void EqualizeInPlace(uint8_t* data, uint32_t size, const AudioFormatFields& format, const ActiveBands& bands,
                     EqualizerFastPath path, WavefrontLanes& lanes);
