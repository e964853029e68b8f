// The span kernels of sampled, gradient and measured spans and the tables they use, on hand-derived
// values: the angle of each quadrant, the ring band's fall, the 8.8 gradient steps, sampling that
// copies exactly at whole positions, straight line runs and the anti-aliased line's coverage.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "surface/kernels/SpanKernels.h"

using namespace blend;
using namespace span;

namespace {

constexpr uint32_t kAll = 0xF;

struct State {
  explicit State(uint32_t pf = kAll, uint32_t af = 0) { SetupKernelConstants(pf, af, 255, &state.constants); }
  KernelState state{};
};

SpanHead Head(void* dest, uint32_t pf, uint32_t af, State& s, uint32_t opacity = 256) {
  return SpanHead{pf, af, dest, opacity, nullptr, 0, &s.state};
}

}  // namespace

TEST(SpanTables, RingFalloffAndArctangent) {
  const uint8_t* f = RingFalloff();
  struct Case {
    int at;
    uint8_t value;
  };
  const Case cases[] = {{0, 255}, {100, 224}, {200, 132},  {254, 57},   {255, 0},
                        {767, 0}, {-1, 255},  {-769, 255}, {-1024, 255}};
  for (const Case& c : cases) EXPECT_EQ(c.value, f[c.at]) << c.at;
  EXPECT_EQ(0, Tables().arctangent[0]);
  EXPECT_EQ(64, Tables().arctangent[256]);  // 45 degrees: half of a right angle's 128
  EXPECT_EQ(255, Tables().clamp255[300]);
}

TEST(SpanKernels, AngleOfEveryQuadrant) {
  // A table whose entries are all 0 leaves the axes alone; the real one adds the octant's share.
  std::vector<uint8_t> zero(257, 0);
  auto r = [](int64_t v) { return v ? 0x1000000 / v : 0; };
  struct Case {
    const uint8_t* table;
    int64_t x, y;
    uint32_t angle;
  };
  const uint8_t* atan = Tables().arctangent;
  const Case cases[] = {
      {zero.data(), 1, 0, 0},
      {zero.data(), 0, 1, 0x4000},
      {zero.data(), -1, 0, 0x8000},
      {zero.data(), 0, -1, 0xC000},
      {atan, 16, 16, 0x2000},
      {atan, -16, 16, 0x8000 - 0x2000},
      {atan, -16, -16, 0x8000 + 0x2000},
      {atan, 16, -16, 0xFFFF - 0x2000},
      {atan, 100, 0, 0},
      {atan, 0, 0, 0x4000},
  };
  for (const Case& c : cases) EXPECT_EQ(c.angle, AngleOf(c.table, c.x, c.y, r(c.x), r(c.y))) << c.x << "," << c.y;
}

