// The generated fill and anti-aliased line routines against their portable span kernels: random
// flag-word pairs and random geometry, every span length the loops treat apart, aligned and
// unaligned destinations, 32-bit and 8-bit, with and without a mask; the destination with the bytes
// around it and the dissolve counter must come out the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "surface/ISurfaceEffects.h"
#include "surface/ProcessorMode.h"
#include "surface/generated/GeneratedShapes.h"
#include "surface/generated/ShapeGenerators.h"
#include "surface/generated/tests/RoutineTestSupport.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/kernels/SpanKernels.h"
#include "surface/tests/SurfaceTestSupport.h"

using namespace blend;
using pixeltest::Pair;
using pixeltest::RandomByte;
using pixeltest::RandomPair;

namespace {

constexpr int kLengths[] = {1, 3, 4, 5, 16, 17, 67};
constexpr int kLongest = 67;

struct Totals {
  uint64_t runs = 0, generated = 0;
  uint64_t fellBack = 0;  // pairs with the fragments of a routine that drew without one
  int failures = 0;
};

// The kind's routine of a pair, a pair that has the fragments of one and got none counted as fallen
// back.
RoutineUse RoutineOf(RoutineKind kind, const Pair& p, uint32_t af, int maskStep, Totals* totals) {
  RoutineUse routine = ShapeRoutineFor(kind, p.pf, af, p.opacity, maskStep);
  if (!routine && HasShapeRoutine(kind, p.pf, af, p.opacity, maskStep)) ++totals->fellBack;
  return routine;
}

// Draws into the buffer from `offset` on; answers whether the routine drew (the generated side).
using Drawer = std::function<bool(uint8_t* buffer, KernelState* state)>;

// The buffer as `start` holds it, drawn once by each side (the generated side falling back to the
// portable kernel as the drawings do): every byte and the dissolve counter compared.
void Compare(const char* what, uint32_t round, const Pair& p, int count, const uint8_t* start, size_t size,
             const KernelState& base, const Drawer& portable, const Drawer& generated, Totals* totals) {
  std::vector<uint8_t> one(start, start + size), two(start, start + size);
  KernelState s1 = base, s2 = base;
  portable(one.data(), &s1);
  if (generated(two.data(), &s2)) {
    ++totals->generated;
  } else {
    portable(two.data(), &s2);
  }
  ++totals->runs;
  if ((one == two && s1.dissolve == s2.dissolve) || totals->failures++ >= 10) return;
  size_t at = 0;
  while (at + 1 < size && one[at] == two[at]) ++at;
  ADD_FAILURE() << what << " round " << round << std::hex << " pf 0x" << p.pf << " af 0x" << p.af << std::dec
                << " opacity " << p.opacity << " step " << p.maskStep << " count " << count << ": byte " << at
                << " portable " << int{one[at]} << " generated " << int{two[at]} << " dissolve " << s1.dissolve << "/"
                << s2.dissolve;
}

// Every pair with the fragments of a routine ran it; the pairs without (whose operation divides, or
// the colourise family onto 32 bits) are few.
void ExpectEveryRoutineRan(const Totals& t) {
  EXPECT_EQ(0, t.failures);
  EXPECT_EQ(0u, t.fellBack) << t.fellBack << " pairs with fragments fell back to the portable kernel";
  EXPECT_GT(t.generated * 4, t.runs * 3) << t.generated << " of " << t.runs;
}

class GeneratedShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDrawingRoutineCaches();
    CreateEffectRoutineCaches();
  }
};

// A fill's inputs: the ramp, the mask, the destination's bytes.
struct FillInputs {
  uint32_t table[256];
  uint8_t mask[kLongest * 4];
  uint8_t dest[kLongest * 4 + 64];
  explicit FillInputs(std::mt19937& rng) {
    for (uint32_t& t : table) t = (rng() & 0x00FFFFFF) | (uint32_t{RandomByte(rng)} << 24);
    for (uint8_t& m : mask) m = RandomByte(rng);
    for (uint8_t& d : dest) d = static_cast<uint8_t>(rng());
  }
};

