/*
 * Turns decoded subband samples into interleaved PCM and holds the portable twin of the vector
 * levels. Synthesize picks a level from the stored variant and hands it the shared constants,
 * views of both channels' rings and the output buffer. For each slot the plain level steps a
 * channel's ring position, writes a new vector there by the DCT and sums the window over the ring,
 * then converts and interleaves the result. The rings and positions carry over from call to call,
 * so slots must arrive in stream order, with Reset before unrelated audio.
 */
#include "audio/sources/mp3/SynthesisFilterbank.h"

#include <cmath>
#include <cstring>

#include "audio/sources/mp3/SynthesisFilterbankKernel.h"

namespace {

// The synthesis window's prototype lowpass p[i] times 65536 for i = 0..256;
// the prototype is symmetric, p[512 - i] = p[i], and the window applies it
// with alternating signs by blocks of 64: D[i] = p[i] (-1)^floor(i / 64) / 65536
// (so D[1] = -0.000015259, D[64] = 0.003250122, D[256] = 1.144989014).
const int32_t kPrototype[257] = {
    0,     -1,    -1,    -1,    -1,    -1,    -1,    -2,    -2,    -2,    -2,    -3,    -3,    -4,    -4,    -5,
    -5,    -6,    -7,    -7,    -8,    -9,    -10,   -11,   -13,   -14,   -16,   -17,   -19,   -21,   -24,   -26,
    -29,   -31,   -35,   -38,   -41,   -45,   -49,   -53,   -58,   -63,   -68,   -73,   -79,   -85,   -91,   -97,
    -104,  -111,  -117,  -125,  -132,  -139,  -147,  -154,  -161,  -169,  -176,  -183,  -190,  -196,  -202,  -208,
    -213,  -218,  -222,  -225,  -227,  -228,  -228,  -227,  -224,  -221,  -215,  -208,  -200,  -189,  -177,  -163,
    -146,  -127,  -106,  -83,   -57,   -29,   2,     36,    72,    111,   153,   197,   244,   294,   347,   401,
    459,   519,   581,   645,   711,   779,   848,   919,   991,   1064,  1137,  1210,  1283,  1356,  1428,  1498,
    1567,  1634,  1698,  1759,  1817,  1870,  1919,  1962,  2001,  2032,  2057,  2075,  2085,  2087,  2080,  2063,
    2037,  2000,  1952,  1893,  1822,  1739,  1644,  1535,  1414,  1280,  1131,  970,   794,   605,   402,   185,
    -45,   -288,  -545,  -814,  -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    -6574, -5959, -5288, -4561, -3776, -2935, -2037, -1082, -70,   998,   2122,  3300,  4533,  5818,  7154,  8540,
    9975,  11455, 12980, 14548, 16155, 17799, 19478, 21189, 22929, 24694, 26482, 28289, 30112, 31947, 33791, 35640,
    37489, 39336, 41176, 43006, 44821, 46617, 48390, 50137, 51853, 53534, 55178, 56778, 58333, 59838, 61289, 62684,
    64019, 65290, 66494, 67629, 68692, 69679, 70590, 71420, 72169, 72835, 73415, 73908, 74313, 74630, 74856, 74992,
    75038,
};

}  // namespace

// The tables are built on the first call and shared by all filterbanks; the language makes the
// initialisation of a local static thread-safe.
const SynthesisConstants& GetSynthesisConstants() {
  static const SynthesisConstants constants = [] {
    SynthesisConstants c;
    const double kPi = 3.14159265358979323846;
    // Row 0 and the entries past n / 2 in each row are not computed below, so they stay zero.
    std::memset(c.lee, 0, sizeof(c.lee));
    for (int s = 1; s < 6; ++s) {
      int n = 1 << s;
      // The angle stays below pi / 2, so the cosine is never zero. For s = 1, n = 2 and the one
      // entry is 0.5 / cos(pi / 4) = 0.7071.
      for (int i = 0; i < n / 2; ++i) c.lee[s][i] = static_cast<float>(0.5 / std::cos((2 * i + 1) * kPi / (2 * n)));
    }
    for (int i = 0; i < 512; ++i) {
      // Mirrors the upper half: i = 320 reads entry 192, -6574; block 5 is odd, so the sign flips
      // and the window value is 6574 / 65536 = 0.1003.
      int p = i <= 256 ? kPrototype[i] : kPrototype[512 - i];
      if ((i >> 6) & 1) p = -p;
      c.window[i] = static_cast<float>(p / 65536.0);
    }
    return c;
  }();
  return constants;
}

