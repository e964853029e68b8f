#include "toolkit/lists/TableWidths.h"

#include <algorithm>
#include <numeric>

namespace table {

namespace {

// r / s x w truncated toward zero, 0 once no share is left to divide by (every weight 0).
int32_t ShareOf(double r, double s, double w) { return s > 0 ? static_cast<int32_t>(r / s * w) : 0; }

int32_t Sum(const std::vector<int32_t>& v, int32_t first, int32_t end) {
  return std::accumulate(v.begin() + first, v.begin() + end, 0);
}

}  // namespace

std::vector<int32_t> ComputeWidths(const std::vector<ColumnSizing>& columns, int32_t contentWidth) {
  const int32_t n = static_cast<int32_t>(columns.size());
  std::vector<int32_t> widths(columns.size(), 0);
  std::vector<bool> fixed(columns.size(), false);
  // R and S are what the unfixed columns share; a fixed column takes its width and share out of them.
  double remaining = contentWidth, share = 1.0;
  for (bool fixedOne = true; fixedOne;) {
    fixedOne = false;
    double r = remaining, s = share;
    for (int32_t i = 0; i < n; ++i) {
      if (fixed[i]) continue;
      const ColumnSizing& c = columns[i];
      int32_t g = i == n - 1 ? static_cast<int32_t>(r) : ShareOf(r, s, c.weight);
      if (g <= c.minimum || g >= c.maximum) {
        g = g <= c.minimum ? c.minimum : c.maximum;
        widths[i] = g;
        fixed[i] = true;
        fixedOne = true;
        remaining -= g;
        share -= c.weight;
      }
      r -= g;
      s -= c.weight;
    }
  }
  double r = remaining, s = share;
  for (int32_t i = 0; i < n; ++i) {
    if (fixed[i]) continue;
    widths[i] = i == n - 1 ? static_cast<int32_t>(r) : ShareOf(r, s, columns[i].weight);
    r -= widths[i];
    s -= columns[i].weight;
  }
  return widths;
}

ColumnResize::ColumnResize(int32_t boundary, const std::vector<int32_t>& widths, const std::vector<double>& weights)
    : m_boundary(boundary), m_widths(widths), m_weights(weights) {}

// Spreads range.total over the range's columns by their snapshot weights, each within its limits;
// answers what the range gave up: its width before less its width after (limits may keep it from
// reaching the total asked for, and what it really gave is what the pair may use).
int32_t ColumnResize::Spread(Range range, const std::vector<ColumnSizing>& limits, int32_t contentWidth,
                             std::vector<int32_t>* widths, std::vector<double>* weights) const {
  // The tiny addition keeps a share of exactly m / V x v from truncating one pixel short.
  auto trial = [](double m, double V, double v) { return V > 0 ? static_cast<int32_t>(m / V * (v + 0.000001)) : 0; };
  double V = 0;
  for (int32_t i = range.first; i < range.end; ++i) V += m_weights[i];
  const int32_t before = Sum(*widths, range.first, range.end);
  double m = range.total;
  std::vector<bool> fixed(widths->size(), false);
  for (bool fixedOne = true; fixedOne;) {
    fixedOne = false;
    for (int32_t i = range.first; i < range.end; ++i) {
      if (fixed[i]) continue;
      int32_t w = trial(m, V, m_weights[i]);
      if (w >= limits[i].minimum && w <= limits[i].maximum) continue;
      (*widths)[i] = w < limits[i].minimum ? limits[i].minimum : limits[i].maximum;
      fixed[i] = fixedOne = true;
      m -= (*widths)[i];
      V -= m_weights[i];
    }
  }
  for (int32_t i = range.first; i < range.end; ++i) {
    if (fixed[i]) continue;
    int32_t w = std::clamp(trial(m, V, m_weights[i]), limits[i].minimum, limits[i].maximum);
    (*widths)[i] = w;
    m -= w;
    V -= m_weights[i];
  }
  for (int32_t i = range.first; i < range.end; ++i)
    (*weights)[i] = contentWidth > 0 ? static_cast<double>((*widths)[i]) / contentWidth : 0;
  return before - Sum(*widths, range.first, range.end);
}

ColumnResize::Result ColumnResize::Apply(int32_t a, const std::vector<ColumnSizing>& limits, int32_t contentWidth,
                                         std::vector<int32_t>* widths, std::vector<double>* weights) const {
  const int32_t b = m_boundary, n = static_cast<int32_t>(widths->size());
  std::vector<int32_t>& w = *widths;
  const ColumnSizing &left = limits[b], &right = limits[b + 1];
  int32_t pair = w[b] + w[b + 1];
  // The most column b can have within the pair.
  const int32_t g = std::min(pair - right.minimum, left.maximum);
  const int32_t L = Sum(w, 0, b), R = Sum(w, b + 2, n);
  int32_t Lmin = 0, Rmin = 0;
  for (int32_t i = 0; i < b; ++i) Lmin += limits[i].minimum;
  for (int32_t i = b + 2; i < n; ++i) Rmin += limits[i].minimum;
  const Range none{0, 0, 0};
  Range range = none;
  int32_t o;
  auto bounded = [](int64_t m, int64_t upper) { return static_cast<int32_t>(std::max<int64_t>(0, std::min(m, upper))); };
  if (a < left.minimum) {
    // Column b stops at its minimum and pushes the columns left of it, as far as theirs allow.
    o = left.minimum;
    if (Lmin < L)
      range = Range{0, b, bounded(std::max(a + L - left.minimum, Lmin), int64_t{left.minimum} + right.maximum - pair)};
  } else if (a > g) {
    // Column b + 1 stops at its minimum and pushes the columns right of it.
    o = g;
    if (Rmin < R) range = Range{b + 2, n, bounded(std::max(R + g - a, Rmin), int64_t{left.maximum} - g)};
  } else {
    // Within the pair: neighbours pushed earlier in this drag win their width back, never beyond
    // their widths when the drag started.
    o = a;
    const int32_t S = Sum(m_widths, b + 2, n), SL = Sum(m_widths, 0, b);
    if (pair - a > right.minimum && R < S) range = Range{b + 2, n, std::min(S, R + w[b] - a)};
    if ((range.end == range.first || range.total == 0) && a > left.minimum && L < SL)
      range = Range{0, b, std::min(SL, L + a - left.minimum)};
    else if (range.end != range.first && range.total == 0)
      range = none;
  }
  Result changed{b, b + 1};
  if (range.end > range.first && range.total != 0) {
    const int32_t u = Spread(range, limits, contentWidth, widths, weights);
    pair += u;
    const bool leftRange = range.first < b;
    if ((leftRange && u < 1) || (!leftRange && u >= 1)) o += u;
    if (leftRange) changed.first = 0;
    else changed.last = n - 1;
  }
  // Column b + 1 takes the rest of the pair, and both stay within their limits.
  const int64_t lo = std::max<int64_t>(left.minimum, int64_t{pair} - right.maximum);
  const int64_t hi = std::max<int64_t>(lo, std::min<int64_t>(left.maximum, int64_t{pair} - right.minimum));
  o = static_cast<int32_t>(std::clamp<int64_t>(o, lo, hi));
  w[b] = o;
  w[b + 1] = pair - o;
  for (int32_t i : {b, b + 1}) (*weights)[i] = contentWidth > 0 ? static_cast<double>(w[i]) / contentWidth : 0;
  return changed;
}

int32_t DragTarget(const std::vector<int32_t>& widths, int32_t dragged, int32_t x) {
  int32_t left = 0, target = static_cast<int32_t>(widths.size());
  for (int32_t i = 0; i < static_cast<int32_t>(widths.size()); ++i) {
    if (left + widths[i] / 2 >= x) {
      target = i;
      break;
    }
    left += widths[i];
  }
  return target == dragged || target == dragged + 1 ? dragged : target;
}

}  // namespace table
