// The spectrum of a block of 512 samples: the magnitudes of its discrete Fourier transform, bins 0
// to 255 (bin k is k x sample rate / 512 Hz), of the samples scaled by 1/16.
//
// A real input of 512 samples is transformed as 256 complex ones (even samples the real parts, odd
// ones the imaginary parts) by a radix-2 transform of 8 stages, and the two halves are separated
// afterwards:
//   z[n] = x[2n] + i x[2n+1],  Z = DFT256(z),
//   E[k] = (Z[k] + conj Z[256-k]) / 2            the transform of the even samples
//   O[k] = (Z[k] - conj Z[256-k]) / 2i           the transform of the odd samples
//   X[k] = E[k] + w^k O[k],  w = e^(-2 pi i / 512)   (Z[256] is Z[0])
// which is the full transform of x for k = 0..255 at half the work of a 512-point one.
//
// Threading: a const table shared by every caller (made once, at the first use).
#pragma once

#include <cstdint>

namespace visual {

constexpr int kSpectrumInput = 512;
constexpr int kSpectrumBins = 256;
// Samples are scaled by this before the transform, so a full-scale sine's bin is 127 x 256 / 16.
constexpr float kSpectrumInputScale = 0.0625f;

// The magnitudes, as floats.
void SpectrumMagnitudes(const int8_t* samples, float* magnitudes);
// The magnitudes rounded to the nearest integer, those above 255 held at 255.
void SpectrumBytes(const int8_t* samples, uint8_t* bins);

}  // namespace visual