// Offsets from the centre: mostly near it (every octant, the axes, the centre itself), now and then
// far out.
int64_t Offset(std::mt19937& rng, int64_t near) {
  const int64_t r = static_cast<int64_t>(rng() % (2 * near + 1)) - near;
  return (rng() % 16) ? r : r * 20011;
}

// The four forms of a pair (8-bit or not, masked or not) over every length and both alignments.
// `draw` gets the form's words, the span's start and length, the mask; and the side to draw.
using FillDraw = std::function<bool(const Pair& f, uint8_t* dest, int count, const uint8_t* mask, KernelState* state,
                                    bool generated)>;

void FillForms(const char* what, uint32_t round, const Pair& p, const FillInputs& in, const FillDraw& draw,
               Totals* totals) {
  for (int form = 0; form < 4; ++form) {
    Pair f = p;
    f.af &= ~(kDestination8 | kMaskPlane | kMaskByteStep);
    if (form & 1) f.af |= kDestination8;
    if (form & 2) f.af |= kMaskPlane | (p.maskStep == 1 ? kMaskByteStep : 0);
    const bool dest8 = (f.af & kDestination8) != 0;
    const uint8_t* mask = (f.af & kMaskPlane) ? in.mask : nullptr;
    KernelState base{};
    SetupKernelConstants(f.pf, f.af, f.opacity, &base.constants);
    base.dissolve = round * 977u;
    for (int count : kLengths) {
      for (int misalign : {0, 1}) {
        const size_t offset = 16 + (misalign ? (dest8 ? 3 : 4) : 0);
        const size_t size = static_cast<size_t>(count) * (dest8 ? 1 : 4) + offset + 16;
        auto side = [&](bool generated) {
          return [&, generated](uint8_t* buffer, KernelState* state) {
            return draw(f, buffer + offset, count, mask, state, generated);
          };
        };
        Compare(what, round, f, count, in.dest, size, base, side(false), side(true), totals);
      }
    }
  }
}

// The angle fill (radialfill) as the effect prepares it: a window of angles from `first` to
// `second` (through 0xFFFF when second is not above first), the angle as it is or spread over it.
TEST_F(GeneratedShapes, AngleFillsAgreeWithThePortableKernel) {
  Totals totals;
  for (uint32_t round = 0; round < 6000 && totals.failures < 10; ++round) {
    std::mt19937 rng(round + 2000000);
    Pair p = RandomPair(rng);
    const FillInputs in(rng);
    const int64_t first = rng() & 0xFFFF, second = (rng() % 8) ? rng() & 0xFFFF : first;
    const bool wraps = second <= first, spread = (rng() & 1) != 0;
    p.af = (p.af & ~(kCircularOutside | kCircularSpread)) | (wraps ? kCircularOutside : 0) |
           (spread ? kCircularSpread : 0);
    const int64_t range = std::max<int64_t>(wraps ? second + 0xFFFF - first : second - first, 1);
    span::CircularArgs a{};
    a.lower = wraps ? second - 1 : first;
    a.upper = wraps ? first + 1 : second;
    a.a0 = wraps ? first + 1 : first;
    a.k = spread ? 0xFFFFFFF / range : 0;
    a.table = in.table;
    a.arctangent = Tables().arctangent;
    a.x = Offset(rng, 40);
    a.dy = (rng() % 8) ? Offset(rng, 40) : 0;
    a.ry = a.dy ? 0x1000000 / a.dy : 0;
    std::vector<int32_t> reciprocals(kLongest);
    for (int i = 0; i < kLongest; ++i) {
      const int64_t x = a.x + i;
      reciprocals[static_cast<size_t>(i)] = x ? static_cast<int32_t>(0x1000000 / x) : 0;
    }
    a.reciprocals = reciprocals.data();
    FillForms(
        "angle fill", round, p, in,
        [&](const Pair& f, uint8_t* dest, int count, const uint8_t* mask, KernelState* state, bool generated) {
          const span::SpanHead head{f.pf, f.af, dest, f.opacity, mask, f.maskStep, state};
          if (!generated) {
            span::CircularSpan(head, a, count);
            return false;
          }
          return DrawAngleFill(RoutineOf(RoutineKind::kRadialFill, f, f.af, f.maskStep, &totals), head, a, count);
        },
        &totals);
  }
  ExpectEveryRoutineRan(totals);
}

