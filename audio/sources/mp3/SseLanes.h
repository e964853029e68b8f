// SseLanes: four single-precision lanes of an SSE register with the
// arithmetic operators of float, so a kernel template written for float runs
// four independent data sets at once, operation for operation. Everything
// here has internal linkage, like the kernels that use it.
#pragma once

#include <xmmintrin.h>

namespace {

struct SseLanes {
  __m128 v;
  SseLanes() = default;
  SseLanes(float f) : v(_mm_set1_ps(f)) {}  // NOLINT: implicit, as constants in the kernels
  explicit SseLanes(__m128 x) : v(x) {}
};

inline SseLanes operator+(SseLanes a, SseLanes b) { return SseLanes(_mm_add_ps(a.v, b.v)); }
inline SseLanes operator-(SseLanes a, SseLanes b) { return SseLanes(_mm_sub_ps(a.v, b.v)); }
inline SseLanes operator*(SseLanes a, SseLanes b) { return SseLanes(_mm_mul_ps(a.v, b.v)); }
inline SseLanes operator-(SseLanes a) { return SseLanes(_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))); }

}  // namespace
