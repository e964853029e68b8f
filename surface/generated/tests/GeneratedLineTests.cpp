// The single-pixel, line and gradient routines against their portable twins: random flag-word
// pairs, random pixels, lines (every octant, whole-pixel, steep and flat steps, starts cut anywhere
// in a pixel) and gradient spans (both precisions, onto 8 and 32 bits, through a table, with and
// without a mask), byte for byte and dissolve counter for counter; and the drawings that use them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "surface/ISurfaceEffects.h"
#include "surface/ProcessorMode.h"
#include "surface/generated/GeneratedLines.h"
#include "surface/generated/LineGenerators.h"
#include "surface/generated/PixelGenerators.h"
#include "surface/generated/tests/RoutineTestSupport.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/kernels/SpanKernels.h"
#include "surface/tests/SurfaceTestSupport.h"

using namespace blend;

namespace {

constexpr int kLongest = 67;
constexpr uint32_t kModes[] = {kModePentium, kModeMmx, kModeSse};

struct Words {
  uint32_t pf, af, opacity;
};

// Flag words with every field mostly from its defined values and now and then any bits; the mode
// always asks for a routine. The kind's own switches are the caller's to add; the table and the
// constant source, which these kinds do not read, come now and then.
Words RandomWords(std::mt19937& rng) {
  auto pick = [&](uint32_t n) { return rng() % n; };
  const uint32_t channels = pick(2) ? 0xF : pick(16);
  const uint32_t op = pick(8) ? pick(0x1F) << 8 : (rng() & 0xFF) << 8;
  const uint32_t src = pick(4) ? pick(4) : rng() & 0x7F, dst = pick(3) ? (pick(2) ? 0 : pick(4)) : rng() & 0x7F;
  Words w{};
  w.pf = channels | op | (src << 16) | (pick(4) ? 0 : kSrcInvert) | (dst << 24) | (pick(4) ? 0 : kDstInvert);
  const uint32_t combine = pick(8) ? pick(6) : rng() & 0x7F;
  const uint32_t method = pick(8) ? pick(5) << 8 : (rng() & 0xF) << 8;
  w.af = combine | (pick(4) ? 0 : kAlphaInvert) | method | (pick(2) ? kOpacity : 0) | kModes[pick(3)] |
         (pick(6) ? 0 : kSourceThroughTable) | (pick(6) ? 0 : kConstantSource);
  w.opacity = pick(4) ? pick(256) : (pick(2) ? 0 : 255);
  return w;
}

// Extremes of alpha and of the mask come often: they take the blends' shortcuts.
uint8_t RandomByte(std::mt19937& rng) {
  const uint32_t r = rng();
  return (r & 3) == 0 ? 0 : (r & 3) == 1 ? 255 : static_cast<uint8_t>(r >> 8);
}
uint32_t RandomPixel(std::mt19937& rng) { return (rng() & 0x00FFFFFF) | (uint32_t{RandomByte(rng)} << 24); }

KernelState StateFor(const Words& w, uint32_t dissolve) {
  KernelState s{};
  SetupKernelConstants(w.pf, w.af, w.opacity, &s.constants);
  s.dissolve = dissolve;
  return s;
}

// Counts the runs, the runs a routine drew, and the first few differences.
// A pair that has the fragments of a routine (expected) and got none fell back.
struct Tally {
  uint64_t runs = 0, generated = 0, fellBack = 0;
  int failures = 0;
  bool Fetched(bool expected, const RoutineUse& routine) {
    if (expected && !routine) ++fellBack;
    return static_cast<bool>(routine);
  }
  void Check(bool same, bool routine, const std::function<std::string()>& what) {
    ++runs;
    generated += routine;
    if (!same && failures++ < 10) ADD_FAILURE() << what();
  }
  // No differences, every pair with fragments ran its routine, and most pairs have them.
  void Expect() const {
    EXPECT_EQ(0, failures);
    EXPECT_EQ(0u, fellBack) << fellBack << " pairs with fragments fell back to the portable kernel";
    EXPECT_GT(generated * 4, runs * 3) << generated << " of " << runs;
  }
};

std::string Describe(uint32_t round, const Words& w) {
  char text[96];
  std::snprintf(text, sizeof text, "round %u pf 0x%x af 0x%x opacity %u", round, w.pf, w.af, w.opacity);
  return text;
}

// The byte at which two buffers first differ.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t at = 0;
  while (at + 1 < a.size() && a[at] == b[at]) ++at;
  return at;
}

