// Colour ramps and gradient tables.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "surface/ramps/ColorRamps.h"

namespace {

TArray<GradientStop>* Stops(std::initializer_list<GradientStop> list) {
  auto* a = new TArray<GradientStop>;
  for (const GradientStop& g : list) a->Append(g);
  return a;
}

}  // namespace

TEST(ColorRamps, RampValues) {
  ColorRamps& r = ColorRamps::Instance();
  struct Case {
    uint32_t colour;
    int32_t kind;
    int index;
    uint32_t value;
  };
  const Case cases[] = {
      {0xFFFFFFFF, kRampToColour, 0, 0x00000000},          {0xFFFFFFFF, kRampToColour, 128, 0x80808080},
      {0xFFFFFFFF, kRampToColour, 255, 0xFFFFFFFF},        {0xFF336699, kRampAlpha, 0, 0x00336699},
      {0xFF336699, kRampAlpha, 255, 0xFF336699},           {0x80FFFFFF, kRampColourKeepAlpha, 0, 0x80000000},
      {0x80FFFFFF, kRampColourKeepAlpha, 128, 0x80808080}, {0x80FFFFFF, kRampColourKeepAlpha, 255, 0x80FFFFFF},
      {0xFF804020, kRampToColour, 255, 0xFF804020},        {0xFFFFFFFF, 7, 128, 0x80808080},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.value, r.GetRamp(c.colour, c.kind)[c.index]) << std::hex << c.colour << " kind " << c.kind;
}

TEST(ColorRamps, CacheKeepsTenAndRetiresSafely) {
  ColorRamps& r = ColorRamps::Instance();
  const uint32_t* first = r.GetRamp(0x01020304, kRampToColour);
  EXPECT_EQ(first, r.GetRamp(0x01020304, kRampToColour));
  for (uint32_t i = 0; i < ColorRamps::kCachedRamps - 1; ++i) r.GetRamp(0x10000000 + i, kRampToColour);
  EXPECT_EQ(first, r.GetRamp(0x01020304, kRampToColour));  // still among the ten, now the newest
  {
    // While a drawing holds a use, the evicted ramp stays readable.
    ColorRamps::RampUse use(r);
    for (uint32_t i = 0; i < ColorRamps::kCachedRamps; ++i) r.GetRamp(0x20000000 + i, kRampToColour);
    EXPECT_EQ(0x01u, first[255] >> 24);                     // read after eviction: retired, not freed
    EXPECT_EQ(ColorRamps::kCachedRamps, r.RetiredCount());  // the ten older ones, the first among them
  }
  EXPECT_EQ(0u, r.RetiredCount());
  EXPECT_NE(nullptr, r.GetRamp(0x01020304, kRampToColour));  // made again
}

TEST(ColorRamps, RampsFromManyThreads) {
  ColorRamps& r = ColorRamps::Instance();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&r, t] {
      for (uint32_t i = 0; i < 500; ++i) {
        ColorRamps::RampUse use(r);
        uint32_t colour = 0xFF000000u | (static_cast<uint32_t>(t) << 16) | (i % 37);
        const uint32_t* ramp = r.GetRamp(colour, kRampToColour);
        EXPECT_EQ(colour, ramp[255]);
      }
    });
  for (std::thread& t : threads) t.join();
}

