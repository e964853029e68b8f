// Image styles drawn into real surfaces: the elements' states and alpha, colour fills clipped to
// shapes, rasters from authored PSD layers by frame and by their nine parts, the gradients, text,
// includes, languages and the reports of what a style cannot read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zml/markup/ZmlDrawingElement.h"
#include "zml/markup/ZmlImageStyle.h"
#include "zml/markup/ZmlShape.h"
#include "zml/markup/tests/MarkupTestBed.h"

namespace {

using markuptest::Markup;
using markuptest::N;

constexpr uint32_t kClear = 0x00000000u;

// A layer of w x h whose pixel (x, y) is the ARGB word colour(x, y).
testsupport::PsdLayerRecord ColourLayer(const std::string& name, int w, int h, uint32_t (*colour)(int, int),
                                        uint8_t opacity = 255) {
  testsupport::PsdLayerRecord l;
  l.name = name;
  l.right = w, l.bottom = h;
  l.opacity = opacity;
  const int shifts[] = {24, 16, 8, 0};
  const int16_t ids[] = {-1, 0, 1, 2};
  for (int c = 0; c < 4; ++c) {
    std::vector<uint8_t> plane;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) plane.push_back(uint8_t(colour(x, y) >> shifts[c]));
    l.channels.push_back({ids[c], plane, false, ""});
  }
  return l;
}

