// The sampled paths (each pixel at its own (u, v)) against the portable kernel: random flag-word
// pairs over random spans of random affine transforms (rotations, scales, shears, the axes), with
// and without the wrap, nearest and bilinear, 32-bit and 8-bit sources and destinations, the
// gradient mode, sources of odd sizes, spans running up to the source's edge or, wrapped, across
// it; and the transformed copy of a surface through the drawing, in every processor mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "surface/ProcessorMode.h"
#include "surface/generated/GeneratedSpans.h"
#include "surface/generated/PixelGenerators.h"
#include "surface/generated/tests/RoutineTestSupport.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/kernels/SpanKernels.h"
#include "surface/tests/SurfaceTestSupport.h"

using namespace blend;
using pixeltest::Pair;

namespace {

constexpr int kLongest = 67;
constexpr int kLengths[] = {1, 3, 4, 5, 8, 16, 17, 67};

// A source area of its own size inside a larger image: one row above and below it and columns on
// either side hold other values, so a routine that reads past the area shows in its pixels.
struct Source {
  int32_t width, height, pitch;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> bytes;
  uint32_t table[256];

  Source(std::mt19937& rng, int32_t w, int32_t h) : width(w), height(h), pitch(w + 2 + static_cast<int32_t>(rng() % 4)) {
    pixels.resize(static_cast<size_t>(pitch) * (h + 2));
    bytes.resize(pixels.size());
    for (uint32_t& p : pixels) p = rng();
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    for (uint32_t& t : table) t = rng();
  }
  const void* Area(bool eight) const {
    const size_t first = static_cast<size_t>(pitch) + 1;
    return eight ? static_cast<const void*>(&bytes[first]) : static_cast<const void*>(&pixels[first]);
  }
};

// A step of a random affine transform along a destination row, 16.16: a rotation by any angle of a
// scale from a quarter to four with a shear, now and then along an axis, backwards, or standing still.
void RandomStep(std::mt19937& rng, int64_t* du, int64_t* dv) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double angle = unit(rng) * 2 * M_PI, scale = std::exp2(unit(rng) * 4 - 2), shear = unit(rng) * 2 - 1;
  *du = static_cast<int64_t>((std::cos(angle) + shear * std::sin(angle)) / scale * 65536);
  *dv = static_cast<int64_t>(std::sin(angle) / scale * 65536);
  switch (rng() % 8) {
    case 0:
      *dv = 0;
      break;
    case 1:
      *du = 0;
      break;
    case 2:
      *du = *dv = 0;
      break;
    default:
      break;
  }
}

// A coordinate in [0, limit), at the area's first or last pixel now and then.
int64_t RandomInside(std::mt19937& rng, int64_t limit) {
  switch (rng() % 6) {
    case 0:
      return 0;
    case 1:
      return limit - 1;
    case 2:
      return limit - 0x10000 + (rng() & 0xFFFF);
    default:
      return static_cast<int64_t>(rng() % static_cast<uint64_t>(limit));
  }
}

// The sampling switches: bilinear three times in four, the wrap in half the rounds, the gradient
// mode in one in five; the source and destination forms 32 onto 32, bytes onto 32 through the
// palette, bytes onto bytes (the palette switch then means nothing); the mask in half.
uint32_t RandomSampling(std::mt19937& rng, const Pair& w) {
  uint32_t af = w.af & ~kSourceThroughTable;
  if (rng() % 4) af |= kSampleBilinear;
  if (rng() % 2) af |= kSampleWrap;
  if (rng() % 5 == 0) af |= kGradientMode;
  switch (rng() % 3) {
    case 1:
      af |= kSourceThroughTable;
      break;
    case 2:
      af |= kDestination8 | (rng() % 2 ? kSourceThroughTable : 0);
      break;
    default:
      break;
  }
  if (rng() % 2) af |= kMaskPlane | (w.maskStep == 1 ? kMaskByteStep : 0);
  return af;
}

