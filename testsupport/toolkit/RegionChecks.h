// Checks of regions for the suites: the spans as a list of rectangles, the invariants every region
// keeps (disjoint spans with width and height, ordered by top then left, count and bounds right),
// and the pixel set.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/IRegion.h"

namespace testsupport {

inline std::vector<TRect> SpansOf(IRegion* r) {
  std::vector<TRect> out;
  SpanView view;
  if (!r->LockSpans(&view)) return out;
  for (Span* s = view.first; s; s = s->next) out.push_back(TRect{s->left, s->top, s->right, s->bottom});
  r->UnlockSpans(&view);
  return out;
}

inline std::string Describe(const std::vector<TRect>& spans) {
  std::ostringstream out;
  for (const TRect& s : spans) out << "(" << s.left << "," << s.top << "," << s.right << "," << s.bottom << ")";
  return out.str();
}

inline std::set<std::pair<int, int>> PixelsOf(IRegion* r) {
  std::set<std::pair<int, int>> out;
  for (const TRect& s : SpansOf(r))
    for (int y = s.top; y < s.bottom; ++y)
      for (int x = s.left; x < s.right; ++x) out.insert({x, y});
  return out;
}

// Empty when the region keeps every invariant, else what is wrong.
inline std::string InvariantProblems(IRegion* r) {
  std::vector<TRect> spans = SpansOf(r);
  SpanView view{{0, 0, 0, 0}, 0, nullptr};
  bool locked = r->LockSpans(&view);
  if (locked) r->UnlockSpans(&view);
  const TRect& b = *r->GetBounds();
  std::ostringstream out;
  if (spans.empty()) {
    if (b.left || b.top || b.right || b.bottom) out << "empty region with bounds; ";
    if (r->IsNotEmpty()) out << "empty region says not empty; ";
    return out.str();
  }
  if (view.count != static_cast<int>(spans.size())) out << "count " << view.count << " for " << spans.size() << "; ";
  TRect u = spans[0];
  for (size_t i = 0; i < spans.size(); ++i) {
    const TRect& s = spans[i];
    if (s.left >= s.right || s.top >= s.bottom) out << "span " << i << " without area; ";
    if (i > 0) {
      const TRect& p = spans[i - 1];
      if (p.top > s.top || (p.top == s.top && p.left >= s.left)) out << "span " << i << " out of order; ";
    }
    for (size_t k = 0; k < i; ++k) {
      const TRect& o = spans[k];
      if (o.left < s.right && s.left < o.right && o.top < s.bottom && s.top < o.bottom)
        out << "spans " << k << " and " << i << " overlap; ";
    }
    u = TRect{std::min(u.left, s.left), std::min(u.top, s.top), std::max(u.right, s.right),
              std::max(u.bottom, s.bottom)};
  }
  if (u.left != b.left || u.top != b.top || u.right != b.right || u.bottom != b.bottom) out << "bounds wrong; ";
  if (out.tellp() > 0) out << Describe(spans);
  return out.str();
}

}  // namespace testsupport