// Frame i of the strip is the colour kFrames[i]; the quarters of the frame picture are four colours.
const uint32_t kFrames[] = {0xFF100000u, 0xFF200000u, 0xFF300000u, 0xFF400000u};
uint32_t Strip(int x, int) { return kFrames[x / 16]; }
uint32_t Quarters(int x, int y) {
  static const uint32_t q[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  return q[(x >= 3 ? 1 : 0) + (y >= 3 ? 2 : 0)];
}

class ZmlImageStyles : public markuptest::MarkupSuite {
 protected:
  void SetUp() override {
    m_package.Write("skin.psd", markuptest::AuthorPsd(64, 32,
                                                      {ColourLayer("strip", 64, 4, &Strip),
                                                       ColourLayer("quarters", 6, 6, &Quarters),
                                                       ColourLayer("faded", 2, 2, &Quarters, 128)}));
    m_archive = m_package.Open();
    ASSERT_TRUE(m_archive);
    m_definition = markuptest::DefinitionOver(m_archive.Get());
    m_definition->options.defaultFont.kind = kFontSystem;
    m_definition->options.defaultFont.faceName = TStringA("DejaVu Sans");
    m_definition->options.defaultFont.size = 14;
  }
  void TearDown() override {
    for (auto& named : m_definition->shapes) named.second->Release();
    for (auto& named : m_definition->styles) named.second->Release();
    m_definition->shapes.clear();
    m_definition->styles.clear();
    markuptest::MarkupSuite::TearDown();
  }

  // The style of an `imagestyle` element's markup, kept under its name for later includes.
  QorPtr<ZmlImageStyle> Style(const std::string& xml) {
    m_markups.emplace_back(new Markup(xml));
    QorPtr<ZmlImageStyle> style(new ZmlImageStyle);
    style->AddRef();
    style->Parse(m_definition.Get(), m_markups.back()->Find("imagestyle"));
    TString<unsigned short> name;
    style->GetName(name);
    style->AddRef();
    auto& slot = m_definition->styles[std::u16string(reinterpret_cast<const char16_t*>(name.Chars()))];
    if (slot) slot->Release();
    slot = style.Get();
    return style;
  }
  void KeepShape(const std::string& xml) {
    m_markups.emplace_back(new Markup(xml));
    ZmlShape* shape = new ZmlShape;
    shape->AddRef();
    shape->Parse(m_definition.Get(), m_markups.back()->Find("shape"));
    TString<unsigned short> name;
    shape->GetName(name);
    m_definition->shapes[std::u16string(reinterpret_cast<const char16_t*>(name.Chars()))] = shape;
  }
  // A cleared surface of w x h.
  static QorPtr<ISurface> Canvas(int w, int h) {
    QorPtr<ISurface> s = markup_services::NewSurface();
    EXPECT_TRUE(s && s->CreateSized(w, h, false));
    s->Clear(kClear);
    return s;
  }
  // The style drawn into a new w x h surface at (0, 0, w, h).
  std::vector<uint32_t> Drawn(IZmlImageStyle* style, int w, int h, uint32_t states = kZmlStateNormal,
                              ZmlDrawState state = kZmlPlainDrawState, bool* drew = nullptr) {
    QorPtr<ISurface> s = Canvas(w, h);
    const TRect r{0, 0, w, h};
    const bool any = style->Draw(&r, s.Get(), states, &state, 1.0f);
    if (drew) *drew = any;
    return markuptest::Pixels(s.Get());
  }

  markuptest::FolderPackage m_package;
  QorPtr<IArchive> m_archive;
  QorPtr<testsupport::TestInterfaceDefinition> m_definition;
  std::vector<std::unique_ptr<Markup>> m_markups;
};

// An element draws only in the states it names; the style counts its elements by state; an empty
// rectangle or an empty style draws nothing.
TEST_F(ZmlImageStyles, ElementsDrawInTheirStatesOnly) {
  auto style = Style(
      "<imagestyle name=\"button\"><color_fill color=\"#FF0000\" state=\"hover\"/>"
      "<color_fill color=\"#0000FF\" state=\"normal, hit\" alignment=\"0,0,0.5,1\"/></imagestyle>");
  struct Case {
    uint32_t states;
    uint32_t left, right;
  } cases[] = {
      {kZmlStateNormal, 0xFF0000FFu, kClear},
      {kZmlStateHover, 0xFFFF0000u, 0xFFFF0000u},
      {kZmlStateHit, 0xFF0000FFu, kClear},
      {kZmlStateHover | kZmlStateHit, 0xFF0000FFu, 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> p = Drawn(style.Get(), 8, 1, c.states);
    EXPECT_EQ(c.left, p[0]) << c.states;
    EXPECT_EQ(c.right, p[7]) << c.states;
  }
  EXPECT_EQ(1, style->CountElements(kZmlStateHover));
  EXPECT_EQ(2, style->CountElements(kZmlStateAll));
  QorPtr<ISurface> s = Canvas(4, 4);
  const TRect empty{2, 2, 2, 4};
  EXPECT_FALSE(style->Draw(&empty, s.Get(), kZmlStateAll, &kZmlPlainDrawState, 1.0f));
  auto none = Style("<imagestyle name=\"nothing\"/>");
  bool drew = true;
  Drawn(none.Get(), 4, 4, kZmlStateAll, kZmlPlainDrawState, &drew);
  EXPECT_FALSE(drew);
}

// alpha = o(t) * b * t * 256: the element's opacity (a number, a PSD layer's, a map over the draw
// state's opacity t) times the draw state's opacity, shaped at blend position p by the blend curve.
TEST_F(ZmlImageStyles, AlphaIsTheOpacityTimesTheWindowsFadeByTheBlendCurve) {
  struct Case {
    std::string attributes;
    float drawOpacity;
    float position;
    int alpha;
  } cases[] = {
      {"", 1, 1, 256},
      {"opacity=\"0.5\"", 1, 1, 128},
      {"opacity=\"0.5\"", 0.5f, 1, 64},
      {"opacity=\"0.5\"", 1, 0, 0},
      {"opacity=\"0.5\"", 1, 0.5f, 127},  // the identity curve at floor(127.5) is 127 / 255, not 0.5
      {"invert_blend=\"true\"", 1, 1, 0},
      {"invert_blend=\"true\"", 1, 0.5f, 1},
      {"opacity=\"skin.psd|faded\"", 1, 1, 128},  // 128 / 255 of 256
      {"opacity=\"fade\"", 0.5f, 1, 64},           // the map gives 0.5 at 0.5
      {"opacity=\"fade\" blend_curve=\"half\"", 1, 1, 127},  // the curve ends at 127
      {"opacity=\"3\"", 1, 1, 256},  // held to 256
      {"opacity=\"-1\"", 1, 1, 0},
  };
  for (const Case& c : cases) {
    ZmlErrorCollector collector;
    Markup m("<imagestyle><map name=\"fade\"><cp x=\"0\" value=\"0\"/><cp x=\"1\" value=\"1\"/></map>"
             "<blend_curve name=\"half\"><cp x=\"0\" value=\"0\"/><cp x=\"1\" value=\"0.5\"/></blend_curve>"
             "<color_fill " + c.attributes + "/></imagestyle>");
    QorPtr<ZmlDrawingElement> e(ZmlDrawingElement::MakeKind(W(u"color_fill")));
    e->AddRef();
    ASSERT_TRUE(e->Parse(m_definition.Get(), m.Find("imagestyle/color_fill"), kBlendPixelCopy));
    ZmlDrawState state = kZmlPlainDrawState;
    state.opacity = c.drawOpacity;
    EXPECT_EQ(c.alpha, e->ComputeAlpha(c.position, state)) << c.attributes << " at " << c.position;
    EXPECT_EQ("", N(ZmlErrorCollector::Text())) << c.attributes;
  }
  // A map found nowhere is reported and the opacity is 1.
  ZmlErrorCollector collector;
  Markup m("<imagestyle><color_fill opacity=\"nowhere\"/></imagestyle>");
  QorPtr<ZmlDrawingElement> e(ZmlDrawingElement::MakeKind(W(u"color_fill")));
  e->AddRef();
  e->Parse(m_definition.Get(), m.Find("imagestyle/color_fill"), kBlendPixelCopy);
  EXPECT_EQ(256, e->ComputeAlpha(1, kZmlPlainDrawState));
  EXPECT_NE(std::string::npos,
            N(ZmlErrorCollector::Text()).find("map with name: \"nowhere\" not found! Using default value instead."));
}

// A clipped element keeps inside its shape (the rectangle minus its ellipse: the corners); the
// linear gradient keeps to the rectangle whatever its shape; "clip" false draws beyond the style's
// rectangle.
TEST_F(ZmlImageStyles, ElementsKeepToTheirShapeOrRectangle) {
  KeepShape("<shape name=\"corners\"><shape_rect/>DIFF<shape_ellipse/></shape>");
  auto shaped = Style("<imagestyle name=\"a\"><color_fill color=\"#FFFFFF\" shape=\"corners\"/></imagestyle>");
  std::vector<uint32_t> p = Drawn(shaped.Get(), 20, 20);
  EXPECT_EQ(0xFFFFFFFFu, p[0]);
  EXPECT_EQ(0xFFFFFFFFu, p[19 * 20 + 19]);
  EXPECT_EQ(kClear, p[10 * 20 + 10]);
  auto linear = Style("<imagestyle name=\"b\"><gradient_linear shape=\"corners\"/></imagestyle>");
  p = Drawn(linear.Get(), 20, 20);
  EXPECT_NE(kClear, p[10 * 20 + 10]);
  // Drawn into the left half of the surface, an unclipped fill placed wider reaches the right half.
  for (const char* clip : {"true", "false"}) {
    auto wide = Style(std::string("<imagestyle name=\"c\"><color_fill color=\"#00FF00\" offset=\"0,0,10,0\" alignment=\"0,0,1,1\" clip=\"") +
                      clip + "\"/></imagestyle>");
    QorPtr<ISurface> s = Canvas(20, 2);
    const TRect left{0, 0, 10, 2};
    wide->Draw(&left, s.Get(), kZmlStateNormal, &kZmlPlainDrawState, 1);
    EXPECT_EQ(std::string(clip) == "true" ? kClear : 0xFF00FF00u, markuptest::Pixels(s.Get())[15]) << clip;
  }
  ZmlErrorCollector collector;
  Style("<imagestyle name=\"d\"><color_fill shape=\"absent\"/></imagestyle>");
  EXPECT_NE(std::string::npos, N(ZmlErrorCollector::Text()).find("Couldn't find shape: \"absent\""));
}

// A strip of four 16-pixel frames shows the frame of the time's fraction (a whole time other than 0
// the last frame); with blend_frames the next frame is blended in by the fraction between them.
TEST_F(ZmlImageStyles, RasterFramesFollowTheAnimationTime) {
  auto style = Style("<imagestyle name=\"anim\"><raster source=\"skin.psd|strip\" num_frames=\"4\"/></imagestyle>");
  struct Case {
    float time;
    uint32_t colour;
  } cases[] = {{0, kFrames[0]}, {0.25f, kFrames[1]}, {0.5f, kFrames[2]}, {0.99f, kFrames[3]},
               {1.0f, kFrames[3]}, {2.0f, kFrames[3]}, {1.5f, kFrames[2]}, {-0.25f, kFrames[3]}};
  for (const Case& c : cases) {
    ZmlDrawState state = kZmlPlainDrawState;
    state.time = c.time;
    const std::vector<uint32_t> p = Drawn(style.Get(), 16, 4, kZmlStateNormal, state);
    EXPECT_EQ(c.colour, p[0]) << c.time;
    EXPECT_EQ(c.colour, p[15]) << c.time;  // one frame wide, never the next frame's pixels
    EXPECT_EQ(c.colour, p[3 * 16 + 7]) << c.time;
  }
  auto blended = Style(
      "<imagestyle name=\"blend\"><raster source=\"skin.psd|strip\" num_frames=\"4\" blend_frames=\"true\"/>"
      "</imagestyle>");
  ZmlDrawState state = kZmlPlainDrawState;
  state.time = 0.375f;  // halfway from frame 1 to frame 2: red 0x20 to 0x30
  const uint32_t p = Drawn(blended.Get(), 16, 4, kZmlStateNormal, state)[5];
  EXPECT_NEAR(0x28, int((p >> 16) & 0xFF), 1);
  EXPECT_EQ(0xFFu, p >> 24);
}

// The resize modes put the picture's corners at the rectangle's corners and repeat the edges
// between them; the middle stays as it was. Without an inner rectangle the mode is once (reported).
TEST_F(ZmlImageStyles, RasterResizeLaysOutTheNineParts) {
  auto style = Style(
      "<imagestyle name=\"frame\"><raster source=\"skin.psd|quarters\" fillmode=\"resize\" "
      "inner_rect=\"2,2,4,4\" outer_rect=\"0,0,6,6\"/></imagestyle>");
  const int w = 20, h = 12;
  const std::vector<uint32_t> p = Drawn(style.Get(), w, h);
  auto at = [&](int x, int y) { return p[size_t(y * w + x)]; };
  EXPECT_EQ(Quarters(0, 0), at(0, 0));
  EXPECT_EQ(Quarters(5, 0), at(w - 1, 0));
  EXPECT_EQ(Quarters(0, 5), at(0, h - 1));
  EXPECT_EQ(Quarters(5, 5), at(w - 1, h - 1));
  EXPECT_EQ(Quarters(2, 0), at(8, 0));   // the top strip (x 2..4 of the picture) repeated
  EXPECT_EQ(Quarters(3, 0), at(9, 0));
  EXPECT_EQ(Quarters(0, 3), at(1, 7));   // the left strip down
  EXPECT_EQ(kClear, at(10, 6));          // the middle is left alone
  EXPECT_EQ(kClear, at(w - 3, 2));

  ZmlErrorCollector collector;
  auto once = Style("<imagestyle name=\"once\"><raster source=\"skin.psd|quarters\" fillmode=\"resize\"/></imagestyle>");
  EXPECT_NE(std::string::npos,
            N(ZmlErrorCollector::Text()).find("A proper \"inner_rect\" is required for 'resize' fillmodes."));
  const std::vector<uint32_t> q = Drawn(once.Get(), w, h);
  EXPECT_EQ(Quarters(5, 5), q[size_t(5 * w + 5)]);
  EXPECT_EQ(kClear, q[size_t(6 * w + 6)]);
}

// The four-point gradient has its corner colours at the corners; the element's opacity is folded
// into their alpha.
TEST_F(ZmlImageStyles, FourPointGradientsTakeTheirCornersAndOpacity) {
  auto style = Style(
      "<imagestyle name=\"g\"><gradient_fourpoint color_ul=\"#FF0000\" color_ur=\"#00FF00\" color_ll=\"#0000FF\" "
      "color_lr=\"#FFFFFF\"/></imagestyle>");
  std::vector<uint32_t> p = Drawn(style.Get(), 64, 64);
  // Pixel centres lie half a pixel inside the corners, so each corner pixel is near its colour.
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
    return true;
  };
  EXPECT_TRUE(near(0xFFFF0000u, p[0])) << std::hex << p[0];
  EXPECT_TRUE(near(0xFF00FF00u, p[63])) << std::hex << p[63];
  EXPECT_TRUE(near(0xFF0000FFu, p[63 * 64])) << std::hex << p[63 * 64];
  EXPECT_TRUE(near(0xFFFFFFFFu, p[64 * 64 - 1])) << std::hex << p[64 * 64 - 1];
  auto faded = Style(
      "<imagestyle name=\"f\"><gradient_fourpoint opacity=\"0.5\" color_ul=\"#FF0000\" color_ur=\"#FF0000\" "
      "color_ll=\"#FF0000\" color_lr=\"#FF0000\"/></imagestyle>");
  p = Drawn(faded.Get(), 4, 4);
  EXPECT_EQ(0x7Fu, p[5] >> 24);  // 255 * 128 >> 8
  bool drew = true;
  auto invisible = Style("<imagestyle name=\"i\"><gradient_fourpoint opacity=\"0\"/></imagestyle>");
  p = Drawn(invisible.Get(), 4, 4, kZmlStateNormal, kZmlPlainDrawState, &drew);
  EXPECT_FALSE(drew);
  EXPECT_EQ(kClear, p[5]);
}

// The radial gradient spreads its palette over the window of angles its maps give: with a half
// turn, the other half of the circle is the palette's last entry (white); without maps the ramp
// goes once round.
TEST_F(ZmlImageStyles, RadialGradientsHonourTheirAngleMaps) {
  auto full = Style("<imagestyle name=\"full\"><gradient_radial center_alignment=\"0.5,0.5\"/></imagestyle>");
  auto half = Style(
      "<imagestyle name=\"half\"><gradient_radial center_alignment=\"0.5,0.5\" angle_start=\"0\" "
      "angle_end=\"3.14159265\"/></imagestyle>");
  const int n = 32;
  const std::vector<uint32_t> a = Drawn(full.Get(), n, n), b = Drawn(half.Get(), n, n);
  int whiteFull = 0, whiteHalf = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    whiteFull += a[i] == 0xFFFFFFFFu;
    whiteHalf += b[i] == 0xFFFFFFFFu;
  }
  EXPECT_LT(whiteFull, n * n / 16);
  EXPECT_GT(whiteHalf, n * n * 7 / 16);
  EXPECT_LT(whiteHalf, n * n * 9 / 16);
}

