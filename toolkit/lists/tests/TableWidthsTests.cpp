// Column widths from shares and limits, a boundary dragged through its neighbours and back, the
// heading drop target, and the hover scroller's rate: the table's arithmetic on its own.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/lists/HoverScroll.h"
#include "toolkit/lists/TableWidths.h"

using table::ColumnResize;
using table::ColumnSizing;
using table::ComputeWidths;

namespace {

constexpr int32_t kLarge = 0x7FFFFFFF;

std::vector<ColumnSizing> Columns(std::vector<double> weights, int32_t minimum = 16, int32_t maximum = kLarge) {
  std::vector<ColumnSizing> c;
  for (double w : weights) c.push_back(ColumnSizing{w, minimum, maximum});
  return c;
}

}  // namespace

TEST(TableWidths, SharesWithinLimits) {
  struct Case {
    std::vector<ColumnSizing> columns;
    int32_t width;
    std::vector<int32_t> expected;
  } cases[] = {
      {Columns({0.5, 0.25, 0.25}), 400, {200, 100, 100}},
      // The second and third fall to their minimums in the first pass, the first in the second:
      // minimums win over the content width.
      {Columns({0.5, 0.25, 0.25}), 40, {16, 16, 16}},
      // Every share truncates: 200 / (2/3) x 1/3 falls just short of 100 and the last column
      // takes the pixel.
      {Columns({1.0 / 3, 1.0 / 3, 1.0 / 3}), 300, {100, 99, 101}},
      // A single column takes the whole width whatever its share, unless its limits say otherwise.
      {Columns({0.2}), 333, {333}},
      {Columns({0.2}, 16, 100), 333, {100}},
      // A column held at its maximum leaves the rest to the others.
      {{{0.5, 16, 50}, {0.5, 16, kLarge}}, 400, {50, 350}},
      // Shares of nothing: the last column takes the width, the others their minimums.
      {Columns({0, 0, 0}), 300, {16, 16, 268}},
      {{}, 300, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, ComputeWidths(c.columns, c.width)) << c.width;
}

TEST(TableWidths, ABoundaryPushesItsNeighboursAndWinsThemBack) {
  const std::vector<ColumnSizing> limits = Columns({1.0 / 3, 1.0 / 3, 1.0 / 3});
  std::vector<int32_t> widths{100, 100, 100};
  std::vector<double> weights(3, 1.0 / 3);
  ColumnResize resize(1, widths, weights);
  // The boundary right of the second column at x = 200, dragged to x = 80: the second column stops
  // at its minimum and pushes the first.
  resize.Apply(widths[1] + 80 - 200, limits, 300, &widths, &weights);
  EXPECT_EQ((std::vector<int32_t>{64, 16, 220}), widths);
  EXPECT_DOUBLE_EQ(64.0 / 300, weights[0]);
  // On to x = 150 in the same drag: the first column wins back its starting width.
  resize.Apply(widths[1] + 150 - 80, limits, 300, &widths, &weights);
  EXPECT_EQ((std::vector<int32_t>{100, 50, 150}), widths);
  EXPECT_DOUBLE_EQ(0.5, weights[2]);
}

TEST(TableWidths, EveryColumnStaysWithinItsLimits) {
  struct Case {
    std::vector<ColumnSizing> limits;
    std::vector<int32_t> widths;
    int32_t boundary, wanted;
    std::vector<int32_t> expected;
  } cases[] = {
      // No column left of the first gives way.
      {Columns({0.5, 0.5}), {100, 100}, 0, 100 - 150, {16, 184}},
      // The right column stops at its minimum and pushes the one right of it.
      {Columns({1.0 / 3, 1.0 / 3, 1.0 / 3}), {100, 100, 100}, 0, 250, {250, 16, 34}},
      // The left column's maximum holds; the right one takes only what its own maximum allows.
      {{{0.5, 16, 120}, {0.5, 16, kLarge}}, {100, 100}, 0, 180, {120, 80}},
      {{{0.5, 16, kLarge}, {0.5, 16, 110}}, {100, 100}, 0, 20, {90, 110}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> widths = c.widths;
    std::vector<double> weights(widths.size(), 1.0 / widths.size());
    ColumnResize(c.boundary, widths, weights).Apply(c.wanted, c.limits, 200 + 100 * (widths.size() == 3), &widths,
                                                     &weights);
    EXPECT_EQ(c.expected, widths) << c.wanted;
    for (size_t i = 0; i < widths.size(); ++i) {
      EXPECT_GE(widths[i], c.limits[i].minimum);
      EXPECT_LE(widths[i], c.limits[i].maximum);
    }
  }
}

TEST(TableWidths, AHeadingLandsBeforeTheFirstMiddleRightOfThePointer) {
  const std::vector<int32_t> widths{100, 100, 100};  // middles at 50, 150, 250
  struct Case {
    int32_t dragged, x, target;
  } cases[] = {{2, 10, 0}, {2, 120, 1}, {0, 160, 2}, {0, 260, 3}, {0, 120, 0} /* its own place or the next */,
               {1, 40, 0},  {1, 240, 1} /* before column 2: the next place */};
  for (const Case& c : cases) EXPECT_EQ(c.target, table::DragTarget(widths, c.dragged, c.x)) << c.x;
}

TEST(HoverScroll, TenPixelsBelowScrollsFiftyPixelsASecondAfterHalfASecond) {
  table::HoverScroll hover;
  const table::HoverScroll::Settings settings{50, 500};
  // A view 200 high, the pointer at y = 209: 10 pixels beyond the bottom edge. Passes every 16 ms.
  int32_t scrolled = 0, firstAt = -1;
  for (uint32_t t = 0; t <= 2500; t += 16) {
    int32_t dy = hover.Pass(10000 + t, 50, 209, 100, 200, settings).dy;
    if (dy && firstAt < 0) firstAt = static_cast<int32_t>(t);
    scrolled += dy;
  }
  EXPECT_GE(firstAt, 500);
  EXPECT_LE(firstAt, 540);
  // 2 s of scrolling at 50 pixels a second, whole pixels only.
  EXPECT_NEAR(100, scrolled, 1);
  // Above the top scrolls up; inside the view nothing.
  table::HoverScroll up;
  int32_t upward = 0;
  for (uint32_t t = 0; t <= 1500; t += 10) upward += up.Pass(t, 50, -10, 100, 200, settings).dy;
  EXPECT_NEAR(-50, upward, 1);
  EXPECT_EQ(0, up.Pass(1600, 50, 100, 100, 200, settings).dy);
}

TEST(HoverScroll, NoSpeedNoScrolling) {
  for (int32_t speed : {0, -50}) {
    table::HoverScroll hover;
    int32_t scrolled = 0;
    for (uint32_t t = 0; t <= 3000; t += 16) scrolled += hover.Pass(t, 50, 400, 100, 200, {speed, 500}).dy;
    EXPECT_EQ(0, scrolled) << speed;
  }
  // The horizontal edges scroll only when enabled.
  table::HoverScroll sideways;
  int32_t dx = 0;
  for (uint32_t t = 0; t <= 1500; t += 16) dx += sideways.Pass(t, 109, 50, 100, 200, {50, 500}).dx;
  EXPECT_EQ(0, dx);
  sideways.EnableHorizontal(true);
  for (uint32_t t = 2000; t <= 3500; t += 16) dx += sideways.Pass(t, 109, 50, 100, 200, {50, 500}).dx;
  EXPECT_NEAR(50, dx, 1);
}
