// The system font renderer on the desktop's fonts (fonts-dejavu-core and fonts-liberation2):
// metrics and advances against FreeType's own for the same face and size, the bearings' formula,
// missing glyphs, atlases, the style flags, the error set. Tests assert metrics and coverage,
// never pixels of another renderer.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "framework/IQorLibrary.h"
#include "platform/fonts/SystemFace.h"
#include "surface/fonts/SystemFontRenderer.h"
#include "surface/ramps/ColorRamps.h"
#include "surface/tests/FontTestSupport.h"

namespace {

using fonttest::S;
using fonttest::U;

using SystemFontTest = surfacetest::Bound;

constexpr int32_t kRegularSans = kFontWeightRegular | kFontSans;

// A counted renderer of the core held for the test, made from a face, size, style and smoothing.
struct Renderer : fonttest::Counted<SystemFontRenderer> {
  Renderer() = default;
  Renderer(const char16_t* face, int32_t size, int32_t style, int32_t smoothing) {
    EXPECT_EQ(0, p->Create(U(face), size, style, smoothing));
  }
};

// The file fontconfig gives for the face, as the renderer asks for it.
std::string FileOf(const char* family) {
  platform::fonts::FaceRequest request;
  request.family = family;
  request.height = -12;
  request.familyClass = platform::fonts::kFamilySans;
  std::unique_ptr<platform::fonts::SystemFace> face;
  EXPECT_EQ(platform::fonts::OpenResult::kOk, platform::fonts::SystemFace::Open(request, &face));
  return face ? face->File() : std::string();
}

// FreeType's own view of a face at one pixel size: its line height, and per character the left
// bearing A, black box B and right bearing C (a blank glyph: all of its advance in B).
class Oracle {
 public:
  Oracle(const std::string& file, int pixels, bool antialias) : m_antialias(antialias) {
    EXPECT_EQ(0, FT_Init_FreeType(&m_library));
    EXPECT_EQ(0, FT_New_Face(m_library, file.c_str(), 0, &m_face));
    EXPECT_EQ(0, FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(pixels)));
  }
  ~Oracle() {
    FT_Done_Face(m_face);
    FT_Done_FreeType(m_library);
  }
  int LineHeight() const {
    const FT_Size_Metrics& m = m_face->size->metrics;
    return static_cast<int>(((m.ascender + 63) >> 6) - (m.descender >> 6));
  }
  struct Box {
    int a, b, c, advance;
  };
  Box Of(uint32_t character) {
    EXPECT_EQ(0, FT_Load_Char(m_face, character, FT_LOAD_DEFAULT));
    EXPECT_EQ(0, FT_Render_Glyph(m_face->glyph, m_antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO));
    const int advance = static_cast<int>((m_face->glyph->advance.x + 32) >> 6);
    const int b = static_cast<int>(m_face->glyph->bitmap.width);
    if (b == 0) return Box{0, advance, 0, advance};
    const int a = m_face->glyph->bitmap_left;
    return Box{a, b, advance - a - b, advance};
  }

 private:
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
  bool m_antialias;
};

int FloorDiv3(int v) { return v >= 0 ? v / 3 : -((-v + 2) / 3); }

struct Variant {
  const char* name;
  int32_t smoothing;
  int scale;  // the rendering size over the size asked for
};
const Variant kVariants[] = {{"plain", 0, 1}, {"smoothed", 1, 3}};

