/*
 * Computes a fill bar's rectangles from alignments, pixel offsets and a position, without keeping
 * any state between calls. Each calculation starts from Bar, which places the bar in the window;
 * Layout then splits it at the position and places the handle, and Track shortens it to the
 * stretch the handle's centre can travel. Layout and Track share InnerExtent, so drawing and
 * pointer mapping agree to within rounding.
 */
#include "zml/widgets/ZmlFillBarGeometry.h"

#include "framework/foundation/NumberCasts.h"

namespace {

// Moves each edge by its own amount, so it can resize as well: 2,2,-2,-2 shrinks the rectangle by
// 2 pixels on each side.
TRect Offset(TRect r, const TRect& by) {
  return TRect{r.left + by.left, r.top + by.top, r.right + by.right, r.bottom + by.bottom};
}

}  // namespace

TRect FillBarGeometry::Bar(int32_t width, int32_t height) const {
  return TRect{TruncateToInt32(barAlign.left * width + barOffset.left),
               TruncateToInt32(barAlign.top * height + barOffset.top),
               TruncateToInt32(barAlign.right * width + barOffset.right),
               TruncateToInt32(barAlign.bottom * height + barOffset.bottom)};
}

int32_t FillBarGeometry::InnerExtent(const TRect& bar) const {
  if (vertical) {
    const double barH = bar.bottom - bar.top;
    return TruncateToInt32((barH * innerHandleAlign.bottom + innerHandleOffset.bottom) -
                           (barH * innerHandleAlign.top + innerHandleOffset.top));
  }
  const double barW = bar.right - bar.left;
  return TruncateToInt32((barW * innerHandleAlign.right + innerHandleOffset.right) -
                         (barW * innerHandleAlign.left + innerHandleOffset.left));
}

// The position is not clamped here; callers keep it within 0 to 1.
FillBarLayout FillBarGeometry::Layout(int32_t width, int32_t height, double position) const {
  FillBarLayout out{};
  const TRect bar = Bar(width, height);
  out.bar = bar;
  const double barW = bar.right - bar.left;
  const double barH = bar.bottom - bar.top;
  int32_t split = 0;
  if (!hasHandle) {
    if (vertical) {
      split = bar.top + TruncateToInt32(barH * position);
      out.handleX = (bar.left + bar.right) * 0.5;
      out.handleY = split;
    } else {
      split = bar.left + TruncateToInt32(barW * position);
      out.handleX = split;
      out.handleY = (bar.top + bar.bottom) * 0.5;
    }
  } else {
    const int32_t e = InnerExtent(bar);
    const TRect& o = outerHandleOffset;
    const TRectF& a = outerHandleAlign;
    const int32_t handleW = TruncateToInt32((a.right - a.left) * barW + (o.right - o.left));
    const int32_t handleH = TruncateToInt32((a.bottom - a.top) * barH + (o.bottom - o.top));
    if (vertical) {
      const double yc = (barH - e) * position + e * 0.5 + bar.top;
      out.handle.left = bar.left + TruncateToInt32(barW * a.left + o.left);
      out.handle.top = TruncateToInt32(barH * a.top + o.top + yc);
      split = TruncateToInt32(yc);
      out.handleX = (bar.left + bar.right) * 0.5;
      out.handleY = yc;
    } else {
      // The centre stays half the inner extent away from both ends: a bar from 0 to 200 with e =
      // 20 gives 10 at position 0, 55 at 0.25 and 190 at 1.
      const double xc = (barW - e) * position + e * 0.5 + bar.left;
      out.handle.left = TruncateToInt32(barW * a.left + o.left + xc);
      out.handle.top = bar.top + TruncateToInt32(barH * a.top + o.top);
      split = TruncateToInt32(xc);
      out.handleX = xc;
      out.handleY = (bar.top + bar.bottom) * 0.5;
    }
    // Built from the truncated corner plus a fixed size, so the handle does not change size by a
    // pixel as it moves.
    out.handle.right = out.handle.left + handleW;
    out.handle.bottom = out.handle.top + handleH;
  }
  if (vertical) {
    out.first = TRect{bar.left, bar.top, bar.right, split};
    out.second = TRect{bar.left, split, bar.right, bar.bottom};
  } else {
    out.first = TRect{bar.left, bar.top, split, bar.bottom};
    out.second = TRect{split, bar.top, bar.right, bar.bottom};
  }
  // Applied after the split, so the parts may overlap or leave a gap at the position.
  out.first = Offset(out.first, fillOffset);
  out.second = Offset(out.second, emptyOffset);
  return out;
}

TRect FillBarGeometry::Track(int32_t width, int32_t height) const {
  TRect bar = Bar(width, height);
  if (!hasHandle) return bar;
  const int32_t e = InnerExtent(bar);
  // The end loses e - h, so an odd extent is taken off in full: 21 on a bar from 0 to 200 gives 10
  // to 189.
  const int32_t h = TruncateToInt32(e * 0.5);
  if (vertical) {
    bar.bottom = bar.bottom - e + h;
    bar.top += h;
  } else {
    bar.right = bar.right - e + h;
    bar.left += h;
  }
  return bar;
}

bool FillBarGeometry::MovesDrawing(int32_t width, int32_t height, double oldPosition, double newPosition) const {
  const TRect bar = Bar(width, height);
  // Measured over the whole bar: at 200 pixels, 0.25 and 0.254 both give 50, while 0.26 gives 52
  // and counts as a move.
  const double length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
  return TruncateToInt32(oldPosition * length) != TruncateToInt32(newPosition * length);
}
