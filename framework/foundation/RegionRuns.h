// RegionRuns: a region made from a grid of pixels, one span per maximal run of inside pixels of a
// row, the form in which surfaces and image layers turn their pixels into window shapes and hit
// areas.
//
// Threading: no state of its own; the region locks itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "toolkit/IRegion.h"

namespace region_runs {

inline int32_t Clamp(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace region_runs

// Replaces out's content by the runs [x0, x1) of each row y of a width x height grid whose pixels
// inside(x, y) accepts, each the span {x0, y, x1, y + 1} moved by (dx, dy): rows top to bottom,
// runs left to right, so the spans meet the region's invariants as they are; then compacts it. A
// grid without inside pixels empties the region.
template <class Inside>
void SetRegionFromRuns(IRegion* out, int32_t width, int32_t height, int64_t dx, int64_t dy, Inside inside) {
  using region_runs::Clamp;
  std::vector<Span> spans;
  for (int32_t y = 0; y < height; ++y) {
    int32_t start = -1;
    // x = width closes a run that reaches the row's end.
    for (int32_t x = 0; x <= width; ++x) {
      const bool in = x < width && inside(x, y);
      if (in && start < 0) start = x;
      if (!in && start >= 0) {
        spans.push_back(Span{Clamp(start + dx), Clamp(y + dy), Clamp(x + dx), Clamp(y + 1 + dy), nullptr});
        start = -1;
      }
    }
  }
  if (spans.empty()) {
    out->Clear();
    return;
  }
  SpanView view{TRect{spans[0].left, spans[0].top, spans[0].right, spans[0].bottom}, static_cast<int32_t>(spans.size()),
                spans.data()};
  for (size_t i = 0; i < spans.size(); ++i) {
    const Span& s = spans[i];
    if (i + 1 < spans.size()) spans[i].next = &spans[i + 1];
    view.bounds = TRect{std::min(view.bounds.left, s.left), std::min(view.bounds.top, s.top),
                        std::max(view.bounds.right, s.right), std::max(view.bounds.bottom, s.bottom)};
  }
  out->SetSpans(&view);
  out->Compact();
}