// Text is drawn in the interface's default font within the placed rectangle; includes copy another
// style's elements; a child whose languages do not hold the interface's is left out.
TEST_F(ZmlImageStyles, TextIncludesAndLanguages) {
  auto text = Style(
      "<imagestyle name=\"caption\"><text color=\"#FFFFFF\" alignment=\"0,0,0.5,1\">Zimbrel</text></imagestyle>");
  const int w = 160, h = 24;
  const std::vector<uint32_t> p = Drawn(text.Get(), w, h);
  int inside = 0, outside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) (x < w / 2 ? inside : outside) += (p[size_t(y * w + x)] >> 24) != 0;
  EXPECT_GT(inside, 20);
  EXPECT_EQ(0, outside);

  Style("<imagestyle name=\"red\"><color_fill color=\"#FF0000\"/></imagestyle>");
  auto languages = Style(
      "<imagestyle name=\"both\"><include source=\"red\"/>"
      "<color_fill color=\"#0000FF\" alignment=\"0.5,0,1,1\" language=\"german english\"/>"
      "<color_fill color=\"#00FF00\" alignment=\"0.5,0,1,1\" language=\"french\"/></imagestyle>");
  std::vector<uint32_t> q = Drawn(languages.Get(), 4, 1);
  EXPECT_EQ(0xFFFF0000u, q[0]);
  EXPECT_EQ(0xFF0000FFu, q[3]);
  m_definition->options.language = markuptest::U(u"French");
  auto french = Style(
      "<imagestyle name=\"fr\"><color_fill color=\"#0000FF\" language=\"german,english\"/>"
      "<color_fill color=\"#00FF00\" alignment=\"0.5,0,1,1\" language=\"french\"/></imagestyle>");
  q = Drawn(french.Get(), 4, 1);
  EXPECT_EQ(kClear, q[0]);
  EXPECT_EQ(0xFF00FF00u, q[3]);
  ZmlErrorCollector collector;
  Style("<imagestyle name=\"x\"><include source=\"nothere\"/></imagestyle>");
  EXPECT_NE(std::string::npos, N(ZmlErrorCollector::Text()).find("source=\"nothere\"\nNot found.\n"));
}