// The distance fill (circularfill): rows off the centre by one Newton step per pixel from a rough
// first estimate, the row through the centre (its own routine) by 2 |column|.
TEST_F(GeneratedShapes, DistanceFillsAgreeWithThePortableKernel) {
  Totals totals;
  for (uint32_t round = 0; round < 6000 && totals.failures < 10; ++round) {
    std::mt19937 rng(round + 3000000);
    Pair p = RandomPair(rng);
    p.af &= ~kDistanceCentreRow;
    const FillInputs in(rng);
    const int64_t c = Offset(rng, 50), dy = (rng() % 6) ? Offset(rng, 40) : 0;
    const int64_t radius = 1 + rng() % ((rng() & 1) ? 90 : 20000);
    const double distance = std::sqrt(static_cast<double>(c * c + dy * dy));
    const span::RadialArgs a{
        c,      dy != 0,         c * c,   dy * dy, 2 * static_cast<int64_t>(distance) + static_cast<int64_t>(rng() % 3),
        radius, 0xFFFF / radius, in.table};
    FillForms(
        "distance fill", round, p, in,
        [&](const Pair& f, uint8_t* dest, int count, const uint8_t* mask, KernelState* state, bool generated) {
          const span::SpanHead head{f.pf, f.af, dest, f.opacity, mask, f.maskStep, state};
          if (!generated) {
            span::RadialSpan(head, a, count);
            return false;
          }
          const uint32_t key = a.newton ? f.af : f.af | kDistanceCentreRow;
          return DrawDistanceFill(RoutineOf(RoutineKind::kCircularFill, f, key, f.maskStep, &totals), head, a, count);
        },
        &totals);
  }
  ExpectEveryRoutineRan(totals);
}

// Runs of anti-aliased lines across a 32 x 32 area: along a row or down a column, any width, slope
// and place of the centre line, with and without the end caps near and beyond the run's ends.
TEST_F(GeneratedShapes, AaLineRunsAgreeWithThePortableKernel) {
  constexpr int kSide = 32;
  Totals totals;
  std::vector<uint8_t> area(kSide * kSide * 4);
  for (uint32_t round = 0; round < 40000 && totals.failures < 10; ++round) {
    std::mt19937 rng(round + 4000000);
    Pair p = RandomPair(rng);
    const bool caps = (rng() & 1) != 0, down = (rng() & 1) != 0;
    p.af = (p.af & ~(kMaskPlane | kDestination8 | kSwitch28 | kSwitch29)) | kOpacity | (caps ? kAaLineCapped : 0);
    for (uint8_t& b : area) b = static_cast<uint8_t>(rng());
    const int count = 1 + static_cast<int>(rng() % kSide);
    const double k = static_cast<double>(static_cast<int32_t>(rng() % 2001) - 1000) / 1000;
    span::AaLineArgs a{};
    a.first = static_cast<int64_t>(rng() % 64) - 32;
    if (rng() % 16 == 0) a.first += 0xFFFFF0;  // minor indices past the 24 bits the distance keeps
    a.last = a.first + count - 1;
    const double centre = static_cast<double>(a.first) + static_cast<double>(rng() % (count * 1000 + 4000)) / 1000 - 2;
    a.numerator = std::llround(centre * 2048);
    a.scale = std::lround(2048 / std::sqrt(1 + k * k));
    a.halfWidth = 1024 + rng() % (8 * 2048);
    const int64_t major = static_cast<int64_t>(rng() % 40) - 20;
    a.start = major * 65536;
    a.end1 = a.start + static_cast<int64_t>(rng() % (12 << 16)) - (6 << 16);
    a.end2 = a.end1 + static_cast<int64_t>(rng() % (16 << 16));
    a.endStep = std::llround(k * 65536);
    a.pointerStep = down ? kSide : 1;
    a.dissolveStep = down ? 1024 : 1;
    const size_t at = down ? rng() % kSide * 4 : (rng() % kSide) * kSide * 4 + (kSide - count) * 4;
    KernelState base{};
    SetupKernelConstants(p.pf, p.af, p.opacity, &base.constants);
    base.dissolve = round * 31u;
    const uint32_t colour = (rng() & 0x00FFFFFF) | (uint32_t{RandomByte(rng)} << 24);
    auto side = [&](bool generated) {
      return [&, generated](uint8_t* buffer, KernelState* state) {
        const span::SpanHead head{p.pf, p.af, buffer + at, p.opacity, nullptr, 0, state};
        if (!generated) {
          span::AaLineSpan(head, &colour, a);
          return false;
        }
        return DrawAaLineRun(RoutineOf(RoutineKind::kAaLine, p, p.af, 0, &totals), head, &colour, a);
      };
    };
    Compare("aa line", round, p, count, area.data(), area.size(), base, side(false), side(true), &totals);
  }
  ExpectEveryRoutineRan(totals);
}

