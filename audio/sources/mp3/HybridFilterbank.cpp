/*
 * Builds the window and cosine tables shared by the filterbank levels, and turns one granule of a
 * channel's frequency lines into 18 time slots of 32 subbands. Transform picks the channel's
 * overlap and a usable block type, then hands both to the level fixed at construction. Each call
 * leaves the second half of its windowed output in that overlap for the next call, so a channel's
 * granules must come in stream order.
 */
#include "audio/sources/mp3/HybridFilterbank.h"

#include <cmath>
#include <cstring>

#include "audio/sources/mp3/HybridFilterbankKernel.h"

const HybridConstants& GetHybridConstants() {
  // Built once, on the first call; later calls only read it.
  static const HybridConstants constants = [] {
    HybridConstants c;
    const double kPi = 3.14159265358979323846;
    // The sine peaks between i = 17 and 18, so one expression gives both the rise and the fall.
    auto longWin = [&](int i) { return std::sin(kPi / 36 * (i + 0.5)); };
    auto shortWin = [&](int i) { return std::sin(kPi / 12 * (i + 0.5)); };
    for (int i = 0; i < 36; ++i) {
      // Type 0: sin(pi/36 (i + 1/2)) throughout.
      c.win[0][i] = static_cast<float>(longWin(i));
      // Type 1 (start): the long rise, a flat top at 18..23, the short
      // fall at 24..29, zero at 30..35.
      double w1 = i < 18 ? longWin(i) : i < 24 ? 1.0 : i < 30 ? shortWin(i - 18) : 0.0;
      c.win[1][i] = static_cast<float>(w1);
      // Type 3 (stop): the mirror: zero at 0..5, the short rise at 6..11,
      // flat at 12..17, the long fall at 18..35.
      double w3 = i < 6 ? 0.0 : i < 12 ? shortWin(i - 6) : i < 18 ? 1.0 : longWin(i);
      c.win[3][i] = static_cast<float>(w3);
      // Type 2: the 12-point short window sin(pi/12 (i + 1/2)).
      c.win[2][i] = i < 12 ? static_cast<float>(shortWin(i)) : 0.0f;
    }
    for (int n = 0; n < 5; ++n) {
      for (int k = 0; k < 5; ++k) c.e9[k][n] = static_cast<float>(std::cos(kPi * (2 * k) * (2 * n + 1) / 18));
      for (int k = 0; k < 4; ++k) c.o9[k][n] = static_cast<float>(std::cos(kPi * (2 * k + 1) * (2 * n + 1) / 18));
    }
    // The largest angles are 17 pi / 36 here and 35 pi / 72 below, both under pi / 2, so no
    // divisor is zero.
    for (int n = 0; n < 9; ++n) c.halfSec36[n] = static_cast<float>(0.5 / std::cos(kPi * (2 * n + 1) / 36));
    for (int n = 0; n < 18; ++n) c.halfSec72[n] = static_cast<float>(0.5 / std::cos(kPi * (2 * n + 1) / 72));
    for (int n = 0; n < 6; ++n)
      for (int k = 0; k < 6; ++k) c.cos12[n][k] = static_cast<float>(std::cos(kPi * (2 * n + 1) * (2 * k + 1) / 24));
    return c;
  }();
  return constants;
}

void HybridTransformPlain(const float* xr, int count, float* out, float (*overlap)[32], const HybridLayout& layout) {
  const HybridConstants& c = GetHybridConstants();
  // A partly filled subband counts as active: count = 40 gives (40 + 17) / 18 = 3.
  const int active = HybridActiveSubbands(count);
  for (int sb = 0; sb < active; ++sb) {
    float z[36];
    HybridBlock<float>(c, xr + 18 * sb, layout.TypeOf(sb), z);
    HybridOverlapScalar(z, sb, overlap, out);
  }
  // Silent subbands still owe the previous granule's tail, and their overlap must be cleared.
  HybridSilentSubbands(active, overlap, out);
}

HybridFilterbank::HybridFilterbank(MpegFastPath variant) : m_variant(MpegRunnableFastPath(variant)) { Reset(); }

// With a zero overlap the next granule starts without an earlier tail.
void HybridFilterbank::Reset() { std::memset(m_overlap, 0, sizeof(m_overlap)); }

void HybridFilterbank::Transform(int ch, const float* xr, int count, float* out, const HybridLayout& layout) {
  float(*overlap)[32] = m_overlap[ch & 1];
  HybridLayout checked = layout;
  // The type selects a row of win[4], so an out-of-range value falls back to long.
  if (checked.blockType < 0 || checked.blockType > 3) checked.blockType = 0;
  switch (m_variant) {
    case MpegFastPath::Avx2:
      HybridTransformAvx2(xr, count, out, overlap, checked);
      break;
    case MpegFastPath::Sse:
      HybridTransformSse(xr, count, out, overlap, checked);
      break;
    case MpegFastPath::Plain:
      HybridTransformPlain(xr, count, out, overlap, checked);
      break;
  }
}