// "DejaVu Sans" at 12 pixels: the line height is the face's, each character's advance over a run
// is FreeType's (plain: exactly; smoothed: its 36-pixel advance divided by 3, within the rounding
// of the steps, and a whole line within 2 pixels of it), and GetCharSpacing is A of the next
// character + C of this one + spacing (smoothed: B + C + A + 3 spacing at 36 pixels, divided by 3
// to the nearest pixel, less the cell width (B + 2) div 3).
TEST_F(SystemFontTest, MetricsAndAdvancesAreFreeTypes) {
  const std::string file = FileOf("DejaVu Sans");
  ASSERT_NE(std::string::npos, file.find("DejaVuSans.ttf")) << file;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    Renderer font(u"DejaVu Sans", 12, kRegularSans, v.smoothing);
    Oracle oracle(file, 12 * v.scale, v.smoothing == 0);
    const int lineHeight = oracle.LineHeight();
    ASSERT_GT(lineHeight, 12 * v.scale);
    EXPECT_EQ((lineHeight + v.scale - 1) / v.scale, font->GetHeight(nullptr, -1));
    GlyphMetrics m{0, 0};
    font->GetGlyphMetrics(&m, 'A');
    EXPECT_EQ(font->GetHeight(nullptr, -1), m.height);
    EXPECT_EQ(32 * lineHeight, font->AtlasWidth());

    for (char16_t c = 33; c < 127; ++c) {
      SCOPED_TRACE(static_cast<char>(c));
      const Oracle::Box box = oracle.Of(c);
      const char16_t one[] = {u'H', 0}, two[] = {u'H', c, 0};
      const int32_t added = font->MeasureRun(U(two), -1) - font->MeasureRun(U(one), -1);
      if (v.scale == 1)
        EXPECT_EQ(box.advance, added);
      else
        EXPECT_NEAR(box.advance / 3.0, added, 1.5);
      font->GetGlyphMetrics(&m, c);
      EXPECT_EQ((box.b + v.scale - 1) / v.scale, m.advance);
    }
    const char16_t pairs[] = u"AVWaTo.j";
    for (const char16_t* p = pairs; p[1]; ++p)
      for (int32_t spacing : {0, 2}) {
        const Oracle::Box self = oracle.Of(p[0]), next = oracle.Of(p[1]);
        const int expected = v.scale == 1 ? next.a + self.c + spacing
                                          : FloorDiv3(self.b + self.c + next.a + 3 * spacing + 1) - (self.b + 2) / 3;
        EXPECT_EQ(expected, font->GetCharSpacing(U(p), spacing)) << static_cast<char>(p[0]) << static_cast<char>(p[1]);
      }
    // The text's end is no character: only this one's right bearing.
    const Oracle::Box last = oracle.Of('f');
    EXPECT_EQ(v.scale == 1 ? last.c : FloorDiv3(last.b + last.c + 1) - (last.b + 2) / 3,
              font->GetCharSpacing(U(u"f"), 0));
    // A line: the face's advances summed, less the first character's left bearing.
    const char16_t line[] = u"Sphinx of black quartz, judge my vow";
    int sum = -oracle.Of(line[0]).a;
    for (const char16_t* c = line; *c; ++c) sum += oracle.Of(*c).advance;
    EXPECT_NEAR(sum / double(v.scale), font->MeasureRun(U(line), -1), v.scale == 1 ? 0 : 2);
  }
}

// A character the face lacks measures {0, 0}, draws nothing (-1), spoils the spacing on both sides
// (-1), and is rendered once only.
TEST_F(SystemFontTest, MissingCharacterTriedOnce) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    Renderer font(u"DejaVu Sans", 12, kRegularSans, v.smoothing);
    const int32_t before = font->RenderAttempts();
    GlyphMetrics m{-1, -1};
    font->GetGlyphMetrics(&m, 0x4E00);
    EXPECT_EQ(0, m.advance);
    EXPECT_EQ(0, m.height);
    EXPECT_EQ(before + 1, font->RenderAttempts());
    S target(20, 20, false, 0);
    EXPECT_EQ(kFontNoAnswer, font->DrawGlyph(target.get(), 0x4E00, 0, 0, fonttest::kCopy, 0, nullptr, 256));
    EXPECT_EQ(kFontNoAnswer, font->GetCharSpacing(U(u"\x4E00"
                                                    "a"),
                                                  0));
    EXPECT_EQ(kFontNoAnswer, font->GetCharSpacing(U(u"a\x4E00"), 0));
    EXPECT_EQ(before + 2, font->RenderAttempts());  // and once for the 'a'
    EXPECT_EQ(0, target.CountNot(0));
    EXPECT_EQ(nullptr, font->PlacementOf(0x4E00).atlas);
  }
}