class GeneratedLines : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDrawingRoutineCaches();
    CreateEffectRoutineCaches();
  }
};

// One pixel blended with a source pixel, the words beside it untouched; the answer and the dissolve
// counter as BlendSinglePixel leaves them (the mask plane and the 8-bit switch, which a single pixel
// never reads, come now and then).
TEST_F(GeneratedLines, SinglePixelsAgreeWithThePortableKernel) {
  Tally tally;
  for (uint32_t round = 0; round < 20000 && tally.failures < 10; ++round) {
    std::mt19937 rng(round + 2000000);
    Words w = RandomWords(rng);
    if (rng() % 8 == 0) w.af |= kMaskPlane;
    if (rng() % 8 == 0) w.af |= kDestination8;
    const uint32_t source = RandomPixel(rng);
    uint32_t portable[3], generated[3];
    for (int i = 0; i < 3; ++i) portable[i] = generated[i] = RandomPixel(rng);
    KernelState s1 = StateFor(w, rng()), s2 = s1;
    const uint32_t expected = BlendSinglePixel(w.pf, w.af, &portable[1], &source, w.opacity, &s1);
    const bool routine =
        tally.Fetched(HasSinglePixelRoutine(w.pf, w.af, w.opacity), SinglePixelRoutineFor(w.pf, w.af, w.opacity));
    const uint32_t answer = DrawSinglePixel(w.pf, w.af, &generated[1], &source, w.opacity, &s2);
    tally.Check(
        std::memcmp(portable, generated, sizeof portable) == 0 && expected == answer && s1.dissolve == s2.dissolve,
        routine, [&] {
          return Describe(round, w) + " portable " + std::to_string(portable[1]) + " generated " +
                 std::to_string(generated[1]) + " dissolve " + std::to_string(s1.dissolve) + "/" +
                 std::to_string(s2.dissolve);
        });
  }
  tally.Expect();
}

// A line from the middle of a canvas wide enough for 67 steps every way.
constexpr int32_t kSide = 2 * kLongest + 5;

struct LineCase {
  uint32_t kind;  // 0 flat, kLineWholePixels whole pixels, kLineSteep steep
  span::LineArgs args;
  int32_t count;
};

LineCase RandomLine(std::mt19937& rng) {
  LineCase c{};
  const int32_t pitch = (rng() & 1) ? kSide : -kSide;  // down or up the canvas
  c.count = 1 + static_cast<int32_t>(rng() % kLongest);
  switch (rng() % 4) {
    case 0: {  // a straight run or a diagonal, whole pixels a step
      const int64_t steps[] = {1, -1, kSide, -kSide, kSide + 1, kSide - 1, -kSide - 1, 0};
      c.kind = kLineWholePixels;
      c.args = span::LineArgs{0, steps[rng() % 8], kSide};
      return c;
    }
    case 1:
      c.kind = kLineSteep;
      break;
    default:
      c.kind = 0;
      break;
  }
  // Slopes up to one either way, exact halves, diagonals and none among them; the start anywhere
  // within its pixel (a line cut by the clip starts mid-pixel).
  const int64_t slopes[] = {0, 0x8000, -0x8000, 0x10000, -0x10000, 1, -1};
  const int64_t slope = (rng() & 3) ? static_cast<int64_t>(rng() % 0x20001) - 0x10000 : slopes[rng() % 7];
  c.args = span::LineArgs{static_cast<int32_t>(rng() & 0xFFFF), slope, pitch};
  return c;
}

