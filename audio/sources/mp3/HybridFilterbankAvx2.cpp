// The AVX2 hybrid filterbank (compiled for AVX2, run only where the processor
// reports it): the kernel of HybridFilterbankKernel.h with eight neighbouring
// subbands as the lanes of a register, so the output of one time slot for
// subbands sb .. sb + 7 is one store into the [t][sb] layout. The subbands'
// lines become lanes by 8 x 8 transposes.
#include <immintrin.h>

#include "audio/sources/mp3/Avx2Lanes.h"
#include "audio/sources/mp3/HybridFilterbank.h"
#include "audio/sources/mp3/HybridFilterbankKernel.h"

namespace {

// X[k] = line k of subbands sb0 .. sb0 + 7 (18 lines each, from base).
void LoadLanes(const float* base, Avx2Lanes X[18]) {
  for (int k = 0; k < 16; k += 8) {
    __m256 r[8];
    for (int l = 0; l < 8; ++l) r[l] = _mm256_loadu_ps(base + 18 * l + k);
    Transpose8(r);
    for (int i = 0; i < 8; ++i) X[k + i] = Avx2Lanes(r[i]);
  }
  for (int k = 16; k < 18; ++k)
    X[k] = Avx2Lanes(_mm256_setr_ps(base[k], base[18 + k], base[36 + k], base[54 + k], base[72 + k], base[90 + k],
                                    base[108 + k], base[126 + k]));
}

}  // namespace

void HybridTransformAvx2(const float* xr, int count, float* out, float (*overlap)[32], const HybridLayout& layout) {
  const HybridConstants& c = GetHybridConstants();
  const int groups = (HybridActiveSubbands(count) + 7) / 8;
  // Odd subbands change the sign of odd time slots: the odd lanes.
  const Avx2Lanes inversion(_mm256_setr_ps(1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f));
  for (int g = 0; g < groups; ++g) {
    const int sb0 = 8 * g;
    const int type = layout.TypeOf(sb0);
    if (type != layout.TypeOf(sb0 + 7)) {
      // A mixed block's first group holds long and short subbands: one by one.
      for (int sb = sb0; sb < sb0 + 8; ++sb) {
        float z[36];
        HybridBlock<float>(c, xr + 18 * sb, layout.TypeOf(sb), z);
        HybridOverlapScalar(z, sb, overlap, out);
      }
      continue;
    }
    Avx2Lanes X[18];
    LoadLanes(xr + 18 * sb0, X);
    Avx2Lanes z[36];
    HybridBlock<Avx2Lanes>(c, X, type, z);
    for (int t = 0; t < 18; ++t) {
      Avx2Lanes v = z[t] + Avx2Lanes(_mm256_load_ps(&overlap[t][sb0]));
      _mm256_store_ps(&overlap[t][sb0], z[18 + t].v);
      if (t & 1) v = v * inversion;
      _mm256_storeu_ps(out + t * 32 + sb0, v.v);
    }
  }
  HybridSilentSubbands(8 * groups, overlap, out);
}