// Glyphs fill an atlas of 32 line heights from the left; the first one that does not fit the rest
// starts a new atlas at column 0, and the glyphs placed before still draw from the old one.
TEST_F(SystemFontTest, AtlasRollsOver) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    Renderer font(u"DejaVu Sans", 12, kRegularSans, v.smoothing);
    const int32_t width = font->AtlasWidth();
    S before(40, 30, false, 0xFF000000);
    font->DrawGlyph(before.get(), 'g', 3, 2, fonttest::kCopy, 0, nullptr, 256);
    const ISurface* first = font->PlacementOf('g').atlas;
    ASSERT_NE(nullptr, first);
    int32_t next = font->PlacementOf('g').column;
    GlyphMetrics m{0, 0};
    font->GetGlyphMetrics(&m, 'g');
    next += m.advance;
    bool rolled = false;
    for (unsigned short c = 0x21; c < 0x500 && !rolled; ++c) {
      if (c == 'g') continue;
      font->GetGlyphMetrics(&m, c);
      const SystemFontRenderer::Placement at = font->PlacementOf(c);
      if (!at.atlas) continue;
      if (at.atlas == first) {
        EXPECT_EQ(next, at.column);
        next += m.advance;
        continue;
      }
      // The new atlas: this glyph did not fit what was left of the old one.
      EXPECT_GT(next + m.advance, width);
      EXPECT_EQ(0, at.column);
      rolled = true;
    }
    ASSERT_TRUE(rolled);
    EXPECT_EQ(first, font->PlacementOf('g').atlas);
    S after(40, 30, false, 0xFF000000);
    font->DrawGlyph(after.get(), 'g', 3, 2, fonttest::kCopy, 0, nullptr, 256);
    EXPECT_EQ(before.Checksum(), after.Checksum());
    EXPECT_GT(before.CountNot(0xFF000000), 0);
  }
}

// Fonts skins ask for by name resolve through fontconfig to the metric-compatible faces.
TEST_F(SystemFontTest, NamesResolveToMetricCompatibleFaces) {
  const struct {
    const char16_t* asked;
    int32_t style;
    const char* family;
  } cases[] = {
      {u"Arial", kRegularSans, "Liberation Sans"},
      {u"arial", kRegularSans, "Liberation Sans"},
      {u"Times New Roman", kFontWeightRegular, "Liberation Serif"},
      {u"Courier New", kFontWeightRegular | kFontMono, "Liberation Mono"},
      {u"DejaVu Sans", kRegularSans, "DejaVu Sans"},
  };
  for (const auto& c : cases) {
    Renderer font(c.asked, 12, c.style, 0);
    EXPECT_EQ(c.family, font->MatchedFamily()) << testsupport::Narrow(U(c.asked));
  }
}

