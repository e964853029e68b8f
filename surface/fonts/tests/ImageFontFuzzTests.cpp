// Drives the image font target in the ordinary test run: hand-made lettering pictures (marker
// rows of several cells, both pixel kinds, the marker row at the picture's edges and outside it),
// then a seeded set of mutations of them (the same every run). A long libFuzzer run:
// scripts/fuzz.sh image_font_fuzz.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "surface/fonts/tests/ImageFontFuzz.h"
#include "surface/tests/SurfaceTestSupport.h"
#include "testsupport/TestSupport.h"

namespace {

// An 8-bit picture of the size with a marker row at y0: cells of widths 1, 2, 3 ... from x0 + 1,
// a height run in column x0, the glyphs' pixels grey.
std::string Picture(uint8_t width, uint8_t height, int8_t x0, int8_t y0, const std::string& characters) {
  std::string s;
  s += static_cast<char>(width - 1);
  s += static_cast<char>(height - 1);
  s += '\x01';  // 8-bit
  s += static_cast<char>(x0);
  s += static_cast<char>(y0);
  s += '\x01';
  s += static_cast<char>(characters.size());
  s += characters;
  for (int y = 0; y < height; ++y) {
    int cell = 1, left = 1;
    for (int x = 0; x < width; ++x) {
      char p = '\x40';
      if (y == y0 && x > x0) {
        p = left > 0 ? '\xFF' : '\x00';
        if (--left < 0) left = ++cell;
      }
      if (x == x0 && y > y0 && y < height - 1) p = '\xC0';
      s += p;
    }
  }
  return s;
}

}  // namespace

using ImageFontFuzz = surfacetest::Bound;

TEST_F(ImageFontFuzz, SeedsAndSeededMutations) {
  std::vector<std::string> seeds = {""};
  for (const auto& [x0, y0] : std::vector<std::pair<int8_t, int8_t>>{{0, 0}, {2, 1}, {0, 9}, {-1, 0}, {63, 0}})
    seeds.push_back(Picture(30, 10, x0, y0, "abcdefgh"));
  seeds.push_back(Picture(64, 24, 0, 0, std::string("\x00\x01 A\xFF", 5)));
  std::string wide = Picture(8, 4, 0, 0, "ab");
  wide[2] = '\x02';  // 32-bit, converted to grey: the pixels are read four bytes at a time
  seeds.push_back(wide);
  const std::vector<std::string> tokens = {std::string(4, '\xFF'), std::string(4, '\0'), "\xFF\xFF\x00\xFF",
                                           "\x80", "\x7F"};
  int fed = 0;
  testsupport::FeedSeededMutations(seeds, tokens, 2000, 20261220, [&](const std::string& s) {
    ImageFontFuzzRun(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    ++fed;
  });
  EXPECT_GT(fed, 2000);
}
