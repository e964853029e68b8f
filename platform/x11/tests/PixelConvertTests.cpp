// Window pixels in the forms the server stores: premultiplied words for windows with per-pixel
// alpha (rounded to nearest, checked against the exact quotient for every channel and alpha), and
// the channels packed by a visual's masks for opaque windows, rows at their own pitches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/x11/PixelConvert.h"

using platform::x11::ConvertPixels;
using platform::x11::PixelFormat;
using platform::x11::Premultiply;

TEST(PixelConvert, PremultiplyRoundsEveryChannelToNearest) {
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t c = 0; c < 256; ++c) {
      // Each channel its own value, so a carry between lanes would show.
      const uint32_t r = c, g = 255 - c, b = (c * 7) & 0xFF;
      const uint32_t in = a << 24 | r << 16 | g << 8 | b;
      auto expect = [a](uint32_t v) { return static_cast<uint32_t>(std::floor(v * a / 255.0 + 0.5)); };
      const uint32_t want = a == 0 ? 0 : a << 24 | expect(r) << 16 | expect(g) << 8 | expect(b);
      ASSERT_EQ(want, Premultiply(in)) << "alpha " << a << " channel " << c;
    }
  }
}

TEST(PixelConvert, FormatsOfTheVisuals) {
  // Two rows of three, the source pitch four words (the fourth must never be read into the output).
  const uint32_t source[] = {0xFFFF0000, 0x80FF8040, 0x00123456, 0xDEADBEEF,
                             0xFF00FF00, 0xFF0000FF, 0x40FFFFFF, 0xDEADBEEF};
  struct Case {
    const char* name;
    PixelFormat format;
    std::vector<uint32_t> expected;  // per pixel, in the destination's word size
  };
  const Case cases[] = {
      {"premultiplied ARGB",
       {32, 0xFF0000, 0xFF00, 0xFF, true},
       {0xFFFF0000, 0x80804020, 0x00000000, 0xFF00FF00, 0xFF0000FF, 0x40404040}},
      {"opaque RGB words keep what the surface holds",
       {32, 0xFF0000, 0xFF00, 0xFF, false},
       {0xFFFF0000, 0x80FF8040, 0x00123456, 0xFF00FF00, 0xFF0000FF, 0x40FFFFFF}},
      {"BGR words", {32, 0xFF, 0xFF00, 0xFF0000, false}, {0x0000FF, 0x4080FF, 0x563412, 0x00FF00, 0xFF0000, 0xFFFFFF}},
      {"premultiplied ABGR",
       {32, 0xFF, 0xFF00, 0xFF0000, true},
       {0xFF0000FF, 0x80204080, 0x00000000, 0xFF00FF00, 0xFFFF0000, 0x40404040}},
      {"5-6-5 keeps the top bits", {16, 0xF800, 0x7E0, 0x1F, false}, {0xF800, 0xFC08, 0x11AA, 0x07E0, 0x001F, 0xFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int bytes = c.format.bitsPerPixel / 8;
    // The destination rows are 20 bytes apart; the bytes past each row stay as they were.
    std::vector<uint8_t> dest(40, 0xAB);
    ASSERT_TRUE(ConvertPixels(source, 4, dest.data(), 20, 3, 2, c.format));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        uint32_t got = 0;
        for (int i = 0; i < bytes; ++i) got |= static_cast<uint32_t>(dest[y * 20 + x * bytes + i]) << (8 * i);
        EXPECT_EQ(c.expected[y * 3 + x], got) << "pixel " << x << "," << y;
      }
      for (int i = 3 * bytes; i < 20; ++i) EXPECT_EQ(0xAB, dest[y * 20 + i]) << "byte " << i << " of row " << y;
    }
  }
}

TEST(PixelConvert, RefusesFormsItCannotWrite) {
  const uint32_t source[] = {0xFF112233};
  std::vector<uint8_t> dest(8, 0xAB);
  for (int bits : {8, 24}) {
    EXPECT_FALSE(ConvertPixels(source, 1, dest.data(), 8, 1, 1, PixelFormat{bits, 0xFF0000, 0xFF00, 0xFF, false}));
    EXPECT_EQ(std::vector<uint8_t>(8, 0xAB), dest);
  }
}
