// What the font suites share: a generated image-font picture with known cells, a font made from
// it, and a check that a drawing equals the glyph blits expected of it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "surface/fonts/ImageFont.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/tests/SurfaceTestSupport.h"

namespace fonttest {

using surfacetest::S;

inline const unsigned short* U(const char16_t* text) { return W(text); }

// A glyph pixel that tells its picture column and row apart from every other.
inline uint32_t GlyphPixel(int32_t x, int32_t y) {
  return 0xFF000000u | static_cast<uint32_t>((x * 37) & 0xFF) << 16 | static_cast<uint32_t>((y * 59) & 0xFF) << 8 |
         static_cast<uint32_t>((x ^ y) & 0xFF);
}

// An image-font picture: the marker row at y0 from x0 holds one opaque white run per cell (the
// runs at the given offsets from x0, with the given widths); column x0 holds `height` opaque white
// rows from y0 + 1 + skip; every other pixel is GlyphPixel (transparent where the marker row has
// no run).
struct Picture {
  struct Run {
    int32_t offset;  // from x0, at least 1
    int32_t width;
  };
  Picture(int32_t width, int32_t rows, int32_t x0_, int32_t y0_, std::vector<Run> runs_, int32_t height_,
          int32_t skip = 0, bool is8Bit = false)
      : x0(x0_), y0(y0_), runs(std::move(runs_)), height(height_), s(width, rows, is8Bit, 0) {
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) s.Put(x, y, is8Bit ? 100 : GlyphPixel(x, y));
    for (int32_t x = x0; x < width; ++x) s.Put(x, y0, 0);
    for (int32_t y = y0 + 1; y < rows; ++y) s.Put(x0, y, 0);
    const uint32_t white = is8Bit ? 255 : 0xFFFFFFFF;
    for (const Run& r : runs)
      for (int32_t x = r.offset; x < r.offset + r.width; ++x) s.Put(x0 + x, y0, white);
    for (int32_t y = y0 + 1 + skip; y < y0 + 1 + skip + height; ++y) s.Put(x0, y, white);
  }
  int32_t x0, y0;
  std::vector<Run> runs;
  int32_t height;
  S s;
};

// A counted object of the core (a font) held for the test.
template <class T>
struct Counted {
  Counted() { p->AddRef(); }
  ~Counted() { p->Release(); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  T* operator->() { return p; }
  T* get() { return p; }
  T* p = new T;
};
using Font = Counted<ImageFont>;

// The layout font of the layout tests: cells of 5 pixels for a to e, 3 for the space, 2 for the
// dot, 12 for W, 7 rows high, spacing 1; no cell for character 0 nor for U+2026.
struct LayoutFont {
  static constexpr int32_t kHeight = 7;
  LayoutFont()
      : picture(80, 12, 0, 0, {{1, 5}, {7, 5}, {13, 5}, {19, 5}, {25, 5}, {31, 3}, {35, 2}, {38, 12}}, kHeight) {
    EXPECT_TRUE(font->Init(picture.s.get(), 0, 0, U(u"abcde .W"), 1, false));
  }
  Picture picture;
  Font font;
};

constexpr uint32_t kCopy = 0xF;  // every channel copied plainly

// The surface a drawing is compared against: the same size, the same ground, and each glyph
// drawn at its expected place (drawing coordinates) with DrawGlyph through the same ramp.
struct Expected {
  char16_t c;
  int32_t x, y;
};
inline void ExpectGlyphsAt(IFont* font, S& drawn, const std::vector<Expected>& glyphs, uint32_t ground,
                           const uint32_t* ramp) {
  TRect b;
  drawn->GetBounds(&b);
  S expected(b.right, b.bottom, !drawn->Is32Bit(), ground);
  for (const Expected& g : glyphs) font->DrawGlyph(expected.get(), g.c, g.x, g.y, kCopy, 0, ramp, 256);
  int differing = 0;
  for (int32_t y = 0; y < b.bottom; ++y)
    for (int32_t x = 0; x < b.right; ++x)
      if (drawn.At(x, y) != expected.At(x, y) && differing++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): drawn " << std::hex << drawn.At(x, y) << ", expected "
                      << expected.At(x, y);
  EXPECT_EQ(0, differing);
}

}  // namespace fonttest