// Edge runs of rings and discs across a 32 x 32 area, 32-bit and 8-bit: along a row or down a
// column, far from the centre and through it, distances in the integer form (from a first estimate
// off the root by a little) and in double precision (circles and squeezed ellipses), the ring's band
// of any width, clamped or not.
TEST_F(GeneratedShapes, RingRunsAgreeWithThePortableKernel) {
  constexpr int kSide = 32;
  Totals totals;
  std::vector<uint8_t> area(kSide * kSide * 4);
  for (uint32_t round = 0; round < 40000 && totals.failures < 10; ++round) {
    std::mt19937 rng(round + 5000000);
    Pair p = RandomPair(rng);
    const bool band = (rng() & 1) != 0, precise = (rng() % 3) == 0, down = (rng() & 1) != 0, dest8 = (rng() & 3) == 0;
    p.af = (p.af & ~(kMaskPlane | kDestination8 | kSwitch28 | kSwitch29)) | kOpacity | (band ? kRingClampedBand : 0) |
           (precise ? kRingDoublePrecision : 0) | (dest8 ? kDestination8 : 0);
    for (uint8_t& b : area) b = static_cast<uint8_t>(rng());
    const int count = 1 + static_cast<int>(rng() % kSide);
    span::RingArgs a{};
    a.radius = 256 + rng() % (60 * 256);
    a.innerOffset = static_cast<int64_t>(rng() % (6 * 256)) - 128;
    // One run in eight passes within a pixel or two of the centre (where the root falls below 2 and
    // the steps of the integer form stop at 1), a band as wide as the radius covering it.
    const bool central = rng() % 8 == 0;
    const int64_t reach = central ? 512 : 70 * 256;
    a.c = static_cast<int64_t>(rng() % (2 * reach)) - reach;
    const int64_t across =
        central ? static_cast<int64_t>(rng() % 64) - 32 : static_cast<int64_t>(rng() % (2 * reach)) - reach;
    if (central) a.innerOffset = a.radius - 16 - rng() % 260;
    a.sq = (a.c * a.c + across * across) / 256;
    a.f = std::max<int64_t>(static_cast<int64_t>(std::sqrt(static_cast<double>(a.sq))) + rng() % 5 - 2, 1);
    a.sqd = static_cast<double>(a.c) * static_cast<double>(a.c) + static_cast<double>(across * across);
    a.across2 = static_cast<double>(across * across);
    const double ratio = (rng() & 1) ? 1.0 : 0.2 + static_cast<double>(rng() % 800) / 1000;
    a.squeeze = ratio * ratio;
    const int bytes = dest8 ? 1 : 4;
    a.pointerStep = down ? kSide * 4 / bytes : 1;
    a.dissolveStep = down ? 1024 : 1;
    const size_t at = down ? (rng() % kSide) * bytes : (rng() % kSide) * kSide * 4 + (kSide - count) * bytes;
    KernelState base{};
    SetupKernelConstants(p.pf, p.af, p.opacity, &base.constants);
    base.dissolve = round * 53u;
    const uint32_t colour = (rng() & 0x00FFFFFF) | (uint32_t{RandomByte(rng)} << 24);
    auto side = [&](bool generated) {
      return [&, generated](uint8_t* buffer, KernelState* state) {
        const span::SpanHead head{p.pf, p.af, buffer + at, p.opacity, nullptr, 0, state};
        if (!generated) {
          span::RingSpan(head, &colour, a, count);
          return false;
        }
        return DrawRingRun(RoutineOf(RoutineKind::kAaCircle, p, p.af, 0, &totals), head, &colour, a, count);
      };
    };
    Compare("ring", round, p, count, area.data(), area.size(), base, side(false), side(true), &totals);
  }
  ExpectEveryRoutineRan(totals);
}

}  // namespace

