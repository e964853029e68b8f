// PolygonFill: how one row of polygon coverage becomes spans. The coverage library reports each
// row as a running value at its start and steps {x, delta} with x increasing; full coverage is
// 255 x 65536, and a pixel is inside when its alpha, bits 16 to 23 of the running value, is at least
// 128 (half covered). Inside runs separated by a single outside pixel become one span.
#pragma once

#include <cstdint>

class Region;

struct CoverageStep {
  int x;
  int delta;  // with 16 fractional bits
};

struct PolygonFill {
  Region* region;
  int x0, y0, x1, y1;  // the render box

  // Appends the row's spans at the end of the region's list.
  static void Row(void* fill, int y, int start, CoverageStep* steps, int count);
};