namespace {

// 16-bit output: full scale 1.0 is 2^15, so x times 32768, rounded to the
// nearest integer (ties to even), saturated to the 16-bit range. Float
// output: x clamped to -1 .. 1. Samples of two channels interleave.
void EmitPlain(const float* x0, const float* x1, int count, void* out, bool floatOutput) {
  const int channels = x1 ? 2 : 1;
  const float* x[2] = {x0, x1};
  for (int ch = 0; ch < channels; ++ch) {
    if (floatOutput) {
      float* f = static_cast<float*>(out) + ch;
      for (int j = 0; j < count; ++j) {
        float v = x[ch][j];
        f[j * channels] = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
      }
      continue;
    }
    int16_t* s = static_cast<int16_t*>(out) + ch;
    for (int j = 0; j < count; ++j) {
      float v = x[ch][j] * 32768.0f;
      // Clamping before the conversion keeps the cast to 16 bits in range: 1.0 scales to 32768 and
      // becomes 32767, while -1.0 gives exactly -32768. lrintf follows the current rounding mode.
      v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
      s[j * channels] = static_cast<int16_t>(std::lrintf(v));
    }
  }
}

void WindowPlain(const float* ring, int position, const float* window, float* x) {
  for (int j = 0; j < 32; ++j) {
    float acc = 0.0f;
    // The taps are added from 0 to 15; another order could round differently and break equality
    // with the vector levels.
    for (int tap = 0; tap < 16; ++tap) acc += window[32 * tap + j] * ring[SynthesisTapOffset(position, tap) + j];
    x[j] = acc;
  }
}

}  // namespace

void SynthesizePlain(const SynthesisConstants& c, const SynthesisRing ring[2], const float* const in[2], int channels,
                     int slots, void* out, bool floatOutput) {
  const size_t slotBytes = size_t(32 * channels) * (floatOutput ? sizeof(float) : sizeof(int16_t));
  for (int t = 0; t < slots; ++t) {
    float x[2][32];
    for (int ch = 0; ch < channels; ++ch) {
      // The new position is stored through the ring's pointer, so the next slot, or the next call,
      // goes on from it.
      const int pos = SynthesisNextPosition(*ring[ch].position);
      *ring[ch].position = pos;
      float X[32];
      SynthesisDct<float, 32, 5>::Run(c, in[ch] + 32 * t, X);
      // V must be in the ring before the windowing, which reads the current slot's vector as well
      // as older ones.
      SynthesisWriteV(X, ring[ch].history + pos);
      WindowPlain(ring[ch].history, pos, c.window, x[ch]);
    }
    EmitPlain(x[0], channels == 2 ? x[1] : nullptr, 32, static_cast<char*>(out) + size_t(t) * slotBytes, floatOutput);
  }
}

namespace {

SynthesizeLevel LevelOf(MpegFastPath variant) {
  switch (variant) {
    case MpegFastPath::Avx2:
      return SynthesizeAvx2;
    case MpegFastPath::Sse:
      return SynthesizeSse;
    case MpegFastPath::Plain:
      break;
  }
  return SynthesizePlain;
}

}  // namespace

SynthesisFilterbank::SynthesisFilterbank(MpegFastPath variant) : m_variant(MpegRunnableFastPath(variant)) { Reset(); }

// The position moves back by 64 before each write, so the first slot lands at offset 0. The zeroed
// history makes the taps on slots not yet written add nothing.
void SynthesisFilterbank::Reset() {
  std::memset(m_history, 0, sizeof(m_history));
  m_position[0] = m_position[1] = 64;
}

void SynthesisFilterbank::Synthesize(const float* left, const float* right, int slots, void* out, bool floatOutput) {
  // Slots beyond the limit are dropped without a report to the caller.
  if (slots > kMaxSlots) slots = kMaxSlots;
  const SynthesisRing ring[2] = {{m_history[0], &m_position[0]}, {m_history[1], &m_position[1]}};
  const float* const in[2] = {left, right};
  LevelOf(m_variant)(GetSynthesisConstants(), ring, in, right ? 2 : 1, slots, out, floatOutput);
}