// The style flags: bold is wider, underline fills rows across every glyph, italic leans.
TEST_F(SystemFontTest, StyleFlags) {
  Renderer regular(u"DejaVu Sans", 16, kRegularSans, 0), bold(u"DejaVu Sans", 16, kFontWeightBold | kFontSans, 0),
      underlined(u"DejaVu Sans", 16, kRegularSans | kFontUnderline, 0),
      italic(u"DejaVu Sans", 16, kRegularSans | kFontItalic, 0);
  EXPECT_GT(bold->MeasureRun(U(u"mmmm"), -1), regular->MeasureRun(U(u"mmmm"), -1));

  const int32_t h = regular->GetHeight(nullptr, -1);
  auto cell = [&](SystemFontRenderer* font, unsigned short c) {
    GlyphMetrics m{0, 0};
    font->GetGlyphMetrics(&m, c);
    S s(m.advance, h, true, 0);
    font->DrawGlyph(s.get(), c, 0, 0, fonttest::kCopy, 0, nullptr, 256);
    return std::make_pair(m.advance, s.Pixels());
  };
  // Underline: rows that are full in the underlined 'o' and in its space, and empty in the plain
  // 'o'.
  const auto plainO = cell(regular.get(), 'o'), lineO = cell(underlined.get(), 'o');
  const auto lineSpace = cell(underlined.get(), ' ');
  ASSERT_EQ(plainO.first, lineO.first);
  auto rowIs = [h](const std::pair<int32_t, std::vector<uint32_t>>& c, int32_t y, uint32_t value) {
    for (int32_t x = 0; x < c.first; ++x)
      if (c.second[static_cast<size_t>(y * c.first + x)] != value) return false;
    return c.first > 0 && y < h;
  };
  int fullRows = 0;
  for (int32_t y = 0; y < h; ++y) fullRows += rowIs(lineO, y, 255) && rowIs(lineSpace, y, 255) && rowIs(plainO, y, 0);
  EXPECT_GE(fullRows, 1);

  // Italic (the face's own oblique, or the upright face slanted): the top of an 'l' lies further
  // right than its foot.
  const auto upright = cell(regular.get(), 'l'), leaning = cell(italic.get(), 'l');
  auto centre = [&](const std::pair<int32_t, std::vector<uint32_t>>& c, int32_t from, int32_t to) {
    double sum = 0, weight = 0;
    for (int32_t y = from; y < to; ++y)
      for (int32_t x = 0; x < c.first; ++x)
        sum += x * double(c.second[y * c.first + x]), weight += c.second[y * c.first + x];
    return weight > 0 ? sum / weight : 0;
  };
  EXPECT_NEAR(centre(upright, 2, h / 3), centre(upright, h / 2, h * 3 / 4), 0.5);
  EXPECT_GT(centre(leaning, 2, h / 3), centre(leaning, h / 2, h * 3 / 4) + 1);
}

// Plain glyphs keep their coverage whole: the bars of an E (on whole rows) reach 255. Smoothed ones come through the 3
// x 3 filter, whose full value is 254.
TEST_F(SystemFontTest, CoverageReachesFullValue) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    Renderer font(u"DejaVu Sans", 12, kRegularSans, v.smoothing);
    GlyphMetrics m{0, 0};
    font->GetGlyphMetrics(&m, 'E');
    S s(m.advance, m.height, true, 0);
    ASSERT_EQ(m.advance, font->DrawGlyph(s.get(), 'E', 0, 0, fonttest::kCopy, 0, nullptr, 256));
    const std::vector<uint32_t> p = s.Pixels();
    EXPECT_EQ(v.smoothing ? 254u : 255u, *std::max_element(p.begin(), p.end()));
  }
}

