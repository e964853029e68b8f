// Lines and ellipses: plain runs and sloped lines pixel by pixel, the anti-aliased line's width and
// thin-line colour, the dissolve counter along a line, the ellipse's exchanged axes and its
// refusals.
#include <gtest/gtest.h>

#include <vector>

#include "surface/kernels/BlendKernels.h"
#include "surface/tests/SurfaceTestSupport.h"

namespace {

using surfacetest::S;
using namespace blend;

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kAll = 0xF;

bool Line(S& s, TPointF a, TPointF b, bool antialias, double width = 1, uint32_t colour = kWhite,
          uint32_t alphaFlags = 0, uint32_t opacity = 256) {
  return s->DrawLine(&a, &b, colour, kAll, alphaFlags, width, opacity, antialias);
}

// The rows drawn in each column (or columns in each row) of a one-pixel line.
std::vector<int> DrawnAlong(S& s, int count, bool columns) {
  std::vector<int> at;
  for (int i = 0; i < count; ++i) {
    int found = -1, n = 0;
    for (int j = 0; j < 16; ++j)
      if ((columns ? s.At(i, j) : s.At(j, i)) != kBlack) found = j, ++n;
    at.push_back(n == 1 ? found : -1 - n);
  }
  return at;
}

}  // namespace

using Lines = surfacetest::Bound;

TEST_F(Lines, PlainLines) {
  struct Case {
    const char* name;
    TPointF from, to;
    bool columns;  // one pixel per column (else per row)
    std::vector<int> along;
  };
  const Case cases[] = {
      {"within one row: a horizontal run", {0.5, 3.2}, {9.7, 3.9}, true, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {"rising to a whole pixel ends in it", {0, 0}, {9, 3}, true, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3}},
      {"falling", {0, 3}, {9, 0}, true, {3, 2, 2, 2, 1, 1, 1, 0, 0, 0}},
      {"steep: one pixel per row", {0, 0}, {3, 9}, false, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3}},
      {"given backwards, the same pixels", {9, 3}, {0, 0}, true, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3}},
      {"vertical", {4.2, 1}, {4.9, 8}, false, {-1, 4, 4, 4, 4, 4, 4, 4, 4, -1}},
  };
  for (const Case& c : cases) {
    S s(16, 16, false, kBlack);
    EXPECT_TRUE(Line(s, c.from, c.to, false)) << c.name;
    EXPECT_EQ(c.along, DrawnAlong(s, static_cast<int>(c.along.size()), c.columns)) << c.name;
  }
  // Clipped: only the part inside the clip is drawn, the pixels it keeps are those of the whole line.
  S whole(16, 16, false, kBlack), clipped(16, 16, false, kBlack);
  Line(whole, {-5, -2}, {20, 9}, false);
  TRect clip{3, 0, 11, 16};
  clipped->SetClip(&clip);
  Line(clipped, {-8, -2}, {17, 9}, false);  // the same line in clip-relative coordinates
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(x >= 3 && x < 11 ? whole.At(x, y) : kBlack, clipped.At(x, y)) << x << "," << y;
  // A mask plane has no place on a line.
  S s(4, 4, false, kBlack);
  EXPECT_FALSE(Line(s, {0, 0}, {3, 3}, false, 1, kWhite, kMaskPlane));
}

// A row of eleven pixels with DISSOLVE takes eleven consecutive counter values, from x + 1024 y of
// its first pixel in drawing coordinates.
TEST_F(Lines, DissolveCountsAlongTheRow) {
  S s(32, 16, false, kBlack);
  TPoint origin{7, 2};
  s->SetOrigin(&origin);
  // Opacity 128 without alpha modes blends with alpha 127: the choice is DissolveHash(n) <= 127.
  ASSERT_TRUE(Line(s, {10, 7}, {20, 7}, false, 1, kWhite, kBlendDissolve | kOpacity, 128));
  const uint32_t seed = 10 + 1024 * 7;
  int taken = 0;
  for (int i = 0; i < 11; ++i) {
    const bool take = DissolveHash(seed + static_cast<uint32_t>(i)) <= 127;
    EXPECT_EQ(take ? kWhite : kBlack, s.At(10 - 7 + i, 7 - 2)) << i;
    taken += take;
  }
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, 11);  // the hash really chooses
  EXPECT_EQ(taken, s.CountNot(kBlack));
}