// ---- the drawings through the processor modes ----

namespace {

using surfacetest::S;

constexpr uint32_t kAll = 0xF;

struct ShapeDrawing {
  const char* name;
  RoutineKind kind;
  bool dest8;
  std::function<bool(S& dest, S& mask)> draw;
};

bool Effect(S& s, int32_t code, void* p1, intptr_t p2) {
  const TRect area{2, 1, 45, 30};
  return s->ApplyEffect(&area, nullptr, code, p1, p2, nullptr);
}

std::vector<ShapeDrawing> ShapeDrawings() {
  static uint32_t ramp[256];
  for (uint32_t i = 0; i < 256; ++i) ramp[i] = (i << 24) | (i * 0x010305u & 0xFFFFFF);
  const intptr_t table = reinterpret_cast<intptr_t>(ramp);
  return {
      {"angle fill by the ramp's alpha", RoutineKind::kRadialFill, false,
       [=](S& d, S&) {
         RadialFillParams q{{kAll | kSrcAlpha, 0, 256, nullptr}, 20, 14, 0x2000, 0xB000, 0};
         return Effect(d, kEffectRadialFill, &q, table);
       }},
      {"angle fill spread over a window through 0, at opacity 140", RoutineKind::kRadialFill, false,
       [=](S& d, S&) {
         RadialFillParams q{{kAll | kOpScreen, kOpacity, 140, nullptr}, 30, 9, 0xC000, 0x3000, 1};
         return Effect(d, kEffectRadialFill, &q, table);
       }},
      {"angle fill onto 8 bits through a mask", RoutineKind::kRadialFill, true,
       [=](S& d, S& m) {
         RadialFillParams q{{kAll, kMaskPlane, 256, m.get()}, 10, 20, 0x1000, 0x9000, 1};
         return Effect(d, kEffectRadialFill, &q, table);
       }},
      {"distance fill dissolving at opacity 200", RoutineKind::kCircularFill, false,
       [=](S& d, S&) {
         CircularFillParams q{{kAll, kBlendDissolve | kOpacity, 200, nullptr}, 22, 15, 13};
         return Effect(d, kEffectCircularFill, &q, table);
       }},
      {"distance fill onto 8 bits, saturating add", RoutineKind::kCircularFill, true,
       [=](S& d, S&) {
         CircularFillParams q{{kAll, kBlendSatAdd | kOpacity, 90, nullptr}, 12, 12, 40};
         return Effect(d, kEffectCircularFill, &q, table);
       }},
      {"a wide anti-aliased line by the colour's alpha", RoutineKind::kAaLine, false,
       [](S& d, S&) {
         const TPointF a{3.3, 4.7}, e{41.2, 27.9};
         return d->DrawLine(&a, &e, 0xC040A0F0, kAll | kSrcAlpha, 0, 5.5, 256, true);
       }},
      {"a thin steep anti-aliased line, multiplied at opacity 170", RoutineKind::kAaLine, false,
       [](S& d, S&) {
         const TPointF a{30.5, 1.2}, e{22.1, 30.6};
         return d->DrawLine(&a, &e, 0xFF8080FF, kAll | kOpMultiply, kOpacity, 0.6, 170, true);
       }},
      {"an anti-aliased circle outline", RoutineKind::kAaCircle, false,
       [](S& d, S&) {
         const TPointF c{21.3, 15.6}, r{11.2, 11.2};
         return d->DrawEllipse(&c, &r, 0xE0FFA040, kAll | kSrcAlpha, 0, 256, 1.5, false, true);
       }},
      {"a thick anti-aliased ellipse outline at opacity 180", RoutineKind::kAaCircle, false,
       [](S& d, S&) {
         const TPointF c{24.0, 14.5}, r{19.5, 9.25};
         return d->DrawEllipse(&c, &r, 0xFF2080C0, kAll | kOpLighten, kOpacity, 180, 6.0, false, true);
       }},
      {"an anti-aliased disc onto 8 bits, dissolving", RoutineKind::kAaCircle, true,
       [](S& d, S&) {
         const TPointF c{16.5, 16.0}, r{9.0, 13.0};
         return d->DrawEllipse(&c, &r, 0xC8, kAll, kBlendDissolve | kOpacity, 210, 1.0, true, true);
       }},
  };
}

std::vector<uint32_t> DrawShapeIn(uint32_t modeHigh, const ShapeDrawing& d) {
  EXPECT_TRUE(ProcessorMode::Instance().SetProcessorMode(0, modeHigh));
  S dest(48, 32, d.dest8, 0), mask(48, 32, true, 0);
  std::mt19937 rng(9);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 48; ++x) {
      dest.Put(x, y, rng());
      mask.Put(x, y, rng() & 0xFF);
    }
  }
  EXPECT_TRUE(d.draw(dest, mask)) << d.name;
  return dest.Pixels();
}