TEST_F(SystemFontTest, LifecycleAndAnswers) {
  Renderer font;
  FontDesc d;
  GlyphMetrics m{-1, -1};
  EXPECT_EQ(kFontNoAnswer, font->GetHeight(nullptr, -1));
  font->GetGlyphMetrics(&m, 'a');
  EXPECT_EQ(0, m.advance);
  EXPECT_EQ(0, m.height);
  EXPECT_EQ(kFontNoAnswer, font->Describe(&d, sizeof d));
  EXPECT_EQ(kFontNoAnswer, font->GetInfo(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, font->RenderAttempts());  // nothing is tried before a font exists

  ASSERT_EQ(0, font->Create(U(u"DejaVu Sans"), 14, kRegularSans | kFontUnderline, 1));
  EXPECT_EQ(kFontNoAnswer, font->Describe(&d, sizeof d - 1));
  ASSERT_EQ(0, font->Describe(&d, sizeof d));
  EXPECT_EQ(kFontSystem, d.kind);
  EXPECT_STREQ("DejaVu Sans", d.faceName.Chars());
  EXPECT_EQ(14, d.size);
  EXPECT_EQ(kRegularSans | kFontUnderline, d.styleFlags);
  EXPECT_EQ(1, d.smoothing);
  // GetInfo writes what the caller marks: nothing with every number 0.
  int32_t size = 0, style = 0, smoothing = 0;
  EXPECT_EQ(0, font->GetInfo(nullptr, &size, &style, &smoothing));
  EXPECT_EQ(0, size + style + smoothing);
  TStringW name;
  size = style = smoothing = 1;
  EXPECT_EQ(0, font->GetInfo(&name, &size, &style, &smoothing));
  EXPECT_EQ("DejaVu Sans", testsupport::Narrow(name));
  EXPECT_EQ(14, size);
  EXPECT_EQ(kRegularSans | kFontUnderline, style);
  EXPECT_EQ(1, smoothing);

  Renderer twin(u"DejaVu Sans", 14, kRegularSans | kFontUnderline, 1);
  EXPECT_FALSE(font->IsSameFont(twin.get()));  // each holds a face of its own
  EXPECT_TRUE(font->IsSameFont(font.get()));
  EXPECT_FALSE(font->IsSameFont(nullptr));

  // FreeFont drops the face; the glyphs rendered stay.
  font->GetGlyphMetrics(&m, 'a');
  const GlyphMetrics a = m;
  font->FreeFont();
  EXPECT_EQ(kFontNoAnswer, font->GetHeight(nullptr, -1));
  font->GetGlyphMetrics(&m, 'a');
  EXPECT_EQ(a.advance, m.advance);
  font->GetGlyphMetrics(&m, 'b');
  EXPECT_EQ(0, m.advance);
  EXPECT_FALSE(font->IsSameFont(font.get()));

  // A second Create replaces the face and the glyphs of the old one.
  ASSERT_EQ(0, font->Create(U(u"DejaVu Sans"), 12, kRegularSans, 0));
  font->GetGlyphMetrics(&m, 'W');
  const GlyphMetrics small = m;
  ASSERT_EQ(0, font->Create(U(u"DejaVu Sans"), 24, kRegularSans, 0));
  font->GetGlyphMetrics(&m, 'W');
  EXPECT_GT(m.advance, small.advance + 5);
  EXPECT_GT(m.height, small.height + 5);
}

// The face has no glyph for character 0: the space width, and the tab unit of three of them, come
// from the space.
TEST_F(SystemFontTest, TabsFromTheSpace) {
  Renderer font(u"DejaVu Sans", 12, kRegularSans, 0);
  GlyphMetrics zero{-1, -1}, space{0, 0};
  font->GetGlyphMetrics(&zero, 0);
  font->GetGlyphMetrics(&space, ' ');
  EXPECT_EQ(0, zero.advance);
  ASSERT_GT(space.advance, 0);
  EXPECT_EQ(3 * space.advance, font->MeasureRun(U(u"\t"), -1));
  EXPECT_EQ(6 * space.advance, font->MeasureRun(U(u"\t\t"), -1));
}

// Sizes beyond the bounds, and no size, are refused with the set's code; the error set is
// registered with its texts.
TEST_F(SystemFontTest, ErrorSet) {
  IErrorStrings* errors = nullptr;
  ASSERT_EQ(0,
            QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr));
  Renderer font;
  ErrorSet* set = errors->FindSet(kSystemFontErrorSetName);
  ASSERT_NE(nullptr, set);
  const char* texts[] = {
      "couldn't initialize fonts", "couldn't create requested font", "glyph requested is not part of the current font",
      "glyph requested is not be rendered into a bitmap", "you can't perform this action on this type of character"};
  for (int i = 0; i < kSystemFontErrorCount; ++i) {
    const ErrorEntry* e = errors->FindEntryByCode(set->base - i, set);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ(texts[i], e->text);
  }
  const struct { int32_t size, smoothing; } refused[] = {{0, 0}, {1025, 0}, {342, 1}, {-5000, 0}, {INT32_MIN, 1}};
  for (const auto& r : refused) {
    const int32_t code = font->Create(U(u"DejaVu Sans"), r.size, kRegularSans, r.smoothing);
    EXPECT_TRUE(ErrorCodeIs(errors, code, kFontErrCreate, kSystemFontErrorSetName)) << r.size << " " << code;
  }
  EXPECT_EQ(kFontNoAnswer, font->GetHeight(nullptr, -1));
  // The largest size: the atlas is bounded by the largest surface side.
  ASSERT_EQ(0, font->Create(U(u"DejaVu Sans"), 1024, kRegularSans, 0));
  EXPECT_EQ(kMaxSurfaceSide, font->AtlasWidth());
  GlyphMetrics m{0, 0};
  font->GetGlyphMetrics(&m, 'W');
  EXPECT_GT(m.advance, 500);
  errors->Release();
}