// Every kind of line onto 32 and 8 bits: the whole canvas and the dissolve counter must agree.
TEST_F(GeneratedLines, LinesAgreeWithThePortableKernel) {
  std::mt19937 canvasRng(7);
  std::vector<uint8_t> canvas(size_t{kSide} * kSide * 4);
  for (size_t i = 0; i < canvas.size(); i += 4) {
    const uint32_t p = RandomPixel(canvasRng);
    std::memcpy(&canvas[i], &p, 4);
  }
  Tally tally;
  std::vector<uint8_t> portable(canvas.size()), generated(canvas.size());
  for (uint32_t round = 0; round < 6000 && tally.failures < 10; ++round) {
    std::mt19937 rng(round + 3000000);
    const Words base = RandomWords(rng);
    const LineCase line = RandomLine(rng);
    const uint32_t colour = RandomPixel(rng);
    for (const bool dest8 : {false, true}) {
      Words w = base;
      w.af |= line.kind | (dest8 ? kDestination8 : 0);
      const size_t size = dest8 ? 1 : 4, middle = (size_t{kSide} * (kSide / 2) + kSide / 2) * size;
      const size_t bytes = size_t{kSide} * kSide * size;
      portable.assign(canvas.begin(), canvas.begin() + static_cast<std::ptrdiff_t>(bytes));
      generated = portable;
      KernelState s1 = StateFor(w, round * 977u), s2 = s1;
      span::LineSpan({w.pf, w.af, &portable[middle], w.opacity, nullptr, 0, &s1}, &colour, line.args, line.count);
      const bool routine = tally.Fetched(HasLineRoutine(w.pf, w.af, w.opacity), LineRoutineFor(w.pf, w.af, w.opacity));
      DrawLineSpan({w.pf, w.af, &generated[middle], w.opacity, nullptr, 0, &s2}, &colour, line.args, line.count);
      tally.Check(portable == generated && s1.dissolve == s2.dissolve, routine, [&] {
        const size_t at = FirstDifference(portable, generated);
        return Describe(round, w) + " step " + std::to_string(line.args.step) + " fraction " +
               std::to_string(line.args.fraction) + " pitch " + std::to_string(line.args.pitch) + " count " +
               std::to_string(line.count) + ": byte " + std::to_string(at) + " portable " +
               std::to_string(portable[at]) + " generated " + std::to_string(generated[at]) + " dissolve " +
               std::to_string(s1.dissolve) + "/" + std::to_string(s2.dissolve);
      });
    }
  }
  tally.Expect();
}

// Gradient spans of every length up to 67 (and a few past 256, where 8.8 steps drift) in both
// precisions, onto 32 bits, through a table and onto 8 bits, aligned and not, with and without a
// mask of any step: the span, the bytes around it and the dissolve counter must agree.
TEST_F(GeneratedLines, GradientSpansAgreeWithThePortableKernel) {
  constexpr int kWidest = 300;
  std::vector<uint32_t> table(256);
  std::vector<uint8_t> mask(kWidest * 4);
  Tally tally;
  for (uint32_t round = 0; round < 12000 && tally.failures < 10; ++round) {
    std::mt19937 rng(round + 4000000);
    Words w = RandomWords(rng);
    const int steps[] = {1, 1, 0, 2, 4};
    const int maskStep = steps[rng() % 5];
    if (rng() & 1) w.af |= kMaskPlane | ((rng() & 3) ? 0 : kMaskInvert);
    if (rng() & 1) w.af |= kGradientPrecise;
    const uint32_t form = rng() % 3;  // colours, table indices, bytes
    w.af &= ~kSourceThroughTable;
    if (form == 1) w.af |= kSourceThroughTable;
    if (form == 2) w.af |= kDestination8;
    // Channels that run up, down or not at all, from and to the extremes now and then.
    auto end = [&] {
      uint32_t c = 0;
      for (int k = 0; k < 4; ++k) c |= uint32_t{RandomByte(rng)} << (8 * k);
      return c;
    };
    const uint32_t c0 = end(), c1 = (rng() % 8 == 0) ? c0 : end();
    for (uint32_t& t : table) t = rng();
    for (uint8_t& m : mask) m = RandomByte(rng);
    const int32_t count =
        (rng() % 16 == 0) ? 257 + static_cast<int32_t>(rng() % 43) : 1 + static_cast<int32_t>(rng() % kLongest);
    const size_t size = (form == 2) ? 1 : 4, offset = 16 + (rng() & 1) * (form == 2 ? 3 : 4);
    std::vector<uint8_t> portable(offset + size * count + 16);
    for (uint8_t& b : portable) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> generated = portable;
    KernelState s1 = StateFor(w, rng()), s2 = s1;
    const uint8_t* m = (w.af & kMaskPlane) ? mask.data() : nullptr;
    span::GradientSpan({w.pf, w.af, &portable[offset], w.opacity, m, maskStep, &s1}, c0, c1, count, table.data());
    const bool routine =
        tally.Fetched(HasGradientRoutine(w.pf, w.af, w.opacity), GradientRoutineFor(w.pf, w.af, w.opacity));
    DrawGradientSpan({w.pf, w.af, &generated[offset], w.opacity, m, maskStep, &s2}, c0, c1, count, table.data());
    tally.Check(portable == generated && s1.dissolve == s2.dissolve, routine, [&] {
      const size_t at = FirstDifference(portable, generated);
      return Describe(round, w) + " c0 " + std::to_string(c0) + " c1 " + std::to_string(c1) + " count " +
             std::to_string(count) + " mask step " + std::to_string(maskStep) + ": byte " +
             std::to_string(static_cast<long>(at) - static_cast<long>(offset)) + " portable " +
             std::to_string(portable[at]) + " generated " + std::to_string(generated[at]);
    });
  }
  tally.Expect();
}