// A colour a colour element cannot read is black with the console's warning of its kind; the
// gradients and text fall back to black silently.
TEST_F(ZmlImageStyles, UnreadableColoursWarnOnTheConsole) {
  struct Case {
    const char* element;
    const char* warning;
  } cases[] = {
      {"color_fill", "Warning: color_fill ImageStyle had invalid colour"},
      {"color_rect", "Warning: color_rect ImageStyle had invalid colour"},
      {"color_ellipse", "Warning: colorellipse ImageStyle had invalid colour"},
      {"color_point", "Warning: colorpoint ImageStyle had invalid colour"},
      {"color_line", "Warning: colorline ImageStyle had invalid colour"},
      {"polygon", "Warning: colorline ImageStyle had invalid colour"},
      {"text", nullptr},
  };
  for (const Case& c : cases) {
    markuptest::ConsoleLines console;
    Style(std::string("<imagestyle name=\"w\"><") + c.element + " color=\"#\"/></imagestyle>");
    const std::string lines = console.Since();
    if (c.warning)
      EXPECT_NE(std::string::npos, lines.find(c.warning)) << c.element << ": " << lines;
    else
      EXPECT_EQ(std::string::npos, lines.find("Warning")) << c.element << ": " << lines;
  }
  auto black = Style("<imagestyle name=\"black\"><color_fill color=\"what\"/></imagestyle>");
  EXPECT_EQ(0xFF000000u, Drawn(black.Get(), 2, 2)[0]);
}

}  // namespace