class ShapeModes : public pixeltest::FreshRoutineCaches {};

// The fills, lines and ellipses draw through their routines in the generated modes and through the portable
// kernels in mode 0; the pixels agree.
TEST_F(ShapeModes, GeneratedModesDrawThroughRoutinesAndModeZeroDoesNot) {
  if (PortableKernelsForced()) GTEST_SKIP() << "ZB2_PIXEL_MODE=0";
  for (const ShapeDrawing& d : ShapeDrawings()) {
    PixelRoutineCache* cache = RoutineCache(d.kind);
    const size_t before = cache->Routines();
    const std::vector<uint32_t> portable = DrawShapeIn(0, d);
    EXPECT_EQ(before, cache->Routines()) << d.name;
    EXPECT_EQ(portable, DrawShapeIn(kModeSse, d)) << d.name;
    EXPECT_GT(cache->Routines(), before) << d.name;
    EXPECT_EQ(portable, DrawShapeIn(kModePentium, d)) << d.name;
  }
}

// Run by ctest with ZB2_PIXEL_MODE=0: no mode set later makes a routine of these kinds.
TEST_F(ShapeModes, TheEnvironmentForcesThePortableKernels) {
  if (!PortableKernelsForced()) GTEST_SKIP() << "needs ZB2_PIXEL_MODE=0";
  for (const ShapeDrawing& d : ShapeDrawings()) {
    EXPECT_EQ(DrawShapeIn(0, d), DrawShapeIn(kModeSse, d)) << d.name;
    EXPECT_EQ(0u, RoutineCache(d.kind)->Routines()) << d.name;
  }
}

}  // namespace
