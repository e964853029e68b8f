// The SSE synthesis filterbank: the matrixing runs four time slots at once
// (lane l holds slot t + l of the SynthesisDct kernel), the windowing four
// output samples at once. Sums run in the same order as the plain twin's.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "audio/sources/mp3/SseLanes.h"
#include "audio/sources/mp3/SynthesisFilterbankKernel.h"

namespace {

void WindowSse(const float* ring, int position, const float* window, float* x) {
  for (int j = 0; j < 32; j += 4) {
    __m128 acc = _mm_setzero_ps();
    for (int tap = 0; tap < 16; ++tap)
      acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(window + 32 * tap + j),
                                       _mm_load_ps(ring + SynthesisTapOffset(position, tap) + j)));
    _mm_storeu_ps(x + j, acc);
  }
}

}  // namespace

void SynthesizeSse(const SynthesisConstants& c, float* ring, int* position, const float* in, int slots,
                   void (*emit)(const float*, void*, int, bool), char* out, int stride, int step, bool floatOutput) {
  for (int t0 = 0; t0 < slots; t0 += 4) {
    int lanes = slots - t0 < 4 ? slots - t0 : 4;
    SseLanes S[32], X[32];
    for (int k = 0; k < 32; ++k) {
      float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int l = 0; l < lanes; ++l) v[l] = in[32 * (t0 + l) + k];
      S[k] = SseLanes(_mm_loadu_ps(v));
    }
    SynthesisDct<SseLanes, 32, 5>::Run(c, S, X);
    alignas(16) float columns[32][4];
    for (int m = 0; m < 32; ++m) _mm_store_ps(columns[m], X[m].v);
    for (int l = 0; l < lanes; ++l) {
      int pos = (*position - 64) & 1023;
      *position = pos;
      float Xl[32], x[32];
      for (int m = 0; m < 32; ++m) Xl[m] = columns[m][l];
      SynthesisWriteV(Xl, ring + pos);
      WindowSse(ring, pos, c.window, x);
      emit(x, out + (t0 + l) * stride, step, floatOutput);
    }
  }
}
