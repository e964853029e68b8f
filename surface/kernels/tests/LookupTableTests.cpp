// The lookup tables, the integer square root, the coverage curve and the kernel constants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "surface/kernels/BlendKernels.h"
#include "surface/kernels/LookupTables.h"

// Samples the ends and turning points of the tables, where a shift by one entry or a wrong
// rounding shows first.
TEST(LookupTables, Values) {
  const LookupTables& t = Tables();
  struct Case {
    const char* table;
    int index;
    uint64_t value;
  };
  // Several tables hold two halves of 256. alphaPairs has a in the first and 256 - a in the
  // second, repeated in four 16-bit lanes: entry 128 is 129, entry 256 + 255 is 0. saturateSub is
  // indexed by the difference plus 256, so entries below 256 are 0. Entry 0 of the reciprocals has
  // no quotient and holds 0xFFFF.
  const Case cases[] = {
      {"sqrtSeed", 0, 1},
      {"sqrtSeed", 3, 2},
      {"sqrtSeed", 255, 16},
      {"squareCurve", 255, 254},
      {"squareCurve", 256, 0},
      {"squareCurve", 257, 16},
      {"squareCurve", 511, 255},
      {"lumaRed", 255, 76},
      {"lumaGreen", 255, 150},
      {"lumaBlue", 255, 29},
      {"lumaRed", 1, 0},
      {"lumaRed", 2, 1},
      {"lumaBlue", 4, 0},
      {"lumaBlue", 5, 1},
      {"saturateSub", 255, 0},
      {"saturateSub", 256, 0},
      {"saturateSub", 511, 255},
      {"saturateAdd", 300, 255},
      {"saturateAdd", 254, 254},
      {"reciprocal16", 1, 0xFF00},
      {"reciprocal16", 255, 256},
      {"reciprocal16", 0, 0xFFFF},
      {"reciprocal32", 1, 0xFFFF},
      {"reciprocal32", 511, 128},
      {"reciprocal32", 0, 0xFFFF},
      {"alphaPairs", 128, 129 * 0x0001000100010001ull},
      {"alphaPairs", 255, 256 * 0x0001000100010001ull},
      {"alphaPairs", 256 + 255, 0},
      {"alphaPairs", 256, 256 * 0x0001000100010001ull},
      {"coverageCurve", 128, 154},
      {"coverageCurve", 256, 256},
      {"coverageCurve", 0, 0},
  };
  for (const Case& c : cases) {
    std::string name = c.table;
    // A name that matches none of these is read from coverageCurve, so a new table needs its own
    // branch here as well as its rows.
    uint64_t got = name == "sqrtSeed"       ? t.sqrtSeed[c.index]
                   : name == "squareCurve"  ? t.squareCurve[c.index]
                   : name == "lumaRed"      ? t.lumaRed[c.index]
                   : name == "lumaGreen"    ? t.lumaGreen[c.index]
                   : name == "lumaBlue"     ? t.lumaBlue[c.index]
                   : name == "saturateSub"  ? t.saturateSub[c.index]
                   : name == "saturateAdd"  ? t.saturateAdd[c.index]
                   : name == "reciprocal16" ? t.reciprocal16[c.index]
                   : name == "reciprocal32" ? t.reciprocal32[c.index]
                   : name == "alphaPairs"   ? t.alphaPairs[c.index]
                                            : t.coverageCurve[c.index];
    EXPECT_EQ(c.value, got) << c.table << "[" << c.index << "]";
  }
  // Every grey value is at most 255.
  EXPECT_EQ(255, t.lumaRed[255] + t.lumaGreen[255] + t.lumaBlue[255]);
}

// Tries all 256 arguments of the form k * 256, up to 65280. The expected value is the root rounded
// down.
TEST(LookupTables, IntSqrtIsExactWhereTheTablesNeedIt) {
  for (uint32_t k = 0; k < 256; ++k)
    EXPECT_EQ(static_cast<uint32_t>(std::floor(std::sqrt(256.0 * k))), IntSqrt(k << 8)) << k;
  EXPECT_EQ(0u, IntSqrt(0));
}

TEST(LookupTables, KernelConstantsFollowTheChannelField) {
  struct Case {
    uint32_t field, mask;
  };
  // 0xA sets bits 1 and 3, red and blue, so the mask is 0x00FF00FF: the field's bits run opposite
  // to the bytes.
  for (const Case& c :
       {Case{0xE, 0x00FFFFFF}, Case{0xF, 0xFFFFFFFF}, Case{1, 0xFF000000}, Case{0, 0}, Case{0xA, 0x00FF00FF}}) {
    KernelConstants k;
    SetupKernelConstants(c.field, 0, 200, &k);
    EXPECT_EQ(c.mask, static_cast<uint32_t>(k.channelMask)) << c.field;
    EXPECT_EQ(~c.mask, static_cast<uint32_t>(k.inverseMask)) << c.field;
    // The 32-bit mask is repeated in the upper half, so one 64-bit value covers two pixels.
    EXPECT_EQ((static_cast<uint64_t>(c.mask) << 32) | c.mask, k.channelMask);
    EXPECT_EQ(200u * 0x0001000100010001ull, k.opacityLanes);
    EXPECT_EQ(0xC8C8C8C8u, k.opacityBytes);
    // Compares addresses: the constants point at the shared table and hold no copy of it.
    EXPECT_EQ(Tables().alphaPairs, k.alphaPairs);
  }
  // x86-64 always has both.
  EXPECT_TRUE(DetectedFeatures().mmx);
  EXPECT_TRUE(DetectedFeatures().sse);
  EXPECT_EQ(kModeSse, DefaultProcessorModeHigh());
}

TEST(PointCoverage, WeightsSpreadOverFourPixels) {
  uint32_t w[4];
  blend::PointCoverage(3.0, 7.0, w);  // on a pixel: all of it top-left
  EXPECT_EQ(256u - 2, w[0]);          // curve[256] - (256 >> 7)
  EXPECT_EQ(0u, w[1] + w[2] + w[3]);
  // Half a pixel each way gives 256 * 0.5 * 0.5 = 64 for each of the four.
  blend::PointCoverage(3.5, 7.5, w);  // the middle: a quarter each, i = 64
  const uint16_t c64 = Tables().coverageCurve[64];
  for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<uint32_t>(c64 - (c64 >> 7)), w[k]);
  // Below zero the fraction still counts upward from the pixel to the left, so that pixel gets 256
  // - 192 = 64 and its right neighbour 192.
  blend::PointCoverage(-0.25, 0.0, w);  // frac(1.75) = 0.75: fx = 192
  EXPECT_EQ(static_cast<uint32_t>(Tables().coverageCurve[64] - (Tables().coverageCurve[64] >> 7)), w[0]);
  EXPECT_EQ(static_cast<uint32_t>(Tables().coverageCurve[192] - (Tables().coverageCurve[192] >> 7)), w[1]);
}
