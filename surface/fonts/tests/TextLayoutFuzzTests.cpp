// Drives the text layout fuzz target in the ordinary test run: hand-made texts (every layout flag,
// extreme rectangles, controls, characters the fonts lack), then a seeded set of mutations of them
// (the same every run). A long libFuzzer run: scripts/fuzz.sh text_layout_fuzz.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "surface/tests/SurfaceTestSupport.h"
#include "testsupport/TestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The font, the rectangle (four coordinates: 8-bit, or a 0 byte % 8 then a 32-bit value), the
// layout, the spacing, the extra width per space, the count, then the text.
std::string Input(uint8_t font, const std::string& rect, uint8_t layout, const std::string& text) {
  std::string s;
  s += static_cast<char>(font);
  s += rect;
  s += static_cast<char>(layout);
  s += '\x08';                              // spacing 1
  s += std::string("\x00\x00\x02\x00", 4);  // 2.0 extra per space
  s += '\x01';                              // the whole text
  return s + text;
}

}  // namespace

using TextLayoutFuzz = surfacetest::Bound;

TEST_F(TextLayoutFuzz, SeedsAndSeededMutations) {
  const std::string rects[] = {std::string("\x01\x01\x28\x1E", 4), std::string("\x01\x01\x01\x1E", 4),
                               std::string("\x10\x10\x01\x01", 4),
                               std::string("\x08\xFF\xFF\xFF\x7F\x08\x00\x00\x00\x80\x05\x05", 12)};
  const std::string texts[] = {"\x02\x03\x04\x05 \x02\x03\x04\x05 \x02\x03\x04\x05", "\x09\x02\x0A\x03\x0D\x04",
                               std::string("\x08\x26\x20\x02\x08\x00\xD8\x02\x08\x00\x4E", 11),
                               "\x07\x07\x07\x07\x07\x07", "\x08\x09\x02\x08\x09\x02"};
  std::vector<std::string> seeds = {""};
  for (uint8_t font = 0; font < 2; ++font)
    for (const std::string& rect : rects)
      for (const std::string& text : texts)
        for (uint8_t layout : {0x00, 0x04, 0x0A, 0x11, 0x18, 0x20, 0x42, 0x81, 0xC5, 0xFF})
          seeds.push_back(Input(font, rect, layout, text));
  const std::vector<std::string> tokens = {std::string(4, '\xFF'), std::string(4, '\0'), "\x08\x26\x20",
                                           std::string("\x09\x0A", 2), "\x07\x07\x07\x07"};
  int fed = 0;
  testsupport::FeedSeededMutations(seeds, tokens, 3000, 20250125, [&](const std::string& s) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    ++fed;
  });
  EXPECT_GT(fed, 3000);
}
