// The SSE hybrid filterbank: the kernel of HybridFilterbankKernel.h with four
// neighbouring subbands as the four lanes of a register, so the output of one
// time slot for subbands sb .. sb + 3 is one store into the [t][sb] layout.
// The subbands' lines become lanes by 4 x 4 transposes.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "audio/sources/mp3/HybridFilterbank.h"
#include "audio/sources/mp3/HybridFilterbankKernel.h"
#include "audio/sources/mp3/SseLanes.h"

namespace {

// X[k] = line k of subbands sb0 .. sb0 + 3 (18 lines each, from base).
void LoadLanes(const float* base, SseLanes X[18]) {
  for (int k = 0; k < 16; k += 4) {
    __m128 r[4];
    for (int l = 0; l < 4; ++l) r[l] = _mm_loadu_ps(base + 18 * l + k);
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    for (int i = 0; i < 4; ++i) X[k + i] = SseLanes(r[i]);
  }
  for (int k = 16; k < 18; ++k) X[k] = SseLanes(_mm_setr_ps(base[k], base[18 + k], base[36 + k], base[54 + k]));
}

}  // namespace

void HybridTransformSse(const float* xr, int count, float* out, float (*overlap)[32], const HybridLayout& layout) {
  const HybridConstants& c = GetHybridConstants();
  const int groups = (HybridActiveSubbands(count) + 3) / 4;
  // Odd subbands change the sign of odd time slots: lanes 1 and 3.
  const SseLanes inversion(_mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f));
  for (int g = 0; g < groups; ++g) {
    int sb0 = 4 * g;
    int type = layout.TypeOf(sb0);
    if (type != layout.TypeOf(sb0 + 3)) {
      // A mixed block's first group holds long and short subbands: one by one.
      for (int sb = sb0; sb < sb0 + 4; ++sb) {
        float z[36];
        HybridBlock<float>(c, xr + 18 * sb, layout.TypeOf(sb), z);
        HybridOverlapScalar(z, sb, overlap, out);
      }
      continue;
    }
    SseLanes X[18];
    LoadLanes(xr + 18 * sb0, X);
    SseLanes z[36];
    HybridBlock<SseLanes>(c, X, type, z);
    for (int t = 0; t < 18; ++t) {
      SseLanes v = z[t] + SseLanes(_mm_load_ps(&overlap[t][sb0]));
      _mm_store_ps(&overlap[t][sb0], z[18 + t].v);
      if (t & 1) v = v * inversion;
      _mm_store_ps(out + t * 32 + sb0, v.v);
    }
  }
  HybridSilentSubbands(4 * groups, overlap, out);
}