TEST_F(Lines, AntialiasedWidths) {
  // Width 0.5: drawn one pixel wide, every channel of the colour times 127 >> 8 (255 -> 126).
  S thin(16, 8, false, 0);
  ASSERT_TRUE(Line(thin, {2, 3}, {12, 3}, true, 0.5));
  EXPECT_EQ(0x7E7E7E7Eu, thin.At(7, 3));
  EXPECT_EQ(0u, thin.At(7, 2));
  EXPECT_EQ(0u, thin.At(7, 4));
  // Width 1 along a row: the centre row full, nothing beside it.
  S one(16, 8, false, kBlack);
  ASSERT_TRUE(Line(one, {2, 3}, {12, 3}, true, 1));
  EXPECT_EQ(kWhite, one.At(7, 3));
  EXPECT_EQ(kBlack, one.At(7, 2));
  // Width 3 on a half-pixel centre line: two full rows and the rows beside them half covered.
  S wide(16, 8, false, kBlack);
  ASSERT_TRUE(Line(wide, {2, 3.5}, {12, 3.5}, true, 3));
  EXPECT_EQ(kWhite, wide.At(7, 3));
  EXPECT_EQ(kWhite, wide.At(7, 4));
  EXPECT_EQ(wide.At(7, 2), wide.At(7, 5));
  EXPECT_NE(kBlack, wide.At(7, 2));
  EXPECT_NE(kWhite, wide.At(7, 2));
  EXPECT_EQ(kBlack, wide.At(7, 1));
  // A diagonal is symmetric about its centre line.
  S diagonal(16, 16, false, kBlack);
  ASSERT_TRUE(Line(diagonal, {2, 2}, {13, 13}, true, 2));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(diagonal.At(x, y), diagonal.At(y, x)) << x << "," << y;
  // Refusals: equal end points, no width.
  EXPECT_FALSE(Line(one, {5, 5}, {5, 5}, true, 1));
  EXPECT_FALSE(Line(one, {1, 1}, {5, 5}, true, 0));
}

TEST_F(Lines, Ellipses) {
  auto ellipse = [](S& s, TPointF c, TPointF r, double width, bool filled) {
    return s->DrawEllipse(&c, &r, kWhite, kAll, 0, 256, width, filled, true);
  };
  // Radii 20 and 10 run by columns (the axes exchanged); 10 and 20 by rows. Both are the same
  // ellipse turned: each pixel of one is the mirrored pixel of the other.
  S wide(64, 64, false, kBlack), tall(64, 64, false, kBlack);
  ASSERT_TRUE(ellipse(wide, {32, 32}, {20, 10}, 2, false));
  ASSERT_TRUE(ellipse(tall, {32, 32}, {10, 20}, 2, false));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(wide.At(x, y), tall.At(y, x)) << x << "," << y;
  // On the outline, on both axes: full coverage (255 * 255 >> 8 = 254 of the colour).
  EXPECT_EQ(0xFFFEFEFEu, wide.At(52, 32));
  EXPECT_EQ(0xFFFEFEFEu, wide.At(32, 42));
  EXPECT_EQ(kBlack, wide.At(32, 32));  // the inside of an outline
  EXPECT_EQ(kBlack, wide.At(32, 52));
  // A filled circle: the inside full, symmetric, nothing beyond the radius and a pixel.
  S disc(32, 32, false, kBlack);
  ASSERT_TRUE(ellipse(disc, {16, 16}, {8, 8}, 1, true));
  EXPECT_EQ(kWhite, disc.At(16, 16));
  EXPECT_EQ(kWhite, disc.At(22, 16));
  EXPECT_EQ(kBlack, disc.At(26, 16));
  // Mirrored left to right and top to bottom: the edge's distances, refined pixel by pixel inwards
  // on the left and outwards on the right, come out the same.
  for (int y = 1; y < 32; ++y)
    for (int x = 1; x < 32; ++x) {
      EXPECT_EQ(disc.At(x, y), disc.At(32 - x, y)) << x << "," << y;
      EXPECT_EQ(disc.At(x, y), disc.At(x, 32 - y)) << x << "," << y;
    }
  // A small circle (drawn in double precision) covers its centre.
  S small(8, 8, false, kBlack);
  ASSERT_TRUE(ellipse(small, {4, 4}, {1.5, 1.5}, 1, true));
  EXPECT_EQ(kWhite, small.At(4, 4));
  // Nothing to draw: a radius of 0 or less answers false (it drew nothing); no width is refused.
  S none(8, 8, false, kBlack);
  EXPECT_FALSE(ellipse(none, {4, 4}, {0, 3}, 1, true));
  EXPECT_FALSE(ellipse(none, {4, 4}, {-2, -2}, 1, false));
  EXPECT_FALSE(ellipse(none, {4, 4}, {3, 3}, 0, false));
  EXPECT_FALSE(ellipse(none, {40, 40}, {3, 3}, 1, false));  // outside the clip
  EXPECT_EQ(0, none.CountNot(kBlack));
}
