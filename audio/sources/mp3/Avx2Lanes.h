// Avx2Lanes: eight single-precision lanes of an AVX register with the
// arithmetic operators of float, so a kernel template written for float runs
// eight independent data sets at once, operation for operation (products
// and sums rounded apart, as the plain twin rounds them: no fused
// multiply-add). Only the AVX2 translation units, compiled for AVX2, include
// it; everything here has internal linkage.
#pragma once

#include <immintrin.h>

namespace {

struct Avx2Lanes {
  __m256 v;
  Avx2Lanes() = default;
  Avx2Lanes(float f) : v(_mm256_set1_ps(f)) {}  // NOLINT: implicit, as constants in the kernels
  explicit Avx2Lanes(__m256 x) : v(x) {}
};

inline Avx2Lanes operator+(Avx2Lanes a, Avx2Lanes b) { return Avx2Lanes(_mm256_add_ps(a.v, b.v)); }
inline Avx2Lanes operator-(Avx2Lanes a, Avx2Lanes b) { return Avx2Lanes(_mm256_sub_ps(a.v, b.v)); }
inline Avx2Lanes operator*(Avx2Lanes a, Avx2Lanes b) { return Avx2Lanes(_mm256_mul_ps(a.v, b.v)); }
inline Avx2Lanes operator-(Avx2Lanes a) { return Avx2Lanes(_mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f))); }

// Rows r[0..7] become columns: r[i][j] and r[j][i] change places.
inline void Transpose8(__m256 r[8]) {
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
  r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
  r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
  r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
  r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
  r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
  r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
  r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

}  // namespace
