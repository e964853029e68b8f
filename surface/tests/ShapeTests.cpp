// Shapes: rectangle frames, rounded rectangles and polygons filled and stroked through the coverage
// library.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/art/LibArt.h"
#include "surface/tests/SurfaceTestSupport.h"

namespace {

using surfacetest::S;

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kAll = 0xF;

int32_t Polygon(S& s, const std::vector<TPointF>& v, bool antialias) {
  return s->FillPolygon(v.data(), static_cast<int32_t>(v.size()), kWhite, kAll, 0, 256, antialias);
}

std::vector<TPointF> Reversed(std::vector<TPointF> v) { return std::vector<TPointF>(v.rbegin(), v.rend()); }

}  // namespace

using Shapes = surfacetest::Bound;

TEST_F(Shapes, RectangleFrames) {
  S s(16, 16, false, kBlack);
  TRectF r{0, 0, 10, 10};
  EXPECT_TRUE(s->DrawRectFrame(&r, 1, 1, kWhite, kAll, 0, 256, false));
  EXPECT_EQ(36, s.CountNot(kBlack));  // exactly the border of 10 x 10
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(kWhite, s.At(i, 0));
    EXPECT_EQ(kWhite, s.At(0, i));
    EXPECT_EQ(kWhite, s.At(9, i));
    EXPECT_EQ(kWhite, s.At(i, 9));
  }
  EXPECT_EQ(kBlack, s.At(1, 1));
  // Thicker sides, fractional coordinates floored without antialias.
  S thick(16, 16, false, kBlack);
  TRectF f{1.7, 1.2, 12.9, 9.5};
  EXPECT_TRUE(thick->DrawRectFrame(&f, 2, 3, kWhite, kAll, 0, 256, false));
  EXPECT_EQ(11 * 8 - 7 * 2, thick.CountNot(kBlack));  // {1, 1, 12, 9} less its inside {3, 4, 10, 6}
  TRectF backwards{10, 0, 0, 10};
  EXPECT_FALSE(s->DrawRectFrame(&backwards, 1, 1, kWhite, kAll, 0, 256, false));
}

TEST_F(Shapes, RoundedRectangles) {
  TRectF backwards{10, 0, 5, 10};
  S s(16, 16, false, kBlack);
  EXPECT_FALSE(s->FillRoundRect(&backwards, 2, 2, kWhite, kAll, 0, 256, true));
  EXPECT_FALSE(s->DrawRoundRectFrame(&backwards, 2, 2, 1, kWhite, kAll, 0, 256, true));
  // No radius: the three bands cover the rectangle exactly.
  TRectF r{2, 3, 12, 11};
  EXPECT_TRUE(s->FillRoundRect(&r, 0, 0, kWhite, kAll, 0, 256, false));
  EXPECT_EQ(10 * 8, s.CountNot(kBlack));
  EXPECT_EQ(kWhite, s.At(2, 3));
  EXPECT_EQ(kWhite, s.At(11, 10));
  // With a radius the corners are cut, the rest is full and the shape mirrors itself.
  S round(32, 32, false, kBlack);
  TRectF big{4, 4, 28, 28};
  EXPECT_TRUE(round->FillRoundRect(&big, 6, 6, kWhite, kAll, 0, 256, true));
  EXPECT_EQ(kBlack, round.At(4, 4));
  EXPECT_EQ(kWhite, round.At(16, 16));
  EXPECT_EQ(kWhite, round.At(4, 16));
  EXPECT_EQ(kWhite, round.At(16, 4));
  EXPECT_EQ(kWhite, round.At(7, 7));
  EXPECT_NE(kBlack, round.At(6, 6));  // on the arc: partly covered
  for (int y = 0; y < 32; ++y)
    for (int x = 4; x < 28; ++x) EXPECT_EQ(round.At(x, y), round.At(31 - x, y)) << x << "," << y;
  // The frame: the border drawn, the inside left alone.
  S frame(32, 32, false, kBlack);
  EXPECT_TRUE(frame->DrawRoundRectFrame(&big, 6, 6, 2, kWhite, kAll, 0, 256, true));
  EXPECT_EQ(kBlack, frame.At(16, 16));
  EXPECT_NE(kBlack, frame.At(16, 4));
  EXPECT_NE(kBlack, frame.At(4, 16));
  EXPECT_EQ(kBlack, frame.At(4, 4));
}