// Ramps whose increment the rounding half decides (d 256 + 127 a multiple of the count), rising and
// falling, in every channel and through each form: the routine's increment must be the kernel's.
TEST_F(GeneratedLines, GradientIncrementsRoundAsThePortableKernel) {
  struct Case {
    uint32_t c0, c1;
    int32_t count;
    uint32_t form;  // 0, kSourceThroughTable or kDestination8
  };
  const Case cases[] = {
      {0x00000000, 0x01010101, 383, 0},
      {0x01010101, 0x00000000, 383, 0},
      {0x10203040, 0x11213141, 383, 0},
      {0x00000002, 0x00000000, 639, kSourceThroughTable},
      {0x00000000, 0x00000003, 895, 0},
      {0x00000005, 0x00000004, 383, kDestination8},
      {0x00000000, 0x000000FF, 256, kDestination8},
  };
  std::vector<uint32_t> table(256);
  for (uint32_t i = 0; i < 256; ++i) table[i] = 0xFF000000u | (i * 0x010101u);
  for (const Case& c : cases) {
    const uint32_t pf = 0xF, af = kModeSse | c.form;
    ASSERT_TRUE(GradientRoutineFor(pf, af, 255)) << c.count;
    const size_t size = c.form == kDestination8 ? 1 : 4;
    std::vector<uint8_t> portable(size * c.count, 0x5A), generated = portable;
    KernelState s1 = StateFor({pf, af, 255}, 0), s2 = s1;
    span::GradientSpan({pf, af, portable.data(), 255, nullptr, 0, &s1}, c.c0, c.c1, c.count, table.data());
    DrawGradientSpan({pf, af, generated.data(), 255, nullptr, 0, &s2}, c.c0, c.c1, c.count, table.data());
    EXPECT_EQ(portable, generated) << std::hex << c.c0 << " to " << c.c1 << std::dec << " over " << c.count;
  }
}

}  // namespace

// ---- the drawings through the processor modes ----

