// Image fonts cut from generated pictures: cells, positions, widths and height from the marker row,
// wherever it starts; drawing equals the cells' blits pixel for pixel.
#include <gtest/gtest.h>

#include "surface/ramps/ColorRamps.h"
#include "surface/tests/FontTestSupport.h"

namespace {

using fonttest::Expected;
using fonttest::Font;
using fonttest::Picture;
using fonttest::S;
using fonttest::U;

using ImageFontTest = surfacetest::Bound;

struct CellCase {
  const char* name;
  int32_t x0, y0;
  bool is8Bit;
};

// One run per character, in order, at the marked columns whatever x0 is (a marker row from
// column 3 is not shifted by 3 nor narrowed by 6); the height counts the marked rows of column x0
// after the unmarked ones; a string longer than the runs leaves its last characters without cells.
TEST_F(ImageFontTest, CellsAndHeightFromTheMarkers) {
  const CellCase cases[] = {
      {"at the origin", 0, 0, false},
      {"marker row inside the picture", 3, 2, false},
      {"8-bit picture", 4, 1, true},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(60, 24, c.x0, c.y0, {{5, 7}, {14, 2}, {20, 10}}, 9, 3, c.is8Bit);
    Font font;
    ASSERT_TRUE(font->Init(p.s.get(), c.x0, c.y0, U(u"AbCD"), 0, false));
    const ImageFont::Cell a = font->CellOf('A'), b = font->CellOf('b'), cc = font->CellOf('C');
    EXPECT_EQ(c.x0 + 5, a.column);
    EXPECT_EQ(7, a.width);
    EXPECT_EQ(c.x0 + 14, b.column);
    EXPECT_EQ(2, b.width);
    EXPECT_EQ(c.x0 + 20, cc.column);
    EXPECT_EQ(10, cc.width);
    GlyphMetrics m{-1, -1};
    font->GetGlyphMetrics(&m, 'A');
    EXPECT_EQ(7, m.advance);
    EXPECT_EQ(9, m.height);
    // Beyond the runs, and not in the string (cells are per character, case and all): no glyph,
    // the font's height all the same, nothing drawn.
    for (char16_t missing : {u'D', u'a', u'Z'}) {
      font->GetGlyphMetrics(&m, missing);
      EXPECT_EQ(0, m.advance);
      EXPECT_EQ(9, m.height);
    }
    S target(20, 20, false, 0xFF000000);
    EXPECT_EQ(0, font->DrawGlyph(target.get(), 'D', 0, 0, fonttest::kCopy, 0, nullptr, 256));
    EXPECT_EQ(0, target.CountNot(0xFF000000));
  }
}

// A drawn cell is the picture's columns of the cell from row y0 + 1 down, pixel for pixel.
TEST_F(ImageFontTest, DrawGlyphCopiesTheMarkedColumns) {
  Picture p(60, 24, 3, 2, {{5, 7}, {14, 2}}, 9, 3);
  Font font;
  ASSERT_TRUE(font->Init(p.s.get(), 3, 2, U(u"AB"), 0, false));
  S target(30, 20, false, 0);
  EXPECT_EQ(7, font->DrawGlyph(target.get(), 'A', 4, 6, fonttest::kCopy, 0, nullptr, 256));
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(fonttest::GlyphPixel(3 + 5 + x, 2 + 1 + y), target.At(4 + x, 6 + y));
  EXPECT_EQ(7 * 9, target.CountNot(0));
}

// DrawText of a line is the cells blitted one after another, each its width plus the spacing on.
TEST_F(ImageFontTest, DrawTextIsTheCellBlits) {
  Picture p(60, 24, 2, 1, {{5, 7}, {14, 2}, {20, 10}}, 9);
  Font font;
  ASSERT_TRUE(font->Init(p.s.get(), 2, 1, U(u"AbC"), 2, false));
  S drawn(60, 30, false, 0xFF102030);
  const TRect rect{3, 4, 60, 30};
  TextSize size{0, 0};
  font->DrawText(&size, drawn.get(), U(u"AbbC"), -1, &rect, kTextLeft, fonttest::kCopy, 0, 0, 256);
  EXPECT_EQ(7 + 2 + 2 + 2 + 2 + 2 + 10 + 2, size.width);
  EXPECT_EQ(10, size.height);
  fonttest::ExpectGlyphsAt(font.get(), drawn, {{u'A', 3, 4}, {u'b', 12, 4}, {u'b', 16, 4}, {u'C', 20, 4}}, 0xFF102030,
                           nullptr);
}

// Convert turns the caller's 32-bit picture into 8-bit grey before the cells are cut; its glyphs
// are then drawn through the ramp.
TEST_F(ImageFontTest, ConvertMakesThePictureGrey) {
  Picture p(60, 24, 2, 1, {{5, 7}, {14, 2}}, 9);
  Font font;
  ASSERT_TRUE(font->Init(p.s.get(), 2, 1, U(u"AB"), 0, true));
  EXPECT_FALSE(p.s->Is32Bit());
  EXPECT_EQ(2 + 5, font->CellOf('A').column);
  EXPECT_EQ(7, font->CellOf('A').width);
  EXPECT_EQ(2, font->CellOf('B').width);
  const uint32_t* ramp = ColorRamps::Instance().GetRamp(0xFFFF8000, kRampToColour);
  S drawn(30, 20, false, 0);
  EXPECT_EQ(7, font->DrawGlyph(drawn.get(), 'A', 1, 2, fonttest::kCopy, 0, ramp, 256));
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(ramp[p.s.At(7 + x, 2 + y)], drawn.At(1 + x, 2 + y));
  // A picture already grey stays as it is.
  Font again;
  ASSERT_TRUE(again->Init(p.s.get(), 2, 1, U(u"AB"), 0, true));
  EXPECT_EQ(7, again->CellOf('A').width);
}

TEST_F(ImageFontTest, HeightCountsTheLineFeeds) {
  Picture p(40, 16, 0, 0, {{1, 3}}, 5);
  Font font;
  ASSERT_TRUE(font->Init(p.s.get(), 0, 0, U(u"a"), 0, false));
  EXPECT_EQ(5, font->GetHeight(nullptr, -1));
  EXPECT_EQ(5, font->GetHeight(U(u"aaa"), -1));
  EXPECT_EQ(5 + 2 * 6, font->GetHeight(U(u"a\na\na"), -1));
  EXPECT_EQ(5 + 6, font->GetHeight(U(u"a\na\na"), 3));  // the first three characters only
}

TEST_F(ImageFontTest, DescribeAndRefusals) {
  Picture p(40, 16, 0, 0, {{1, 3}}, 5);
  Font font;
  FontDesc d;
  EXPECT_EQ(kFontNoAnswer, font->Describe(&d, sizeof d));  // no picture yet
  ASSERT_TRUE(font->Init(p.s.get(), 0, 0, U(u"a"), 4, false));
  EXPECT_EQ(kFontNoAnswer, font->Describe(&d, sizeof d - 1));
  ASSERT_EQ(0, font->Describe(&d, sizeof d));
  EXPECT_EQ(kFontImage, d.kind);
  EXPECT_EQ(p.s.get(), d.surface);
  EXPECT_EQ(4, d.spacing);
  EXPECT_EQ("a", testsupport::Narrow(d.characters));
  EXPECT_EQ(4, font->GetSpacing());
  EXPECT_EQ(3, font->GetCharSpacing(U(u"aa"), 3));  // no kerning: the spacing as given

  // A marker row outside the picture, or no picture: false, an empty table, nothing measured.
  EXPECT_FALSE(font->Init(p.s.get(), 40, 0, U(u"a"), 0, false));
  GlyphMetrics m{-1, -1};
  font->GetGlyphMetrics(&m, 'a');
  EXPECT_EQ(0, m.advance);
  EXPECT_EQ(0, m.height);
  EXPECT_FALSE(font->Init(p.s.get(), 0, -1, U(u"a"), 0, false));
  EXPECT_FALSE(font->Init(nullptr, 0, 0, U(u"a"), 0, false));
  EXPECT_EQ(0, font->MeasureRun(U(u"aaa"), -1));
  S target(10, 10, false, 0);
  EXPECT_EQ(0, font->DrawGlyphs(target.get(), U(u"aaa"), -1, 0, 0, fonttest::kCopy, 0, 0, 0, 256));
  EXPECT_EQ(0, target.CountNot(0));
}

}  // namespace