TEST(SpanKernels, GradientStepsIn8Point8) {
  // 0 to 255 over 256 pixels: increment (255 * 256 + 127) / 256 = 255; pixel i is
  // (128 + 255 i) >> 8: the first 0, the last 254.
  std::vector<uint8_t> row(256, 9);
  State s;
  GradientSpan(Head(row.data(), kAll, kDestination8, s), 0, 255, 256, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ((128 + 255 * i) >> 8, row[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(254, row[255]);
  // Downwards: (-255 * 256 - 127) / 256 = -255 (towards zero), from 255 * 256 + 128.
  GradientSpan(Head(row.data(), kAll, kDestination8, s), 255, 0, 256, nullptr);
  EXPECT_EQ(255, row[0]);
  EXPECT_EQ((255 * 256 + 128 - 255 * 255) >> 8, row[255]);
  // The channels of a colour run on their own.
  std::vector<uint32_t> colours(3, 0);
  GradientSpan(Head(colours.data(), kAll, 0, s), 0xFF000000, 0xFF0000FF, 3, nullptr);
  EXPECT_EQ(0xFF000000u, colours[0]);
  EXPECT_EQ(0xFF000000u | ((128 + 2 * 21802) >> 8), colours[2]);  // blue's increment (255 * 256 + 127) / 3
}

TEST(SpanKernels, SamplingAtWholePositionsCopies) {
  const uint32_t source[2 * 4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00,
                                  0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
  for (uint32_t sampling : {0u, kSampleBilinear}) {
    std::vector<uint32_t> row(4, 0);
    State s;
    SampledArgs a{0, 0x10000, 0x10000, 0, 4 << 16, 2 << 16, nullptr, source, 4, 4, 2};
    SampledSpan(Head(row.data(), kAll, sampling, s), a, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(source[4 + i], row[static_cast<size_t>(i)]) << sampling << " " << i;
  }
  // Half way between 0 and 200 of an 8-bit row: both weights 128, 100.
  const uint8_t bytes[2] = {0, 200};
  uint8_t out = 0;
  State s;
  SampledArgs a{0x8000, 0, 0, 0, 2 << 16, 1 << 16, nullptr, bytes, 2, 2, 1};
  SampledSpan(Head(&out, kAll, kSampleBilinear | kDestination8, s), a, 1);
  EXPECT_EQ(100, out);
  // The gradient mode takes the coordinate itself through the table.
  std::vector<uint32_t> table(256);
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = 0xFF000000u | static_cast<uint32_t>(i);
  uint32_t px[2] = {0, 0};
  SampledArgs g{0x4000, 0, 0x4000, 0x12345, 1 << 16, 1 << 16, table.data(), nullptr, 0, 2, 2};
  SampledSpan(Head(px, kAll, kGradientMode | kSourceThroughTable, s), g, 2);
  EXPECT_EQ(0xFF000040u, px[0]);
  EXPECT_EQ(0xFF000080u, px[1]);
}

// A line onto 8 bits blends each byte with BlendPixel8 of the colour's low byte and steps through
// bytes as a 32-bit line steps through pixels; the processor mode merged into the words changes
// nothing (it once sent every pair but the bare (0, kDestination8) down the 32-bit path, which wrote
// four bytes a pixel).
TEST(SpanKernels, LinesOntoEightBits) {
  struct Case {
    const char* name;
    uint32_t pf, af;
    LineArgs args;
    int32_t count;
    uint32_t colour;
    std::vector<int> drawn;  // the bytes of the 4 x 4 image the line takes
    uint8_t value;           // what they become (the others keep 0x40)
  };
  const uint32_t k8 = kDestination8 | kModeSse;
  const LineArgs half{0, 0x8000, 4};
  const Case cases[] = {
      {"the bare pair, flat", 0, kDestination8, half, 4, 0x12345678, {0, 1, 6, 7}, 0x78},
      {"the bare pair with the mode", 0, k8, half, 4, 0x12345678, {0, 1, 6, 7}, 0x78},
      // (0xC0 x 129 + 0x40 x 127) >> 8 = 0x80.
      {"steep at opacity 128", kAll, k8 | kOpacity | kLineSteep, half, 4, 0xC0, {0, 4, 9, 13}, 0x80},
      {"a vertical run added", kAll | kOpAdd, k8 | kLineWholePixels, LineArgs{0, 4, 4}, 3, 0x10, {0, 4, 8}, 0x50},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image(16, 0x40);
    State s(c.pf, c.af);
    LineSpan(Head(image.data(), c.pf, c.af, s, 128), &c.colour, c.args, c.count);
    std::vector<uint8_t> expected(16, 0x40);
    for (int at : c.drawn) expected[static_cast<size_t>(at)] = c.value;
    EXPECT_EQ(expected, image) << c.name;
  }
}

TEST(SpanKernels, LineRunsAndCoverage) {
  // Bit 28 with a step of one row: a vertical run.
  std::vector<uint32_t> image(5 * 4, 0);
  State s;
  const uint32_t colour = 0xFFFFFFFF;
  LineSpan(Head(&image[1], kAll, kLineWholePixels, s), &colour, LineArgs{0, 5, 5}, 4);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(colour, image[static_cast<size_t>(y * 5 + 1)]);
    EXPECT_EQ(0u, image[static_cast<size_t>(y * 5 + 2)]);
  }
  // A shallow line steps one pixel along and k rows down: slope 0.5 from fraction 0.
  std::vector<uint32_t> shallow(4 * 3, 0);
  LineSpan(Head(shallow.data(), kAll, 0, s), &colour, LineArgs{0, 0x8000, 4}, 4);
  EXPECT_EQ(colour, shallow[0]);
  EXPECT_EQ(colour, shallow[1]);
  EXPECT_EQ(colour, shallow[4 + 2]);
  EXPECT_EQ(colour, shallow[4 + 3]);

  const uint16_t* curve = Tables().coverageCurve;
  struct Case {
    int64_t i, numerator, start, end1, end2;
    bool caps;
    uint32_t coverage;
  };
  // A line one pixel wide (half width 1024) along a row centred on minor index 3.
  const Case cases[] = {
      {3, 3 * 2048, 0, 0, 0, false, 256},                                 // on the centre line: full
      {4, 3 * 2048, 0, 0, 0, false, 0},                                   // a pixel away: none
      {4, 3 * 2048 + 1024, 0, 0, 0, false, curve[128]},                   // half a pixel away: half
      {3, 3 * 2048, 10 << 16, 10 << 16, 20 << 16, true, 256},             // on an end: still full
      {3, 3 * 2048, 10 << 16, (10 << 16) + 0x8000, 20 << 16, true, 128},  // half a pixel beyond it
      {3, 3 * 2048, 10 << 16, 12 << 16, 20 << 16, true, 0},               // two pixels beyond
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.coverage, AaLineCoverage(curve, c.i, c.numerator, 2048, c.start, c.end1, c.end2, 1024, c.caps))
        << c.i << " " << c.numerator << " " << c.end1;
}

TEST(SpanKernels, RadialStepNearTheCentre) {
  // A row through the centre's column with no estimate yet: the Newton step's divisor stays at
  // least 1 (no division by zero), and the centre pixel comes out near 0.
  std::vector<uint32_t> table(256);
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
  std::vector<uint32_t> row(5, 0xDEAD);
  State s;
  RadialArgs a{-2, true, 4, 0, 0, 10, 0xFFFF / 10, table.data()};
  RadialSpan(Head(row.data(), kAll, 0, s), a, 5);
  EXPECT_LT(row[2], 16u);
  EXPECT_GT(row[0], row[1]);
  RadialArgs centreRow{-2, false, 4, 0, 4, 10, 0xFFFF / 10, table.data()};
  RadialSpan(Head(row.data(), kAll, 0, s), centreRow, 5);
  EXPECT_EQ(0u, row[2]);
  EXPECT_EQ(((0xFFFF / 10) * 4) >> 9, static_cast<int64_t>(row[0]));  // twice the distance 2
}

// BlendSpan's own loops for the common spans (plain copies and fills, copies by source alpha) give
// what the pixel kernel gives, pixel by pixel, for random flag pairs around them.
TEST(SpanKernels, BlendSpanLoopsAgreeWithThePixelKernel) {
  std::mt19937 rng(20261217);
  std::vector<uint32_t> table(256);
  for (uint32_t& t : table) t = rng();
  for (int round = 0; round < 4000; ++round) {
    const uint32_t pf = (rng() % 16) | static_cast<uint32_t>(rng() % 4 == 0 ? kOpAdd : kOpCopy) |
                        (rng() % 2 ? kSrcAlpha : 0) | (rng() % 8 == 0 ? kSrcInvert : 0) |
                        (rng() % 8 == 0 ? kDstAlpha : 0);
    const uint32_t af = (rng() % 2 ? 0u : static_cast<uint32_t>(kBlendPs)) | (rng() % 8 == 0 ? kAlphaInvert : 0) |
                        (rng() % 8 == 0 ? kOpacity : 0) | (rng() % 3 == 0 ? kConstantSource : 0) |
                        (rng() % 3 == 0 ? kSourceThroughTable : 0);
    std::vector<uint32_t> source(9), dest(9), want(9);
    std::vector<uint8_t> bytes(9);
    for (int i = 0; i < 9; ++i) source[i] = rng(), dest[i] = rng(), bytes[i] = static_cast<uint8_t>(rng());
    KernelState state{};
    SetupKernelConstants(pf, af, 200, &state.constants);
    const uint32_t mask = ChannelMaskOf(pf);
    uint32_t counter = 0;
    for (int i = 0; i < 9; ++i) {
      const uint32_t s = (af & kConstantSource) ? source[0] : (af & kSourceThroughTable) ? table[bytes[i]] : source[i];
      want[i] = BlendPixel32(pf, af, s, dest[i], mask, 200, nullptr, &counter);
    }
    BlendSpan(pf, af, dest.data(), source.data(), 200, nullptr, 0, &state, table.data(), bytes.data(), 9);
    ASSERT_EQ(want, dest) << "round " << round << " pf " << std::hex << pf << " af " << af;
  }
}
