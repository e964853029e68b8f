// The SSE synthesis filterbank: the matrixing runs four time slots at once
// (lane l holds slot t + l of the SynthesisDct kernel, the slots turned into
// lanes and back by 4 x 4 transposes), the vector V is written four values
// per store, and the windowing and the output conversion take four samples
// at once. Sums run in the same order as the plain twin's, so the values are
// the plain twin's.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "audio/sources/mp3/SseLanes.h"
#include "audio/sources/mp3/SynthesisFilterbankKernel.h"

namespace {

const float kZeros[32] = {};

inline __m128 Negate(__m128 x) { return _mm_xor_ps(x, _mm_set1_ps(-0.0f)); }
inline __m128 Reverse(__m128 x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 1, 2, 3)); }

// SynthesisWriteV four values at a time: V[0, 16) = X[16, 32); V[16] = 0;
// V[17, 49) = -X[31 .. 0], the reversed blocks stored unaligned (the last
// one ends at V[48] = -X[0], which the block after it writes again, equal);
// V[48, 64) = -X[0, 16).
void WriteV(const float* X, float* v) {
  for (int i = 0; i < 16; i += 4) _mm_store_ps(v + i, _mm_load_ps(X + 16 + i));
  v[16] = 0.0f;
  for (int q = 0; q < 8; ++q) _mm_storeu_ps(v + 17 + 4 * q, Negate(Reverse(_mm_load_ps(X + 28 - 4 * q))));
  for (int i = 0; i < 16; i += 4) _mm_store_ps(v + 48 + i, Negate(_mm_load_ps(X + i)));
}

void Window(const float* ring, int position, const float* window, float* x) {
  for (int j = 0; j < 32; j += 4) {
    __m128 acc = _mm_setzero_ps();
    for (int tap = 0; tap < 16; ++tap)
      acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(window + 32 * tap + j),
                                       _mm_load_ps(ring + SynthesisTapOffset(position, tap) + j)));
    _mm_store_ps(x + j, acc);
  }
}

}  // namespace

// One channel's group of up to four time slots: their window sums into
// x[32 l + j] for slot l of the group.
void SynthesizeGroupSse(const SynthesisConstants& c, const SynthesisRing& ring, const float* in, int lanes, float* x) {
  // Slots become lanes: row l of each 4 x 4 block is slot l's samples
  // k .. k + 3; missing slots read zeros.
  SseLanes S[32], X[32];
  for (int k = 0; k < 32; k += 4) {
    __m128 r[4];
    for (int l = 0; l < 4; ++l) r[l] = _mm_loadu_ps((l < lanes ? in + 32 * l : kZeros) + k);
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    for (int i = 0; i < 4; ++i) S[k + i] = SseLanes(r[i]);
  }
  SynthesisDct<SseLanes, 32, 5>::Run(c, S, X);
  alignas(16) float rows[4][32];
  for (int m = 0; m < 32; m += 4) {
    __m128 r[4] = {X[m].v, X[m + 1].v, X[m + 2].v, X[m + 3].v};
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    for (int l = 0; l < 4; ++l) _mm_store_ps(rows[l] + m, r[l]);
  }
  for (int l = 0; l < lanes; ++l) {
    const int pos = SynthesisNextPosition(*ring.position);
    *ring.position = pos;
    WriteV(rows[l], ring.history + pos);
    Window(ring.history, pos, c.window, x + 32 * l);
  }
}

// EmitPlain four samples at a time: the same clamps, the 16-bit rounding by
// the processor's conversion (to nearest, ties to even, as lrintf), and the
// channels interleaved by unpacking. `count` is a multiple of 4.
void EmitPcmSse(const float* x0, const float* x1, int count, void* out, bool floatOutput) {
  if (floatOutput) {
    const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
    float* f = static_cast<float*>(out);
    for (int i = 0; i < count; i += 4) {
      const __m128 a = _mm_max_ps(_mm_min_ps(_mm_load_ps(x0 + i), one), minusOne);
      if (!x1) {
        _mm_storeu_ps(f + i, a);
        continue;
      }
      const __m128 b = _mm_max_ps(_mm_min_ps(_mm_load_ps(x1 + i), one), minusOne);
      _mm_storeu_ps(f + 2 * i, _mm_unpacklo_ps(a, b));
      _mm_storeu_ps(f + 2 * i + 4, _mm_unpackhi_ps(a, b));
    }
    return;
  }
  const __m128 scale = _mm_set1_ps(32768.0f), high = _mm_set1_ps(32767.0f), low = _mm_set1_ps(-32768.0f);
  auto convert = [&](const float* p) {
    return _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_load_ps(p), scale), high), low));
  };
  int16_t* s = static_cast<int16_t*>(out);
  if (!x1) {
    for (int i = 0; i < count; i += 8)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i), _mm_packs_epi32(convert(x0 + i), convert(x0 + i + 4)));
    return;
  }
  for (int i = 0; i < count; i += 4) {
    const __m128i a = convert(x0 + i), b = convert(x1 + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s + 2 * i),
                     _mm_packs_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b)));
  }
}

void SynthesizeSse(const SynthesisConstants& c, const SynthesisRing ring[2], const float* const in[2], int channels,
                   int slots, void* out, bool floatOutput) {
  const size_t slotBytes = size_t(32 * channels) * (floatOutput ? sizeof(float) : sizeof(int16_t));
  for (int t0 = 0; t0 < slots; t0 += 4) {
    const int lanes = slots - t0 < 4 ? slots - t0 : 4;
    alignas(16) float x[2][4 * 32];
    for (int ch = 0; ch < channels; ++ch) SynthesizeGroupSse(c, ring[ch], in[ch] + 32 * t0, lanes, x[ch]);
    EmitPcmSse(x[0], channels == 2 ? x[1] : nullptr, 32 * lanes, static_cast<char*>(out) + size_t(t0) * slotBytes,
               floatOutput);
  }
}
