// The arithmetic of the hybrid filterbank's inverse MDCTs, written once over
// a lane type L (float for the plain filterbank, four or eight subbands of
// SSE or AVX2 floats for the fast ones), so every level runs the same
// operations in the same order. Internal to HybridFilterbank*.cpp.
//
// The templates and helpers have internal linkage (the unnamed namespace):
// the AVX2 level's translation unit is compiled for AVX2, and a shared inline
// copy of its code must never stand in for another level's.
#pragma once

#include "audio/sources/mp3/HybridFilterbank.h"

struct HybridConstants {
  float win[4][36];     // long windows by block type (type 2 row: the 12-point short window)
  float e9[5][5];       // cos(pi r (2n + 1) / 18), r = 0, 2, 4, 6, 8 (rows), n = 0..4
  float o9[4][5];       // the same for r = 1, 3, 5, 7
  float halfSec36[9];   // 1 / (2 cos(pi (2n + 1) / 36)), n = 0..8
  float halfSec72[18];  // 1 / (2 cos(pi (2n + 1) / 72)), n = 0..17
  float cos12[6][6];    // cos(pi (2n + 1) (2k + 1) / 24): the 6-point DCT-IV
};
const HybridConstants& GetHybridConstants();

// The levels (HybridFilterbank.cpp, HybridFilterbankSse.cpp,
// HybridFilterbankAvx2.cpp): one granule of one channel, lines xr[576] of
// which those at and past `count` are zero, into out[t * 32 + sb], with the
// channel's overlap.
void HybridTransformPlain(const float* xr, int count, float* out, float (*overlap)[32], const HybridLayout& layout);
void HybridTransformSse(const float* xr, int count, float* out, float (*overlap)[32], const HybridLayout& layout);
void HybridTransformAvx2(const float* xr, int count, float* out, float (*overlap)[32], const HybridLayout& layout);

