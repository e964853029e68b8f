// The font sheet: drawn whole, the image font's band pinned by its checksum (its pixels depend on
// nothing but this tree), the desktop's fonts drawn, the same sheet again on a second drawing, and
// written as a PNG for a person to look at (`surface_font_sheet fonts.png`).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "surface/fonts/tests/FontSheet.h"
#include "surface/tests/SurfaceTestSupport.h"
#include "testsupport/PngFile.h"

namespace {

using surfacetest::S;
using FontSheet = surfacetest::Bound;

constexpr uint32_t kImageBandChecksum = 0xC6068B46;

uint32_t Band(const S& s, int32_t top, int32_t bottom) {
  uint32_t c = testsupport::kChecksumStart;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = 0; x < fontsheet::kWidth; ++x) c = testsupport::MixChecksum(c, s.At(x, y));
  return c;
}

TEST_F(FontSheet, DrawnPinnedAndWritten) {
  S s;
  ASSERT_TRUE(s->CreateSized(fontsheet::kWidth, fontsheet::kHeight, false));
  ASSERT_TRUE(fontsheet::Draw(s.get()));
  const uint32_t band = Band(s, 0, fontsheet::kImageBand);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", band);
  EXPECT_EQ(kImageBandChecksum, band) << "the image font's band now: " << hex;
  // The desktop's fonts below it: a good part of the pixels is text.
  int text = 0;
  for (int32_t y = fontsheet::kImageBand; y < fontsheet::kHeight; ++y)
    for (int32_t x = 0; x < fontsheet::kWidth; ++x) text += s.At(x, y) != 0xFF1C2026;
  EXPECT_GT(text, fontsheet::kWidth * (fontsheet::kHeight - fontsheet::kImageBand) / 20);
  const uint32_t whole = s.Checksum();
  ASSERT_TRUE(fontsheet::Draw(s.get()));
  EXPECT_EQ(whole, s.Checksum());
  testsupport::ScopedTempDir dir;
  const std::string path = dir / "fonts.png";
  ASSERT_TRUE(testsupport::WritePng(path, fontsheet::kWidth, fontsheet::kHeight, false,
                                    [&](int x, int y) { return s.At(x, y); }));
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), testsupport::ReadFileBytes(path).substr(0, 8));
}

}  // namespace
