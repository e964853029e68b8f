#include "visual/store/Spectrum.h"

#include <cmath>

namespace visual {

namespace {

constexpr int kHalf = kSpectrumInput / 2;  // the complex transform's length
constexpr int kStages = 8;                 // log2(kHalf)

struct Complex {
  float re;
  float im;
};

// The tables of both steps: the 8-bit bit reversal of the complex transform's indexes, its twiddles
// e^(-2 pi i j / 256) for j < 128, and the separation's twiddles w^k = e^(-2 pi i k / 512).
struct Tables {
  uint8_t reversed[kHalf];
  Complex twiddle[kHalf / 2];
  Complex separation[kHalf];

  Tables() {
    for (int n = 0; n < kHalf; ++n) {
      int r = 0;
      for (int b = 0; b < kStages; ++b) r |= ((n >> b) & 1) << (kStages - 1 - b);
      reversed[n] = uint8_t(r);
    }
    const double pi = std::acos(-1.0);
    for (int j = 0; j < kHalf / 2; ++j)
      twiddle[j] = {float(std::cos(2 * pi * j / kHalf)), float(-std::sin(2 * pi * j / kHalf))};
    for (int k = 0; k < kHalf; ++k)
      separation[k] = {float(std::cos(2 * pi * k / kSpectrumInput)), float(-std::sin(2 * pi * k / kSpectrumInput))};
  }
};

const Tables& SharedTables() {
  static const Tables tables;
  return tables;
}

// The 256-point transform in place, input in bit-reversed order: stage s combines pairs of spans
// L = 2^s apart with the twiddles e^(-2 pi i j / 2L) = twiddle[j * 128 / L].
void Transform(Complex* x, const Tables& t) {
  for (int span = 1; span < kHalf; span *= 2) {
    const int step = kHalf / (2 * span);
    for (int base = 0; base < kHalf; base += 2 * span) {
      for (int j = 0; j < span; ++j) {
        const Complex w = t.twiddle[j * step];
        Complex& a = x[base + j];
        Complex& b = x[base + j + span];
        const Complex p = {w.re * b.re - w.im * b.im, w.re * b.im + w.im * b.re};
        b = {a.re - p.re, a.im - p.im};
        a = {a.re + p.re, a.im + p.im};
      }
    }
  }
}

}  // namespace

void SpectrumMagnitudes(const int8_t* samples, float* magnitudes) {
  const Tables& t = SharedTables();
  Complex z[kHalf];
  for (int n = 0; n < kHalf; ++n)
    z[t.reversed[n]] = {samples[2 * n] * kSpectrumInputScale, samples[2 * n + 1] * kSpectrumInputScale};
  Transform(z, t);
  for (int k = 0; k < kSpectrumBins; ++k) {
    const Complex a = z[k];
    const Complex b = z[(kHalf - k) % kHalf];  // Z[256 - k], with Z[256] = Z[0]
    // E = (a + conj b) / 2; O = (a - conj b) / 2i.
    const Complex even = {(a.re + b.re) * 0.5f, (a.im - b.im) * 0.5f};
    const Complex odd = {(a.im + b.im) * 0.5f, (b.re - a.re) * 0.5f};
    const Complex w = t.separation[k];
    const float re = even.re + w.re * odd.re - w.im * odd.im;
    const float im = even.im + w.re * odd.im + w.im * odd.re;
    magnitudes[k] = std::sqrt(re * re + im * im);
  }
}

void SpectrumBytes(const int8_t* samples, uint8_t* bins) {
  float magnitudes[kSpectrumBins];
  SpectrumMagnitudes(samples, magnitudes);
  for (int k = 0; k < kSpectrumBins; ++k) {
    const float m = magnitudes[k];
    bins[k] = m >= 255.0f ? 255 : uint8_t(std::lrint(m));
  }
}

}  // namespace visual