namespace {

using surfacetest::S;

constexpr uint32_t kAll = 0xF;

size_t RoutinesOf(const std::vector<RoutineKind>& kinds) {
  size_t n = 0;
  for (RoutineKind k : kinds) n += RoutineCache(k)->Routines();
  return n;
}

struct Drawing {
  const char* name;
  bool dest8;
  std::vector<RoutineKind> kinds;
  std::function<bool(S& dest)> draw;
};

bool Line(S& d, TPointF from, TPointF to, uint32_t pf, uint32_t af, uint32_t opacity) {
  return d->DrawLine(&from, &to, 0xA0FF8040, pf, af, 1.0, opacity, false);
}

bool Gradient(S& d, uint32_t pf, uint32_t af, uint32_t opacity) {
  EffectFill fill{pf, af, opacity, nullptr};
  uint32_t corners[4] = {0x20FF0000, 0xFF00FF40, 0x8000FFFF, 0x00102030};
  const TRect area{1, 2, 46, 31};
  return d->ApplyEffect(&area, nullptr, kEffectGradientFill, &fill, reinterpret_cast<intptr_t>(corners), nullptr);
}

std::vector<Drawing> Drawings() {
  const std::vector<RoutineKind> line = {RoutineKind::kDrawLine};
  const std::vector<RoutineKind> pixel = {RoutineKind::kBlitPixel, RoutineKind::kBlitPixelHybrid};
  const std::vector<RoutineKind> gradient = {RoutineKind::kGradientFill};
  return {
      {"a shallow line by the colour's alpha", false, line,
       [](S& d) {
         return Line(d, {2.3, 3.7}, {45.2, 20.1}, kAll | kSrcAlpha, 0, 256);
       }},
      {"a steep line dissolved at opacity 170", false, line,
       [](S& d) {
         return Line(d, {40.5, 1.0}, {30.2, 30.9}, kAll, kBlendDissolve | kOpacity, 170);
       }},
      {"a line leaving the surface, added", false, line,
       [](S& d) {
         return Line(d, {-5.5, 40.0}, {60.0, -3.25}, kAll | kOpAdd, 0, 256);
       }},
      {"a vertical run, red and green multiplied", false, line,
       [](S& d) {
         return Line(d, {7.0, 29.0}, {7.0, 2.0}, kOpMultiply | 0x6, 0, 256);
       }},
      {"a horizontal run replacing at opacity 60", false, line,
       [](S& d) {
         return Line(d, {3.0, 5.0}, {44.0, 5.0}, kAll, kBlendReplace | kOpacity, 60);
       }},
      {"a pixel screened at opacity 90", false, pixel,
       [](S& d) {
         const TPointF at{10.0, 12.0};
         return d->DrawPixel(&at, 0xC0406080, kAll | kOpScreen, kOpacity, 90, false);
       }},
      {"a gradient by the colours' alpha", false, gradient, [](S& d) { return Gradient(d, kAll | kSrcAlpha, 0, 256); }},
      {"a gradient dissolved at opacity 200", false, gradient,
       [](S& d) { return Gradient(d, kAll, kBlendDissolve | kOpacity, 200); }},
      {"a gradient onto 8 bits", true, gradient, [](S& d) { return Gradient(d, kAll, kOpacity, 120); }},
  };
}

std::vector<uint32_t> DrawIn(uint32_t modeHigh, const Drawing& d) {
  EXPECT_TRUE(ProcessorMode::Instance().SetProcessorMode(0, modeHigh));
  S dest(48, 32, d.dest8, 0);
  std::mt19937 rng(5);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) dest.Put(x, y, rng());
  EXPECT_TRUE(d.draw(dest)) << d.name;
  return dest.Pixels();
}

class LineDrawingModes : public pixeltest::FreshRoutineCaches {};

// Lines, pixels and gradients draw through their routines in the generated modes and through the
// portable kernels in mode 0, with the same pixels.
TEST_F(LineDrawingModes, GeneratedModesDrawThroughRoutinesAndModeZeroDoesNot) {
  if (PortableKernelsForced()) GTEST_SKIP() << "ZB2_PIXEL_MODE=0";
  for (const Drawing& d : Drawings()) {
    const size_t before = RoutinesOf(d.kinds);
    const std::vector<uint32_t> portable = DrawIn(0, d);
    EXPECT_EQ(before, RoutinesOf(d.kinds)) << d.name;
    EXPECT_EQ(portable, DrawIn(kModeSse, d)) << d.name;
    const size_t afterSse = RoutinesOf(d.kinds);
    EXPECT_LT(before, afterSse) << d.name << " made no routine";
    EXPECT_EQ(portable, DrawIn(kModePentium, d)) << d.name;
  }
}

// Run by ctest with ZB2_PIXEL_MODE=0: no mode set later makes a routine of these kinds.
TEST_F(LineDrawingModes, TheEnvironmentForcesThePortableKernels) {
  if (!PortableKernelsForced()) GTEST_SKIP() << "needs ZB2_PIXEL_MODE=0";
  for (const Drawing& d : Drawings()) {
    const size_t before = RoutinesOf(d.kinds);
    EXPECT_EQ(DrawIn(0, d), DrawIn(kModeSse, d)) << d.name;
    EXPECT_EQ(before, RoutinesOf(d.kinds)) << d.name;
  }
}

}  // namespace
