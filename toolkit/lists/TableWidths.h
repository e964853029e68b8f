// TableWidths: the arithmetic of a table's column widths, apart from the element so that it can be
// checked on its own: widths from the columns' shares and limits, a boundary dragged between two
// columns (pushing neighbours that give way and winning width back for them on the way back), and
// the column a heading dragged to x lands before.
#pragma once

#include <cstdint>
#include <vector>

namespace table {

struct ColumnSizing {
  double weight;  // the column's share of the table width; the shares add up to 1
  int32_t minimum;
  int32_t maximum;
};

// Widths for a content width. Columns whose share falls outside their limits are fixed at the limit
// and leave the rest to the others, pass after pass until a pass fixes none; the last column takes
// what is left, so that the widths fill the content width unless the minimums exceed it.
std::vector<int32_t> ComputeWidths(const std::vector<ColumnSizing>& columns, int32_t contentWidth);

// One boundary drag: the widths and weights when it started are its snapshot, so that width a
// neighbour gave up comes back to it by the same numbers when the pointer returns.
class ColumnResize {
 public:
  // boundary: the boundary right of column `boundary` (0 .. count - 2).
  ColumnResize(int32_t boundary, const std::vector<int32_t>& widths, const std::vector<double>& weights);

  struct Result {
    int32_t first = 0, last = 0;  // the columns whose width may have changed, inclusive
  };
  // Gives column `boundary` the width `wanted` as far as limits and neighbours allow; widths is
  // changed in place and every changed column's new share (width / contentWidth) is in weights.
  Result Apply(int32_t wanted, const std::vector<ColumnSizing>& limits, int32_t contentWidth,
               std::vector<int32_t>* widths, std::vector<double>* weights) const;
  int32_t Boundary() const { return m_boundary; }

 private:
  struct Range {
    int32_t first, end;  // columns [first, end)
    int32_t total;       // the new total of their widths
  };
  int32_t Spread(Range range, const std::vector<ColumnSizing>& limits, int32_t contentWidth,
                 std::vector<int32_t>* widths, std::vector<double>* weights) const;

  int32_t m_boundary;
  std::vector<int32_t> m_widths;  // the snapshot
  std::vector<double> m_weights;
};

// The column a heading dropped at x lands before: the first whose middle is not left of x, or the
// column count. A target equal to dragged or dragged + 1 moves nothing and answers dragged.
int32_t DragTarget(const std::vector<int32_t>& widths, int32_t dragged, int32_t x);

}  // namespace table
