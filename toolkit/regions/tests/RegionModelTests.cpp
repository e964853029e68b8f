// Every combine mode against a per-pixel model: random rectangles on a small board, random ops,
// and after each step the region's pixels equal the model's and the invariants hold. A failing
// round names its seed; one round can be rerun alone with ZB2_REGION_SEED=<seed>.
#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "testsupport/toolkit/RegionChecks.h"
#include "toolkit/regions/Region.h"

using testsupport::Describe;
using testsupport::InvariantProblems;
using testsupport::SpansOf;

namespace {

// The board: coordinates -8 .. 39 on both axes.
constexpr int kMin = -8;
constexpr int kSize = 48;
using Bits = std::bitset<kSize * kSize>;

bool OnBoard(int x, int y) { return x >= kMin && x < kMin + kSize && y >= kMin && y < kMin + kSize; }
// Row by row from the board's corner: (-8, -8) is 0 and (39, 39) is 47 * 48 + 47 = 2303. A point
// off the board can land on another pixel's bit, so check OnBoard first.
size_t Index(int x, int y) { return static_cast<size_t>((y - kMin) * kSize + (x - kMin)); }

Bits BitsOfRect(const TRect& r) {
  Bits b;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (OnBoard(x, y)) b.set(Index(x, y));
  return b;
}

Bits BitsOf(IRegion* r) {
  Bits b;
  for (const TRect& s : SpansOf(r)) b |= BitsOfRect(s);
  return b;
}

Bits Moved(const Bits& in, int dx, int dy) {
  Bits out;
  for (int y = kMin; y < kMin + kSize; ++y)
    for (int x = kMin; x < kMin + kSize; ++x)
      if (in.test(Index(x, y)) && OnBoard(x + dx, y + dy)) out.set(Index(x + dx, y + dy));
  return out;
}

// Each draw comes from one generator, so adding, removing or reordering a Pick changes what every
// seed replays.
class Round {
 public:
  explicit Round(uint32_t seed) : m_rng(seed) {}

  // Rectangles stay well inside the board so moved ones never leave it.
  TRect RandomRect() {
    // Ends reach at most 24 + 10 = 34; moved by -4 to 4, pixels stay within -4 .. 37.
    int l = Pick(0, 24), t = Pick(0, 24);
    // One rectangle in ten has no width. Height is at least 1, so comparing left with right is
    // enough to tell whether there is area.
    int w = Pick(0, 9) == 0 ? 0 : Pick(1, 10), h = Pick(1, 10);
    return TRect{l, t, l + w, t + h};
  }
  void Fill(Region& r, Bits& model) {
    r.Clear();
    model.reset();
    for (int n = Pick(0, 6); n > 0; --n) {
      TRect rect = RandomRect();
      r.CombineRect(&rect, kRegionUnion);
      model |= BitsOfRect(rect);
    }
  }
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

 private:
  std::mt19937 m_rng;
};

Bits Apply(const Bits& a, const Bits& b, int op) {
  switch (op) {
    case kRegionCopy:
      return b;
    case kRegionUnion:
      return a | b;
    case kRegionIntersect:
      return a & b;
    case kRegionSubtract:
      return a & ~b;
    default:
      return a ^ b;
  }
}

// Returns an empty string when all 40 steps agree, else the first mismatch. Region a and its model
// ma carry over from step to step, so later ops work on spans that earlier ones left behind.
std::string RunRound(uint32_t seed) {
  Round round(seed);
  Region a, b;
  Bits ma, mb;
  round.Fill(a, ma);
  for (int step = 0; step < 40; ++step) {
    std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": ";
    int kind = round.Pick(0, 9);
    if (kind < 6) {
      round.Fill(b, mb);
      int op = round.Pick(kRegionCopy, kRegionXor);
      int dx = round.Pick(-4, 4), dy = round.Pick(-4, 4);
      bool answer = a.Combine(&b, dx, dy, op);
      ma = Apply(ma, Moved(mb, dx, dy), op);
      // ma already holds the result here: intersection and exclusive-or answer whether anything is
      // left, while the other ops answer true even for an empty result.
      bool expect = op == kRegionIntersect || op == kRegionXor ? ma.any() : true;
      if (answer != expect) return where + "answer of op " + std::to_string(op);
    } else if (kind < 9) {
      TRect rect = round.RandomRect();
      int op = round.Pick(kRegionCopy, kRegionSubtract);
      a.CombineRect(&rect, op);
      // Without width, copy and intersection empty the model; the other ops leave it alone.
      if (op == kRegionCopy || op == kRegionIntersect || rect.left < rect.right) ma = Apply(ma, BitsOfRect(rect), op);
    } else {
      // The model stays untouched, because merging spans must not change any pixel.
      a.Compact();
    }
    if (BitsOf(&a) != ma) return where + "pixels differ: " + Describe(SpansOf(&a));
    std::string problems = InvariantProblems(&a);
    if (!problems.empty()) return where + problems;
    // BitsOf ignores pixels off the board and merges overlapping spans, so the pixel comparison
    // alone would miss both.
    if (a.GetArea() != static_cast<int64_t>(ma.count())) return where + "area";
    // Queries agree with the model.
    TRect probe = round.RandomRect();
    Bits pb = BitsOfRect(probe);
    // A rectangle without width has no pixels in the model, yet the region can count it as
    // contained and overlapping, so these two queries are compared only for rectangles with area.
    bool hasArea = probe.left < probe.right;
    if (hasArea && a.IntersectsRect(&probe) != (ma & pb).any()) return where + "IntersectsRect";
    if (hasArea && a.ContainsRect(&probe) != (ma.any() && (pb & ~ma).none())) return where + "ContainsRect";
    TPoint p{round.Pick(0, 36), round.Pick(0, 36)};
    if (a.ContainsPoint(&p) != ma.test(Index(p.x, p.y))) return where + "ContainsPoint";
    // b was combined through an offset but not moved itself, so mb still describes it, even in
    // steps that did not refill it.
    if (a.Equals(&b) != (ma == mb)) return where + "Equals";
    if (a.IntersectsRegion(&b, 0, 0) != (ma & mb).any()) return where + "IntersectsRegion";
  }
  return "";
}

}  // namespace

TEST(RegionModel, EveryOpAgreesWithThePixelModel) {
  if (const char* only = std::getenv("ZB2_REGION_SEED")) {
    EXPECT_EQ("", RunRound(static_cast<uint32_t>(std::strtoul(only, nullptr, 10))));
    return;
  }
  // The assertion ends the loop at the first failing seed.
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    std::string failure = RunRound(seed);
    ASSERT_EQ("", failure);
  }
}