// How many of the first `wanted` samples from (u, v) by (du, dv) stay in the area.
int32_t StepsInside(const span::SampledArgs& a, int32_t wanted) {
  const int64_t limitU = int64_t{a.sourceWidth} << 16, limitV = int64_t{a.sourceHeight} << 16;
  int32_t n = 0;
  for (int64_t u = a.u, v = a.v; n < wanted && u >= 0 && u < limitU && v >= 0 && v < limitV; ++n, u += a.du, v += a.dv) {
  }
  return n;
}

// The span's arguments: with the wrap its start inside and its steps within a period, so it may
// run across the edges any number of times; without it the span starts inside and is cut where it
// leaves (as the drawing cuts it). The gradient mode reads no source: u anywhere, any period.
span::SampledArgs RandomArgs(std::mt19937& rng, uint32_t af, const Source& s) {
  const bool eight = (af & (kDestination8 | kSourceThroughTable)) != 0;
  span::SampledArgs a{0, 0, 0, 0, int64_t{s.width} << 16, int64_t{s.height} << 16, s.table, s.Area(eight), s.pitch,
                      s.width, s.height};
  RandomStep(rng, &a.du, &a.dv);
  if (af & kGradientMode) {
    a.u = static_cast<int64_t>(rng() % (1u << 26)) - (1 << 25);
    a.du = static_cast<int64_t>(rng() % (1u << 21)) - (1 << 20);
    a.wrapU = 1 + rng() % (1u << 22);
    a.source = nullptr;
    return a;
  }
  a.du = std::clamp(a.du, -a.wrapU, a.wrapU);
  a.dv = std::clamp(a.dv, -a.wrapV, a.wrapV);
  a.u = RandomInside(rng, a.wrapU);
  a.v = RandomInside(rng, a.wrapV);
  return a;
}

struct Totals {
  uint64_t runs = 0, drawn = 0;
  int failures = 0;
};

// One span in every length and both alignments: the destination with 16 bytes on either side and
// the dissolve counter must come out the same; the routine must draw exactly the spans whose pairs
// are generated.
void CheckSpan(uint32_t round, const Pair& w, uint32_t af, const span::SampledArgs& args, const uint8_t* mask,
               std::mt19937& rng, Totals* totals) {
  const bool dest8 = (af & kDestination8) != 0, wrap = (af & (kSampleWrap | kGradientMode)) != 0;
  KernelState base{};
  SetupKernelConstants(w.pf, af, w.opacity, &base.constants);
  base.dissolve = round * 977u;
  const bool generated = BlitPixelsGenerated(w.pf, af);
  for (int length : kLengths) {
    const int32_t count = wrap ? length : StepsInside(args, length);
    for (int misalign : {0, 1}) {
      const size_t offset = 16 + (misalign ? (dest8 ? 3 : 4) : 0);
      uint8_t portable[kLongest * 4 + 40], mine[sizeof portable];
      for (uint8_t& b : portable) b = static_cast<uint8_t>(rng());
      std::memcpy(mine, portable, sizeof mine);
      KernelState s1 = base, s2 = base;
      const span::SpanHead h1{w.pf, af, portable + offset, w.opacity, mask, w.maskStep, &s1};
      const span::SpanHead h2{w.pf, af, mine + offset, w.opacity, mask, w.maskStep, &s2};
      span::SampledSpan(h1, args, count);
      const bool drawn = DrawSampledSpan(h2, args, count);
      if (!drawn) span::SampledSpan(h2, args, count);
      ++totals->runs;
      totals->drawn += drawn;
      EXPECT_EQ(generated, drawn) << "round " << round << std::hex << " pf 0x" << w.pf << " af 0x" << af;
      const bool same = std::memcmp(portable, mine, sizeof mine) == 0 && s1.dissolve == s2.dissolve;
      if (!same && totals->failures++ < 10) {
        size_t at = 0;
        while (at + 1 < sizeof mine && portable[at] == mine[at]) ++at;
        ADD_FAILURE() << "round " << round << std::hex << " pf 0x" << w.pf << " af 0x" << af << std::dec << " count "
                      << count << " misaligned " << misalign << " u " << args.u << " v " << args.v << " du "
                      << args.du << " dv " << args.dv << ": first difference at byte "
                      << static_cast<long>(at) - static_cast<long>(offset) << " portable " << int{portable[at]}
                      << " generated " << int{mine[at]} << " dissolve " << s1.dissolve << "/" << s2.dissolve;
      }
    }
  }
}

