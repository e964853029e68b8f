// How a painted region joins a pass's screen update: as it is, or as its bounding box.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/paint/WindowPainter.h"

namespace {

void Fill(Region& region, const std::vector<TRect>& rects) {
  for (const TRect& r : rects) region.CombineRect(&r, kRegionUnion);
}

// n single-pixel-high rows of width w, each a span of its own (rows 3 apart when spaced).
std::vector<TRect> Rows(int n, int w, bool spaced) {
  std::vector<TRect> rows;
  for (int i = 0; i < n; ++i) {
    const int y = spaced ? 3 * i : i;
    rows.push_back(TRect{i % 2, y, i % 2 + w, y + 1});  // staggered, so rows do not merge
  }
  return rows;
}

}  // namespace

TEST(UpdateRegion, ExactForFewSpansSparseRegionsAndExactWindowsElseTheBox) {
  struct Case {
    const char* what;
    std::vector<TRect> painted;
    bool exactOnly;
    bool asBox;
  };
  const std::vector<Case> cases = {
      {"one rectangle", {TRect{10, 10, 50, 40}}, false, false},
      {"seven spans", Rows(7, 20, false), false, false},
      {"eight compact spans", Rows(8, 20, false), false, true},
      {"eight compact spans, layered or dithering", Rows(8, 20, false), true, false},
      // Rows 3 apart: the box (21 x 22) holds more than twice the 8 x 20 pixels painted.
      {"eight sparse spans", Rows(8, 20, true), false, false},
      {"two far corners", {TRect{0, 0, 5, 5}, TRect{95, 95, 100, 100}}, false, false},
  };
  for (const Case& c : cases) {
    Region painted(RegionLocking::None);
    Fill(painted, c.painted);
    Region update(RegionLocking::None);
    const TRect before{200, 200, 210, 210};
    update.CombineRect(&before, kRegionCopy);
    AddToUpdate(&update, painted, c.exactOnly);
    Region expected(RegionLocking::None);
    expected.CombineRect(&before, kRegionCopy);
    if (c.asBox)
      expected.CombineRect(painted.GetBounds(), kRegionUnion);
    else
      expected.Combine(&painted, 0, 0, kRegionUnion);
    EXPECT_TRUE(update.Equals(&expected)) << c.what;
  }
}