// The ellipsis of a single trimmed line is U+2026 where the face has it.
TEST_F(SystemFontTest, EllipsisGlyph) {
  Renderer font(u"DejaVu Sans", 12, kRegularSans, 0);
  GlyphMetrics m{0, 0};
  font->GetGlyphMetrics(&m, 0x2026);
  ASSERT_GT(m.advance, 0);
  const TRect rect{0, 0, 60, 20};
  S drawn(80, 20, false, 0xFF000000);
  TextSize size{0, 0};
  const uint32_t* ramp = ColorRamps::Instance().GetRamp(0xFFFFFFFF, kRampToColour);
  font->DrawText(&size, drawn.get(), U(u"The quick brown fox"), -1, &rect, kTextSingleLine | kTextTrimEllipsis,
                 fonttest::kCopy, kGlyphRampGiven, GlyphRampArgument(ramp), 256);
  // The characters that fit in 60 less the ellipsis width (3 dots + 2), then U+2026 after them.
  GlyphMetrics dot{0, 0};
  font->GetGlyphMetrics(&dot, '.');
  const int32_t e = 3 * dot.advance + 2;
  int32_t n = 0;
  while (font->MeasureRun(U(u"The quick brown fox"), n + 1) <= 60 - e) ++n;
  ASSERT_GT(n, 2);
  S expected(80, 20, false, 0xFF000000);
  const int32_t w = font->MeasureRun(U(u"The quick brown fox"), n);
  font->DrawGlyphs(expected.get(), U(u"The quick brown fox"), n, 0, 0, fonttest::kCopy, kGlyphRampGiven,
                   GlyphRampArgument(ramp), 0, 256);
  font->DrawGlyph(expected.get(), 0x2026, w, 0, fonttest::kCopy, kGlyphRampGiven, ramp, 256);
  EXPECT_EQ(expected.Checksum(), drawn.Checksum());
  EXPECT_EQ(w + e, size.width);
}

// Four threads share one renderer (glyphs rendered on first use by whichever thread comes first)
// and draw the same paragraph: the same pixels each.
TEST_F(SystemFontTest, FourThreadsShareARenderer) {
  Renderer font(u"DejaVu Sans", 13, kRegularSans, 1);
  const unsigned short* text = U(u"Pack my box with five dozen liquor jugs.\nSphinx of black quartz, judge my vow!");
  const TRect rect{2, 2, 150, 100};
  std::vector<uint32_t> sums(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      S s(160, 100, false, 0xFF202020);
      TextSize size{0, 0};
      font->DrawText(&size, s.get(), text, -1, &rect, kTextHFull, fonttest::kCopy | blend::kSrcAlpha, 0, 0xFFE0C040,
                     256);
      sums[static_cast<size_t>(t)] = s.Checksum();
    });
  for (std::thread& t : threads) t.join();
  for (uint32_t sum : sums) EXPECT_EQ(sums[0], sum);
  S one(160, 100, false, 0xFF202020);
  font->DrawText(nullptr, one.get(), text, -1, &rect, kTextHFull, fonttest::kCopy | blend::kSrcAlpha, 0, 0xFFE0C040,
                 256);
  EXPECT_EQ(sums[0], one.Checksum());
  EXPECT_GT(one.CountNot(0xFF202020), 200);
}

}  // namespace