class SampledPaths : public ::testing::Test {
 protected:
  void SetUp() override { CreateDrawingRoutineCaches(); }
};

// Every round draws its own words, source and span from its own seed.
TEST_F(SampledPaths, AgreeWithThePortableKernelByteForByte) {
  Totals totals;
  uint8_t mask[kLongest * 4];
  for (uint32_t round = 0; round < 20000 && totals.failures < 10; ++round) {
    std::mt19937 rng(round + 2000000);
    const Pair w = pixeltest::RandomPair(rng);
    const uint32_t af = RandomSampling(rng, w);
    // Odd sizes and the smallest: one pixel wide or high, where every neighbour repeats the edge.
    const Source source(rng, 1 + static_cast<int32_t>(rng() % 37), 1 + static_cast<int32_t>(rng() % 23));
    for (uint8_t& m : mask) m = pixeltest::RandomByte(rng);
    const span::SampledArgs args = RandomArgs(rng, af, source);
    CheckSpan(round, w, af, args, (af & kMaskPlane) ? mask : nullptr, rng, &totals);
  }
  EXPECT_EQ(0, totals.failures);
  // Most pairs are generated; the rest (the dividing operations, the colourise family onto 32
  // bits) fall back.
  EXPECT_GT(totals.drawn * 4, totals.runs * 3) << totals.drawn << " of " << totals.runs;
}

// The spans a routine must not draw: one that leaves the area without the wrap (the portable
// kernel reads what the caller gave it), a wrapped one whose start or step lies outside a period
// or whose period passes the area, and a rotation of a surface onto itself.
TEST_F(SampledPaths, SpansOutsideTheAreaOrOntoItStayPortable) {
  std::mt19937 rng(3);
  Source s(rng, 9, 7);
  const uint32_t pf = 0xF | kSrcAlpha, af = kSampleBilinear | 0xC000000;
  constexpr int64_t kW = int64_t{9} << 16, kH = int64_t{7} << 16;
  struct Case {
    const char* name;
    uint32_t af;
    int64_t u, v, du, dv, wrapU, wrapV;
    bool drawn;
  };
  const Case cases[] = {
      {"inside, to the last column", af, 0, 0x8000, 0x8000, 0x1000, kW, kH, true},
      {"past the last column", af, 0, 0x8000, 0x10000, 0x1000, kW, kH, false},
      {"above the first row", af, 0x10000, 0x8000, 0x1000, -0x1000, kW, kH, false},
      {"starting left of the area", af, -1, 0x8000, 0x1000, 0x1000, kW, kH, false},
      {"wrapped across the edges", af | kSampleWrap, 0x80000, 0x60000, 0x30000, 0x28000, kW, kH, true},
      {"wrapped, a step of a whole period", af | kSampleWrap, 0x10000, 0x10000, kW, -kH, kW, kH, true},
      {"wrapped, a step past the period", af | kSampleWrap, 0x10000, 0x10000, kW + 1, 0, kW, kH, false},
      {"wrapped, starting outside the period", af | kSampleWrap, kW, 0, 0x1000, 0, kW, kH, false},
      {"wrapped, a period past the area", af | kSampleWrap, 0, 0, 0x1000, 0x1000, kW + 0x10000, kH, false},
      {"wrapped, no period", af | kSampleWrap, 0, 0, 0x1000, 0x1000, 0, kH, false},
  };
  for (const Case& c : cases) {
    span::SampledArgs a{c.u, c.v, c.du, c.dv, c.wrapU, c.wrapV, nullptr, s.Area(false), s.pitch, s.width, s.height};
    uint32_t dest[16] = {};
    KernelState state{};
    SetupKernelConstants(pf, c.af, 255, &state.constants);
    EXPECT_EQ(c.drawn, DrawSampledSpan({pf, c.af, dest, 255, nullptr, 0, &state}, a, 16)) << c.name;
  }
  // The span lies in the area's second row, which it samples.
  uint32_t* row = &s.pixels[static_cast<size_t>(s.pitch) * 2 + 1];
  span::SampledArgs onto{0x8000, 0x8000, 0x6000, 0x4000, kW, kH, nullptr, s.Area(false), s.pitch, s.width, s.height};
  KernelState state{};
  SetupKernelConstants(pf, af, 255, &state.constants);
  EXPECT_FALSE(DrawSampledSpan({pf, af, row, 255, nullptr, 0, &state}, onto, 8));
}

