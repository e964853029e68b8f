// The SSE hybrid filterbank: the kernel of HybridFilterbankKernel.h with four
// neighbouring subbands as the four lanes of a register, so the output of one
// time slot for subbands sb .. sb + 3 is one store into the [t][sb] layout.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "audio/sources/mp3/HybridFilterbank.h"
#include "audio/sources/mp3/HybridFilterbankKernel.h"
#include "audio/sources/mp3/SseLanes.h"

void HybridTransformSse(const float* xr, int count, float* out, float (*overlap)[32], const HybridLayout& layout) {
  const HybridConstants& c = GetHybridConstants();
  int active = count <= 0 ? 0 : (count + 17) / 18;
  if (active > 32) active = 32;
  int groups = (active + 3) / 4;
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
    const float* base = xr + 18 * sb0;
    SseLanes X[18];
    for (int k = 0; k < 18; ++k) X[k] = SseLanes(_mm_setr_ps(base[k], base[18 + k], base[36 + k], base[54 + k]));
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
