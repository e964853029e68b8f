// What the scrollbar and its arrows draw with: plain fills and one-pixel lines without
// anti-aliasing, copied onto the surface (pixel operation 15, alpha operation 0, full opacity),
// and the blend of two colours.
#pragma once

#include <cstdint>

#include "surface/ISurface.h"
#include "toolkit/IRegion.h"

namespace widgets {

constexpr uint32_t kCopyPixels = 15;
constexpr uint32_t kKeepAlpha = 0;
constexpr uint32_t kOpaque = 256;

// Each of the four channels t x a + (1 - t) x b, truncated toward zero.
inline uint32_t BlendColors(double t, uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= static_cast<uint32_t>(t * ca + (1.0 - t) * cb) << shift;
  }
  return out;
}

inline bool Fill(ISurface* target, const TRectF& rect, uint32_t colour) {
  return target->FillRect(&rect, colour, kCopyPixels, kKeepAlpha, kOpaque, false, nullptr);
}

inline bool Line(ISurface* target, double x0, double y0, double x1, double y1, uint32_t colour) {
  const TPointF from{x0, y0}, to{x1, y1};
  return target->DrawLine(&from, &to, colour, kCopyPixels, kKeepAlpha, 1.0, kOpaque, false);
}

// A rectangle filled and edged: right and bottom in one colour, top and left in the other
// (sunken when the light edges are right and bottom, raised the other way round).
inline bool EdgedRect(ISurface* target, const TRectF& r, uint32_t fill, uint32_t rightBottom, uint32_t topLeft) {
  bool drew = Fill(target, r, fill);
  drew |= Line(target, r.right - 1, r.top, r.right - 1, r.bottom - 1, rightBottom);
  drew |= Line(target, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, rightBottom);
  drew |= Line(target, r.left, r.top, r.right - 1, r.top, topLeft);
  drew |= Line(target, r.left, r.top, r.left, r.bottom - 1, topLeft);
  return drew;
}

inline TRect Truncated(const TRectF& r) {
  return TRect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
               static_cast<int32_t>(r.bottom)};
}

}  // namespace widgets
