// The run loop and the layout, on an image font of known cell widths (fonttest::LayoutFont: a to e
// 5 pixels, space 3, dot 2, W 12, spacing 1, 7 rows, lines 8 apart; no glyph for character 0 nor
// for U+2026, so the space width comes from the space and the ellipsis is three dots).
#include <gtest/gtest.h>

#include "surface/tests/FontTestSupport.h"

namespace {

using fonttest::Expected;
using fonttest::LayoutFont;
using fonttest::S;
using fonttest::U;

using TextLayoutTest = surfacetest::Bound;

constexpr uint32_t kGround = 0xFF000000;

// The run loop: every glyph its width plus the spacing; a tab to the next multiple of three space
// widths (the space's 3 pixels: 9); a carriage return back to 0 one line step down; other
// control characters a space width plus the spacing.
TEST_F(TextLayoutTest, RunLoopTabsAndCarriageReturns) {
  LayoutFont f;
  struct Case {
    const char16_t* text;
    int32_t width;
  } cases[] = {
      {u"ab", 12},
      {u"a\tb", 15},
      {u"abc\tb", 33},
      {u"\t\t", 18},
      {u"ab\rc", 6},
      {u"a\x01"
       "b",
       16},
      {u"ab c", 22},
      {u"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.width, f.font->MeasureRun(U(c.text), -1)) << testsupport::Narrow(U(c.text));
  EXPECT_EQ(6, f.font->MeasureRun(U(u"abc"), 1));

  S drawn(40, 20, false, kGround);
  EXPECT_EQ(1, f.font->DrawGlyphs(drawn.get(), U(u"a\tb\rc"), -1, 2, 3, fonttest::kCopy, 0, 0, 0, 256));
  fonttest::ExpectGlyphsAt(f.font.get(), drawn, {{u'a', 2, 3}, {u'b', 11, 3}, {u'c', 2, 11}}, kGround, nullptr);
}

// Without a glyph for character 0 nor for the space, the tab unit is 0 and a tab moves as a
// control character does: the spacing alone (never a division by 0).
TEST_F(TextLayoutTest, TabWithoutSpaceWidth) {
  fonttest::Picture p(40, 10, 0, 0, {{1, 5}}, 6);
  fonttest::Font font;
  ASSERT_TRUE(font->Init(p.s.get(), 0, 0, U(u"a"), 1, false));
  EXPECT_EQ(6 + 1 + 6, font->MeasureRun(U(u"a\ta"), -1));
  EXPECT_EQ(1, font->CharIndexAt(U(u"a\ta"), 6));
}

TEST_F(TextLayoutTest, CharIndexAt) {
  LayoutFont f;
  struct Case {
    int32_t x, index;
  } cases[] = {{-1, -1}, {0, 0}, {5, 0}, {6, 1}, {11, 1}, {12, 2}, {17, 2}, {18, -1}, {1000, -1}};
  for (const Case& c : cases) EXPECT_EQ(c.index, f.font->CharIndexAt(U(u"abc"), c.x)) << c.x;
  EXPECT_EQ(kFontNoAnswer, f.font->CharIndexAt(nullptr, 0));
  EXPECT_EQ(2, f.font->CharIndexAt(U(u"a\tb"), 13));  // the tab spans 6 to 9
}

struct MeasureCase {
  const char* name;
  const char16_t* text;
  TRect rect;
  int32_t layout;
  TRect expected;
};

// MeasureText: the block's size from the measuring pass, placed in the rectangle.
TEST_F(TextLayoutTest, MeasureText) {
  LayoutFont f;
  const MeasureCase cases[] = {
      {"left top", u"ab", {10, 10, 110, 60}, kTextLeft, {10, 10, 22, 18}},
      {"bottom", u"ab", {10, 10, 110, 60}, kTextBottom, {10, 52, 22, 60}},
      {"right", u"ab", {10, 10, 110, 60}, kTextRight, {98, 10, 110, 18}},
      {"centred both ways", u"ab", {10, 10, 110, 60}, kTextHCenter | kTextVCenter, {54, 31, 66, 39}},
      {"both edges kept", u"ab", {10, 10, 110, 60}, kTextHorizontal, {10, 10, 110, 18}},
      {"two lines", u"ab\nabc", {0, 0, 100, 100}, kTextBottom, {0, 84, 18, 100}},
      // A width of 0 places no character: width 0, one line step; the ellipsis adds its width
      // (3 dots of 2 + 2).
      {"width 0", u"abc", {5, 5, 5, 50}, kTextLeft, {5, 5, 5, 13}},
      {"width 0 with ellipsis", u"abc", {5, 5, 5, 50}, kTextTrimEllipsis, {5, 5, 13, 13}},
      {"width 0 single line", u"abc", {5, 5, 5, 50}, kTextSingleLine, {5, 5, 5, 13}},
      // Lines break at the last space that fits; a word wider than the line stands alone.
      {"broken at spaces", u"ab ab ab", {0, 0, 30, 0}, kTextLeft, {0, 0, 28, 16}},
      {"a glyph wider than the line", u"WWW", {0, 0, 5, 0}, kTextLeft, {0, 0, 13, 24}},
      {"broken after a backslash", u"ab\\abab", {0, 0, 30, 0}, kTextLeft, {0, 0, 24, 16}},
      // single_line_only with an ellipsis: the characters that fit in the width less the ellipsis.
      {"single line ellipsis", u"abcde abcde", {0, 0, 30, 0}, kTextSingleLine | kTextTrimEllipsis, {0, 0, 26, 8}},
      // The ellipsis stands for text that follows: a paragraph after the line, not a last line feed.
      {"single line ellipsis before a paragraph",
       u"ab\nab",
       {0, 0, 30, 0},
       kTextSingleLine | kTextTrimEllipsis,
       {0, 0, 20, 8}},
      {"single line ellipsis, last line feed",
       u"ab\n",
       {0, 0, 30, 0},
       kTextSingleLine | kTextTrimEllipsis,
       {0, 0, 12, 8}},
      // single_line_only trims at the last fitting character, or one later with trim_pixels.
      {"single line, characters", u"ab cdef", {0, 0, 25, 0}, kTextSingleLine | kTextTrimChars, {0, 0, 22, 8}},
      {"single line, pixels", u"ab cdef", {0, 0, 25, 0}, kTextSingleLine | kTextTrimPixels, {0, 0, 28, 8}},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRect out{-1, -1, -1, -1};
    ASSERT_EQ(&out, f.font->MeasureText(&out, U(c.text), -1, &c.rect, c.layout));
    EXPECT_EQ(c.expected.left, out.left);
    EXPECT_EQ(c.expected.top, out.top);
    EXPECT_EQ(c.expected.right, out.right);
    EXPECT_EQ(c.expected.bottom, out.bottom);
  }
  EXPECT_EQ(16, f.font->MeasureHeight(30, U(u"ab ab ab"), -1));
  EXPECT_EQ(8, f.font->MeasureHeight(300, U(u"ab ab ab"), -1));
}

struct DrawCase {
  const char* name;
  const char16_t* text;
  TRect rect;
  int32_t layout;
  std::vector<Expected> glyphs;
  TextSize size;
};

// DrawText: each case's glyphs at their places and nothing else; the answer is the widest line
// and the height of the lines drawn.
TEST_F(TextLayoutTest, DrawText) {
  LayoutFont f;
  const DrawCase cases[] = {
      {"v_center", u"ab", {0, 0, 60, 30}, kTextVCenter, {{u'a', 0, 11}, {u'b', 6, 11}}, {12, 8}},
      {"bottom", u"ab", {0, 0, 60, 30}, kTextBottom, {{u'a', 0, 22}, {u'b', 6, 22}}, {12, 8}},
      {"right",
       u"ab\nabc",
       {0, 0, 60, 30},
       kTextRight,
       {{u'a', 48, 0}, {u'b', 54, 0}, {u'a', 42, 8}, {u'b', 48, 8}, {u'c', 54, 8}},
       {18, 16}},
      // single_line_only with an ellipsis: "abc" fits in 30 - 8, then three dots 3 apart.
      {"single line ellipsis",
       u"abcde abcde",
       {0, 0, 30, 20},
       kTextSingleLine | kTextTrimEllipsis,
       {{u'a', 0, 0}, {u'b', 6, 0}, {u'c', 12, 0}, {u'.', 18, 0}, {u'.', 21, 0}, {u'.', 24, 0}},
       {26, 8}},
      // The last line that fits the rectangle ends at its last fitting character (not at the
      // space before it); the lines below are not drawn.
      {"last line trimmed",
       u"ab cdef",
       {0, 0, 25, 8},
       kTextTrimChars,
       {{u'a', 0, 0}, {u'b', 6, 0}, {u' ', 12, 0}, {u'c', 16, 0}},
       {22, 8}},
      // h_full: the first line's free width (40 - 28 = 12, 6 or more per space) goes to the gaps
      // between its characters (3 each); the last line of the paragraph stays as it is.
      {"h_full spreads over the characters",
       u"ab ab ab ab",
       {0, 0, 40, 30},
       kTextHFull,
       {{u'a', 0, 0},
        {u'b', 9, 0},
        {u' ', 18, 0},
        {u'a', 25, 0},
        {u'b', 34, 0},
        {u'a', 0, 8},
        {u'b', 6, 8},
        {u' ', 12, 8},
        {u'a', 16, 8},
        {u'b', 22, 8}},
       {28, 16}},
      // h_full with less than 6 free pixels per space widens the spaces (4 pixels here); the line
      // before a line feed ends a paragraph and stays as it is.
      {"h_full widens the spaces",
       u"ab ab ab\nab ab",
       {0, 0, 32, 30},
       kTextHFull,
       {{u'a', 0, 0},
        {u'b', 6, 0},
        {u' ', 12, 0},
        {u'a', 20, 0},
        {u'b', 26, 0},
        {u'a', 0, 8},
        {u'b', 6, 8},
        {u'a', 0, 16},
        {u'b', 6, 16},
        {u' ', 12, 16},
        {u'a', 16, 16},
        {u'b', 22, 16}},
       {28, 24}},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    S drawn(64, 32, false, kGround);
    TextSize size{-1, -1};
    f.font->DrawText(&size, drawn.get(), U(c.text), -1, &c.rect, c.layout, fonttest::kCopy, 0, 0, 256);
    EXPECT_EQ(c.size.width, size.width);
    EXPECT_EQ(c.size.height, size.height);
    fonttest::ExpectGlyphsAt(f.font.get(), drawn, c.glyphs, kGround, nullptr);
    EXPECT_EQ(0, drawn->PopClip(0));  // the rectangle's clip is gone again
  }
}

// A null text draws nothing and measures 0.
TEST_F(TextLayoutTest, NullText) {
  LayoutFont f;
  S drawn(20, 20, false, kGround);
  const TRect rect{0, 0, 20, 20};
  TextSize size{-1, -1};
  f.font->DrawText(&size, drawn.get(), nullptr, -1, &rect, 0, fonttest::kCopy, 0, 0, 256);
  EXPECT_EQ(0, size.width);
  EXPECT_EQ(0, size.height);
  EXPECT_EQ(0, drawn.CountNot(kGround));
  EXPECT_EQ(0, f.font->MeasureRun(nullptr, -1));
}

}  // namespace