TEST(ColorRamps, GradientTables) {
  ColorRamps& r = ColorRamps::Instance();
  std::vector<uint32_t> table(256, 0xDEADBEEF);
  std::unique_ptr<TArray<GradientStop>> blackToWhite(Stops({{0.0, 0xFF000000}, {1.0, 0xFFFFFFFF}}));
  EXPECT_TRUE(r.GradientTable(table.data(), 256, blackToWhite.get(), kGradientLinear));
  EXPECT_EQ(0xFF000000u, table[0]);
  EXPECT_EQ(0xFFFFFFFFu, table[255]);
  // Entry 128: t = 128/255, l = floor(t * 65536) = 32896; 255 l + 0x8000 >> 16 = 128.
  EXPECT_EQ(0xFF808080u, table[128]);
  // Reversed stops are sorted; stops that do not start at 0 are refused without writing.
  std::unique_ptr<TArray<GradientStop>> reversed(Stops({{1.0, 0xFFFFFFFF}, {0.0, 0xFF000000}}));
  std::vector<uint32_t> again(256, 0);
  EXPECT_TRUE(r.GradientTable(again.data(), 256, reversed.get(), kGradientLinear));
  EXPECT_EQ(table, again);
  std::unique_ptr<TArray<GradientStop>> late(Stops({{0.1, 0xFF000000}, {1.0, 0xFFFFFFFF}}));
  std::vector<uint32_t> untouched(4, 7);
  EXPECT_FALSE(r.GradientTable(untouched.data(), 4, late.get(), kGradientLinear));
  EXPECT_EQ(std::vector<uint32_t>(4, 7), untouched);
  EXPECT_FALSE(r.GradientTable(untouched.data(), 4, blackToWhite.get(), 5));
  // Mode 1 with two stops is the linear table, and answers true.
  std::vector<uint32_t> curve2(256, 0);
  EXPECT_TRUE(r.GradientTable(curve2.data(), 256, blackToWhite.get(), kGradientCurve));
  EXPECT_EQ(table, curve2);
  // Near 255 the two rounded terms would add up to 256: the channel clamps.
  std::unique_ptr<TArray<GradientStop>> bright(Stops({{0.0, 0xFFFFFFFF}, {1.0, 0xFFFFFFFF}}));
  std::vector<uint32_t> flat(255, 0);
  EXPECT_TRUE(r.GradientTable(flat.data(), 255, bright.get(), kGradientLinear));
  for (uint32_t v : flat) EXPECT_EQ(0xFFFFFFFFu, v);
  // A count of 1 is the end stop.
  uint32_t one = 0;
  EXPECT_TRUE(r.GradientTable(&one, 1, blackToWhite.get(), kGradientLinear));
  EXPECT_EQ(0xFFFFFFFFu, one);
}

TEST(ColorRamps, GradientCurveAndBytes) {
  ColorRamps& r = ColorRamps::Instance();
  // Three stops on a straight line: the curve follows the line (tangents equal the chord).
  std::unique_ptr<TArray<GradientStop>> line(Stops({{0.0, 0}, {0.5, 128}, {1.0, 256}}));
  std::vector<uint8_t> bytes(256, 0);
  EXPECT_TRUE(r.GradientTable8(bytes.data(), 256, line.get(), kGradientCurve));
  for (int i = 0; i < 256; i += 17) EXPECT_NEAR(i, bytes[static_cast<size_t>(i)], 1) << i;
  // Mode 0 of the byte table: (v_j m + v_j+1 l) >> 16, one truncation.
  std::unique_ptr<TArray<GradientStop>> ramp(Stops({{0.0, 0}, {1.0, 200}}));
  std::vector<uint8_t> linear(3, 0);
  EXPECT_TRUE(r.GradientTable8(linear.data(), 3, ramp.get(), kGradientLinear));
  EXPECT_EQ((std::vector<uint8_t>{0, 100, 200}), linear);
  // The 32-bit curve through three grey stops stays within the channel range and keeps the ends.
  std::unique_ptr<TArray<GradientStop>> greys(Stops({{0.0, 0xFF000000}, {0.3, 0xFFF0F0F0}, {1.0, 0xFF101010}}));
  std::vector<uint32_t> table(256, 0);
  EXPECT_TRUE(r.GradientTable(table.data(), 256, greys.get(), kGradientCurve));
  EXPECT_EQ(0xFF000000u, table[0]);
  for (uint32_t v : table) EXPECT_EQ(0xFFu, v >> 24);
}