TEST_F(Shapes, Polygons) {
  // A square with fractional sides, and a pentagon, each given in both turning directions.
  const std::vector<std::vector<TPointF>> shapes = {
      {{2.3, 2.6}, {12.7, 2.6}, {12.7, 11.2}, {2.3, 11.2}},
      {{8, 1}, {14.5, 6}, {12, 14.2}, {4, 14.2}, {1.5, 6}},
  };
  for (bool antialias : {false, true}) {
    for (const auto& shape : shapes) {
      S forward(16, 16, false, kBlack), backward(16, 16, false, kBlack);
      EXPECT_GT(Polygon(forward, shape, antialias), 0);
      EXPECT_GT(Polygon(backward, Reversed(shape), antialias), 0);
      EXPECT_EQ(forward.Pixels(), backward.Pixels()) << antialias;
      EXPECT_EQ(kWhite, forward.At(8, 8));
      EXPECT_EQ(kBlack, forward.At(0, 0));
    }
  }
  // Without antialias a pixel is drawn only when half covered or more: row 2 is covered 0.4 by the
  // square from y = 2.6, row 11 0.2 (to 11.2); with the edges at 2.4 and 11.6, both rows are drawn.
  S below(16, 16, false, kBlack), above(16, 16, false, kBlack);
  Polygon(below, {{2, 2.6}, {12, 2.6}, {12, 11.2}, {2, 11.2}}, false);
  Polygon(above, {{2, 2.4}, {12, 2.4}, {12, 11.6}, {2, 11.6}}, false);
  EXPECT_EQ(kBlack, below.At(6, 2));
  EXPECT_EQ(kBlack, below.At(6, 11));
  EXPECT_EQ(kWhite, below.At(6, 3));
  EXPECT_EQ(kWhite, above.At(6, 2));
  EXPECT_EQ(kWhite, above.At(6, 11));
  EXPECT_EQ(10 * 8, below.CountNot(kBlack));
  // With antialias the partly covered row is blended, not left.
  S soft(16, 16, false, kBlack);
  Polygon(soft, {{2, 2.6}, {12, 2.6}, {12, 11.2}, {2, 11.2}}, true);
  EXPECT_NE(kBlack, soft.At(6, 2));
  EXPECT_NE(kWhite, soft.At(6, 2));
  // A repeated vertex (an edge of no length) turns nowhere: the same pixels as without it, in
  // either direction.
  const std::vector<TPointF> once = {{2.3, 2.6}, {12.7, 2.6}, {12.7, 11.2}, {2.3, 11.2}};
  const std::vector<TPointF> repeated = {{2.3, 2.6}, {12.7, 2.6}, {12.7, 2.6}, {12.7, 11.2}, {2.3, 11.2}, {2.3, 11.2}};
  S plain(16, 16, false, kBlack), twice(16, 16, false, kBlack), twiceBack(16, 16, false, kBlack);
  Polygon(plain, once, true);
  Polygon(twice, repeated, true);
  Polygon(twiceBack, Reversed(repeated), true);
  EXPECT_EQ(plain.Pixels(), twice.Pixels());
  EXPECT_EQ(plain.Pixels(), twiceBack.Pixels());
  // Too few points, or a vertex that is not a number.
  EXPECT_EQ(0, Polygon(soft, {{0, 0}, {5, 5}}, true));
  EXPECT_EQ(0, Polygon(soft, {{0, 0}, {5, 5}, {0, std::nan("")}}, true));
  // A stroke: the outline drawn, the inside left alone.
  S stroke(16, 16, false, kBlack);
  const std::vector<TPointF> square = {{3, 3}, {12, 3}, {12, 12}, {3, 12}};
  EXPECT_GT(stroke->StrokePolygon(square.data(), 4, 2, kWhite, kAll, 0, 256, false), 0);
  EXPECT_EQ(kWhite, stroke.At(7, 3));
  EXPECT_EQ(kBlack, stroke.At(7, 7));
  EXPECT_EQ(kBlack, stroke.At(0, 0));
}

TEST_F(Shapes, WithoutTheCoverageLibraryPolygonsAnswerFalse) {
  ASSERT_FALSE(platform::libart::Bind("libart_lgpl_missing.so.0"));
  S s(16, 16, false, kBlack);
  const std::vector<TPointF> square = {{3, 3}, {12, 3}, {12, 12}, {3, 12}};
  EXPECT_EQ(0, Polygon(s, square, true));
  EXPECT_EQ(0, s->StrokePolygon(square.data(), 4, 2, kWhite, kAll, 0, 256, true));
  EXPECT_EQ(0, s.CountNot(kBlack));
  TRectF r{0, 0, 10, 10};
  EXPECT_TRUE(s->DrawRectFrame(&r, 1, 1, kWhite, kAll, 0, 256, false));  // the other shapes still work
  ASSERT_TRUE(platform::libart::Bind(platform::libart::kSoname));
  EXPECT_GT(Polygon(s, square, true), 0);
}