// ---- the transformed copy through the drawing ----

using surfacetest::S;

struct Transformed {
  const char* name;
  bool dest8, source8;
  uint32_t pf, af;
  double angle, scale;
};

class TransformedCopies : public pixeltest::FreshRoutineCaches {};

std::vector<uint32_t> TransformIn(uint32_t modeHigh, const Transformed& t) {
  EXPECT_TRUE(ProcessorMode::Instance().SetProcessorMode(0, modeHigh));
  S dest(48, 32, t.dest8, 0), source(29, 19, t.source8, 0);
  std::mt19937 rng(9);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) dest.Put(x, y, rng());
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 29; ++x) source.Put(x, y, rng());
  const TRect to{1, 2, 47, 31}, from{0, 0, 29, 19};
  const TPointF centre{24, 16}, sourceCentre{14.5, 9.5}, scale{t.scale, t.scale * 0.8};
  EXPECT_TRUE(dest->BlitTransformed(&to, &from, source.get(), &centre, &sourceCentre, t.angle, &scale, t.pf, t.af,
                                    200, nullptr, nullptr, nullptr))
      << t.name;
  return dest.Pixels();
}

// Rotated copies in each processor mode: the generated modes make a routine of the rotatepixels kind
// and draw the portable kernel's pixels.
TEST_F(TransformedCopies, DrawThePortablePixelsThroughRoutines) {
  if (PortableKernelsForced()) GTEST_SKIP() << "ZB2_PIXEL_MODE=0";
  constexpr uint32_t kAll = 0xF;
  const Transformed cases[] = {
      {"rotated bilinear copy by the source's alpha", false, false, kAll | kSrcAlpha, kSampleBilinear, 0.5, 1.7},
      {"rotated nearest multiply at an opacity", false, false, kAll | kOpMultiply, kOpacity, -2.1, 0.6},
      {"tiled bilinear rotation", false, false, kAll, kSampleBilinear | kSampleWrap, 1.2, 0.45},
      {"bytes rotated through the palette", false, true, kAll | kSrcAlpha, kSampleBilinear, 2.6, 1.3},
      {"bytes rotated onto bytes", true, true, kAll | kOpAdd, kSampleBilinear | kOpacity, 0.9, 2.2},
      {"the gradient mode through the palette", false, false, kAll, kGradientMode, 0.3, 1.0},
  };
  for (const Transformed& t : cases) {
    const size_t before = RoutineCache(RoutineKind::kRotatePixels)->Routines();
    const std::vector<uint32_t> portable = TransformIn(0, t);
    EXPECT_EQ(before, RoutineCache(RoutineKind::kRotatePixels)->Routines()) << t.name;
    EXPECT_EQ(portable, TransformIn(kModeSse, t)) << t.name;
    EXPECT_LT(before, RoutineCache(RoutineKind::kRotatePixels)->Routines()) << t.name;
    EXPECT_EQ(portable, TransformIn(kModePentium, t)) << t.name;
  }
}

}  // namespace
