// The AVX2 synthesis filterbank (compiled for AVX2, run only where the
// processor reports it): the SSE level's scheme eight time slots and eight
// samples wide, the slots turned into lanes and back by 8 x 8 transposes. A
// last group of at most four slots goes to the SSE level's pieces. Sums run
// in the same order as the plain twin's (no fused multiply-add), so the
// values are the plain twin's.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "audio/sources/mp3/Avx2Lanes.h"
#include "audio/sources/mp3/SynthesisFilterbankKernel.h"

namespace {

const float kZeros[32] = {};

inline __m256 Negate(__m256 x) { return _mm256_xor_ps(x, _mm256_set1_ps(-0.0f)); }
inline __m256 Reverse(__m256 x) { return _mm256_permutevar8x32_ps(x, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }

// SynthesisWriteV eight values at a time, as the SSE level writes it four at
// a time: V[17, 49) = -X[31 .. 0] in reversed blocks, the last ending at
// V[48] = -X[0], which the next block writes again.
void WriteV(const float* X, float* v) {
  for (int i = 0; i < 16; i += 8) _mm256_store_ps(v + i, _mm256_load_ps(X + 16 + i));
  v[16] = 0.0f;
  for (int q = 0; q < 4; ++q) _mm256_storeu_ps(v + 17 + 8 * q, Negate(Reverse(_mm256_load_ps(X + 24 - 8 * q))));
  for (int i = 0; i < 16; i += 8) _mm256_store_ps(v + 48 + i, Negate(_mm256_load_ps(X + i)));
}

void Window(const float* ring, int position, const float* window, float* x) {
  for (int j = 0; j < 32; j += 8) {
    __m256 acc = _mm256_setzero_ps();
    for (int tap = 0; tap < 16; ++tap)
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_load_ps(window + 32 * tap + j),
                                             _mm256_load_ps(ring + SynthesisTapOffset(position, tap) + j)));
    _mm256_store_ps(x + j, acc);
  }
}

// One channel's group of five to eight time slots: their window sums into
// x[32 l + j].
void SynthesizeGroup(const SynthesisConstants& c, const SynthesisRing& ring, const float* in, int lanes, float* x) {
  Avx2Lanes S[32], X[32];
  for (int k = 0; k < 32; k += 8) {
    __m256 r[8];
    for (int l = 0; l < 8; ++l) r[l] = _mm256_loadu_ps((l < lanes ? in + 32 * l : kZeros) + k);
    Transpose8(r);
    for (int i = 0; i < 8; ++i) S[k + i] = Avx2Lanes(r[i]);
  }
  SynthesisDct<Avx2Lanes, 32, 5>::Run(c, S, X);
  alignas(32) float rows[8][32];
  for (int m = 0; m < 32; m += 8) {
    __m256 r[8];
    for (int i = 0; i < 8; ++i) r[i] = X[m + i].v;
    Transpose8(r);
    for (int l = 0; l < 8; ++l) _mm256_store_ps(rows[l] + m, r[l]);
  }
  for (int l = 0; l < lanes; ++l) {
    const int pos = SynthesisNextPosition(*ring.position);
    *ring.position = pos;
    WriteV(rows[l], ring.history + pos);
    Window(ring.history, pos, c.window, x + 32 * l);
  }
}

// EmitPcmSse eight samples at a time. The in-lane unpacks and packs of AVX2
// keep the samples in order for two channels (the low halves of the 128-bit
// lanes hold samples 0-3, the high ones 4-7); one channel's 16-bit pack
// needs its 64-bit quarters put back in order.
void EmitPcm(const float* x0, const float* x1, int count, void* out, bool floatOutput) {
  if (floatOutput) {
    const __m256 one = _mm256_set1_ps(1.0f), minusOne = _mm256_set1_ps(-1.0f);
    float* f = static_cast<float*>(out);
    for (int i = 0; i < count; i += 8) {
      const __m256 a = _mm256_max_ps(_mm256_min_ps(_mm256_load_ps(x0 + i), one), minusOne);
      if (!x1) {
        _mm256_storeu_ps(f + i, a);
        continue;
      }
      const __m256 b = _mm256_max_ps(_mm256_min_ps(_mm256_load_ps(x1 + i), one), minusOne);
      const __m256 lo = _mm256_unpacklo_ps(a, b), hi = _mm256_unpackhi_ps(a, b);
      _mm256_storeu_ps(f + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
      _mm256_storeu_ps(f + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    return;
  }
  const __m256 scale = _mm256_set1_ps(32768.0f), high = _mm256_set1_ps(32767.0f), low = _mm256_set1_ps(-32768.0f);
  auto convert = [&](const float* p) {
    return _mm256_cvtps_epi32(_mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(_mm256_load_ps(p), scale), high), low));
  };
  int16_t* s = static_cast<int16_t*>(out);
  if (!x1) {
    for (int i = 0; i < count; i += 16) {
      const __m256i packed = _mm256_packs_epi32(convert(x0 + i), convert(x0 + i + 8));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return;
  }
  for (int i = 0; i < count; i += 8) {
    const __m256i a = convert(x0 + i), b = convert(x1 + i);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + 2 * i),
                        _mm256_packs_epi32(_mm256_unpacklo_epi32(a, b), _mm256_unpackhi_epi32(a, b)));
  }
}

}  // namespace

void SynthesizeAvx2(const SynthesisConstants& c, const SynthesisRing ring[2], const float* const in[2], int channels,
                    int slots, void* out, bool floatOutput) {
  const size_t slotBytes = size_t(32 * channels) * (floatOutput ? sizeof(float) : sizeof(int16_t));
  for (int t0 = 0; t0 < slots;) {
    const int lanes = slots - t0 < 8 ? slots - t0 : 8;
    alignas(32) float x[2][8 * 32];
    char* dest = static_cast<char*>(out) + size_t(t0) * slotBytes;
    const float* right = channels == 2 ? x[1] : nullptr;
    if (lanes > 4) {
      for (int ch = 0; ch < channels; ++ch) SynthesizeGroup(c, ring[ch], in[ch] + 32 * t0, lanes, x[ch]);
      EmitPcm(x[0], right, 32 * lanes, dest, floatOutput);
    } else {
      for (int ch = 0; ch < channels; ++ch) SynthesizeGroupSse(c, ring[ch], in[ch] + 32 * t0, lanes, x[ch]);
      EmitPcmSse(x[0], right, 32 * lanes, dest, floatOutput);
    }
    t0 += lanes;
  }
}