namespace {

// The subbands that hold a nonzero line: those below line `count`.
inline int HybridActiveSubbands(int count) {
  const int active = count <= 0 ? 0 : (count + 17) / 18;
  return active > 32 ? 32 : active;
}

// F[n] = sum_{r=0..8} a[r] cos(pi r (2n + 1) / 18), n = 0..8 (a 9-point
// DCT-III). Since cos(pi r (17 - 2n) / 18) = (-1)^r cos(pi r (2n + 1) / 18),
// F[8 - n] = Fe[n] - Fo[n] and F[n] = Fe[n] + Fo[n], with Fe the sum over
// the even r and Fo over the odd r; only n = 0..4 are summed (45 products).
template <class L>
inline void Dct3Nine(const HybridConstants& c, const L* a, L* f) {
  for (int n = 0; n < 5; ++n) {
    L fe = a[0] + a[2] * c.e9[1][n] + a[4] * c.e9[2][n] + a[6] * c.e9[3][n] + a[8] * c.e9[4][n];
    L fo = a[1] * c.o9[0][n] + a[3] * c.o9[1][n] + a[5] * c.o9[2][n] + a[7] * c.o9[3][n];
    f[n] = fe + fo;
    if (n < 4) f[8 - n] = fe - fo;
  }
}

// The 36-point IMDCT of 18 lines:
//   x[i] = sum_{k=0..17} X[k] cos(pi/72 (2i + 1 + 18)(2k + 1)), i = 0..35.
// Step 1: x is the 18-point DCT-IV y[n] = sum X[k] cos(pi (2n + 1)(2k + 1) / 72)
//   read at n = i + 9; the DCT-IV's symmetries y[35 - n] = -y[n] and
//   y[36 + n] = -y[n] give x[i] = y[i + 9] (i < 9), -y[26 - i] (i < 27),
//   -y[i - 27] (i < 36).
// Step 2: with a = pi (2n + 1) / 72, 2 cos(a) cos((2k + 1) a) =
//   cos(2(k + 1) a) + cos(2k a), so 2 cos(a) y[n] = sum_{j=0..17} Z[j] cos(pi j (2n + 1) / 36)
//   with Z[j] = X[j] + X[j - 1] (X[-1] = 0): an 18-point DCT-III C[n].
// Step 3: C splits by even and odd j. The even part E[n] = sum_r Z[2r] cos(pi r (2n + 1) / 18)
//   is a 9-point DCT-III with E[17 - n] = E[n]. The odd part, by the same
//   product rule with b = pi (2n + 1) / 36, is O[n] = G[n] / (2 cos b) where
//   G[n] = sum_q W[q] cos(pi q (2n + 1) / 18), W[q] = Z[2q + 1] + Z[2q - 1]
//   (Z[-1] = 0), and O[17 - n] = -O[n]. So C[n] = E[n] + O[n] and
//   C[17 - n] = E[n] - O[n] for n = 0..8, and y[n] = C[n] / (2 cos a).
template <class L>
inline void Imdct36(const HybridConstants& c, const L* X, L* x) {
  L z[18];
  z[0] = X[0];
  for (int j = 1; j < 18; ++j) z[j] = X[j] + X[j - 1];
  L even[9], odd[9];
  for (int r = 0; r < 9; ++r) even[r] = z[2 * r];
  odd[0] = z[1];
  for (int q = 1; q < 9; ++q) odd[q] = z[2 * q + 1] + z[2 * q - 1];
  L e[9], g[9];
  Dct3Nine(c, even, e);
  Dct3Nine(c, odd, g);
  L y[18];
  for (int n = 0; n < 9; ++n) {
    L o = g[n] * c.halfSec36[n];
    y[n] = (e[n] + o) * c.halfSec72[n];
    y[17 - n] = (e[n] - o) * c.halfSec72[17 - n];
  }
  for (int i = 0; i < 9; ++i) x[i] = y[i + 9];
  for (int i = 9; i < 27; ++i) x[i] = -y[26 - i];
  for (int i = 27; i < 36; ++i) x[i] = -y[i - 27];
}

// The 12-point IMDCT of 6 lines, x[i] = sum_{k=0..5} X[k] cos(pi/24 (2i + 1 + 6)(2k + 1)):
// the 6-point DCT-IV y read at n = i + 3, with y[11 - n] = -y[n] and
// y[12 + n] = -y[n]: x[i] = y[i + 3] (i < 3), -y[8 - i] (i < 9), -y[i - 9] (i < 12).
template <class L>
inline void Imdct12(const HybridConstants& c, const L* X, L* x) {
  L y[6];
  for (int n = 0; n < 6; ++n)
    y[n] = X[0] * c.cos12[n][0] + X[1] * c.cos12[n][1] + X[2] * c.cos12[n][2] + X[3] * c.cos12[n][3] +
           X[4] * c.cos12[n][4] + X[5] * c.cos12[n][5];
  for (int i = 0; i < 3; ++i) x[i] = y[i + 3];
  for (int i = 3; i < 9; ++i) x[i] = -y[8 - i];
  for (int i = 9; i < 12; ++i) x[i] = -y[i - 9];
}

// One subband (or four, as lanes) of block type `type`: the windowed IMDCT
// output z[0, 36). Lines are X[0, 18) in the subband's order (for short
// blocks line 3k + w is frequency k of window w).
template <class L>
inline void HybridBlock(const HybridConstants& c, const L* X, int type, L* z) {
  if (type != 2) {
    Imdct36(c, X, z);
    for (int i = 0; i < 36; ++i) z[i] = z[i] * c.win[type][i];
    return;
  }
  // Three short transforms, windowed, at offsets 6, 12 and 18, overlapping.
  for (int i = 0; i < 36; ++i) z[i] = L(0.0f);
  for (int w = 0; w < 3; ++w) {
    L in[6], out[12];
    for (int k = 0; k < 6; ++k) in[k] = X[3 * k + w];
    Imdct12(c, in, out);
    for (int i = 0; i < 12; ++i) z[6 + 6 * w + i] = z[6 + 6 * w + i] + out[i] * c.win[2][i];
  }
}

// Overlap-add and frequency inversion of one subband from its windowed
// output z: time slot t = z[t] + overlap[t]; the new overlap is z[18 + t].
// Odd subbands change the sign of their odd time slots (the inversion that
// lets the polyphase synthesis treat every subband as a lowpass band).
inline void HybridOverlapScalar(const float* z, int sb, float (*overlap)[32], float* out) {
  for (int t = 0; t < 18; ++t) {
    float v = z[t] + overlap[t][sb];
    overlap[t][sb] = z[18 + t];
    out[t * 32 + sb] = ((sb & t) & 1) ? -v : v;
  }
}

// A subband whose lines are all zero: its output is the overlap alone.
inline void HybridSilentSubbands(int fromSb, float (*overlap)[32], float* out) {
  for (int t = 0; t < 18; ++t)
    for (int sb = fromSb; sb < 32; ++sb) {
      float v = overlap[t][sb];
      overlap[t][sb] = 0.0f;
      out[t * 32 + sb] = ((sb & t) & 1) ? -v : v;
    }
}

}  // namespace
