// FillBarGeometry: where a fill bar's bar, its two parts and its handle lie in a window of a size
// at a real position (0 to 1), and the track over which pointer positions map to positions. Every
// edge is an alignment (a fraction of the window's or the bar's size) plus a pixel offset,
// truncated toward zero.
//
// The handle's inner extent limits its travel so that it stays inside the bar; it runs along the
// bar, so a vertical bar measures it by the bar's height.
#pragma once

#include "toolkit/IRegion.h"

struct FillBarLayout {
  TRect bar;
  TRect first;   // from the bar's start to the position (with the fill offsets)
  TRect second;  // from the position to the bar's end (with the empty offsets)
  TRect handle;  // empty without a handle
  double handleX;
  double handleY;
};

struct FillBarGeometry {
  bool vertical = false;
  bool hasHandle = false;
  TRect barOffset{0, 0, 0, 0};
  TRect innerHandleOffset{0, 0, 0, 0};
  TRect outerHandleOffset{0, 0, 0, 0};
  TRect fillOffset{0, 0, 0, 0};
  TRect emptyOffset{0, 0, 0, 0};
  TRectF barAlign{0, 0, 1, 1};
  TRectF innerHandleAlign{0, 0, 0, 0};
  TRectF outerHandleAlign{0, 0, 0, 0};

  TRect Bar(int32_t width, int32_t height) const;
  FillBarLayout Layout(int32_t width, int32_t height, double position) const;
  TRect Track(int32_t width, int32_t height) const;
  // Whether moving between the two real positions moves a drawn pixel.
  bool MovesDrawing(int32_t width, int32_t height, double oldPosition, double newPosition) const;

 private:
  // The handle's travel-limiting extent along the bar.
  int32_t InnerExtent(const TRect& bar) const;
};
