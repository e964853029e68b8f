// Font styles laid over a base font (and the fonts they give through the font manager), raster
// fonts from a PSD layer, dock points as the toolkit's placement records, and script texts
// assembled with their includes.
#include <gtest/gtest.h>

#include <string>

#include "surface/IFont.h"
#include "surface/IFontManager.h"
#include "surface/ISystemFontRenderer.h"
#include "toolkit/IPlacement.h"
#include "zml/markup/ZmlDockPoint.h"
#include "zml/markup/ZmlFontStyle.h"
#include "zml/markup/tests/MarkupTestBed.h"

namespace {

using markuptest::DefinitionOver;
using markuptest::Markup;
using markuptest::N;
using markuptest::U;

std::string Framed(const std::string& tag, int line, const std::string& message) {
  return "\tError in tag <" + tag + "> on line (" + std::to_string(line) + "):\n\t" + message + "\n";
}

const char kFonts[] =
    "<zml>\n"                                                                                               // 1
    "<interface>\n"                                                                                         // 2
    "<fontstyle name=\"title\" face=\"arial\" size=\"+2\" style=\"bold, italic\" smoothed=\"true\"/>\n"     // 3
    "<fontstyle name=\"small\" size=\"-1\" style=\"underline\"/>\n"                                         // 4
    "<fontstyle name=\"same\" size=\"0\"/>\n"                                                               // 5
    "<fontstyle name=\"fixed\" face=\"DejaVu Sans\" size=\"14\" style=\"bold light\tnonproportional\"/>\n"  // 6
    "<fontstyle name=\"plain\" style=\"default\"/>\n"                                                       // 7
    "<fontstyle name=\"serif\" style=\"serifs\"/>\n"                                                        // 8
    "<fontstyle name=\"sans\" style=\"NOSERIFS, nounderline, unknownword\"/>\n"                             // 9
    "<fontstyle size=\"3\"/>\n"                                                                             // 10
    "<fontstyle name=\"digits\" type=\"raster\" source=\"skin.psd|digits\" startpixel=\"1,2\" tracking=\"3\" "
    "monochrome=\"false\"><glyphlist>0123456789</glyphlist></fontstyle>\n"                                 // 11
    "<fontstyle name=\"nolist\" type=\"raster\" source=\"skin.psd|digits\"/>\n"                            // 12
    "<fontstyle name=\"emptylist\" type=\"RASTER\" source=\"skin.psd|digits\"><glyphlist/></fontstyle>\n"  // 13
    "<fontstyle name=\"nopicture\" type=\"raster\" source=\"skin.psd|nosuch\"><glyphlist>01</glyphlist>"
    "</fontstyle>\n"  // 14
    "</interface>\n"
    "</zml>\n";

class ZmlFontStyles : public markuptest::MarkupSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_markup.Loaded());
    m_package.Write("skin.psd", markuptest::AuthorPsd(64, 32, {markuptest::Layer("digits", 4, 4, 40, 8)}));
    m_archive = m_package.Open();
    ASSERT_TRUE(m_archive);
    m_definition = DefinitionOver(m_archive.Get());
    m_base.kind = kFontSystem;
    m_base.faceName = TStringA("DejaVu Serif");
    m_base.size = 10;
    m_base.styleFlags = kFontWeightRegular | kFontSans | kFontUnderline;
  }

  IXmlElement* Style(int i) { return m_markup.Find("zml/interface/fontstyle", i); }

  Markup m_markup{kFonts};
  markuptest::FolderPackage m_package;
  QorPtr<IArchive> m_archive;
  QorPtr<testsupport::TestInterfaceDefinition> m_definition;
  FontDesc m_base;
};

// System styles over the base: an empty face keeps the base's, a signed (or zero) size is added to
// the base's, and each word changes only its own bits; later words override earlier ones.
TEST_F(ZmlFontStyles, SystemStylesChangeOnlyWhatTheyName) {
  const struct {
    int index;
    const char* face;
    int32_t size;
    int32_t flags;
    int32_t smoothing;
  } table[] = {
      {0, "arial", 12, kFontWeightBold | kFontSans | kFontItalic | kFontUnderline, 1},
      {1, "DejaVu Serif", 9, kFontWeightRegular | kFontSans | kFontUnderline, 0},
      {2, "DejaVu Serif", 10, kFontWeightRegular | kFontSans | kFontUnderline, 0},
      {3, "DejaVu Sans", 14, kFontWeightLight | kFontMono | kFontSans | kFontUnderline, 0},
      {4, "DejaVu Serif", 10, kFontWeightRegular, 0},                   // "default" decides every bit
      {5, "DejaVu Serif", 10, kFontWeightRegular | kFontUnderline, 0},  // serifs: not the sans family
      {6, "DejaVu Serif", 10, kFontWeightRegular | kFontSans, 0},
  };
  ZmlErrorCollector collector;
  for (const auto& row : table) {
    SCOPED_TRACE(row.index);
    ZmlFontStyle style;
    ASSERT_TRUE(style.Parse(Style(row.index), m_definition.Get()));
    FontDesc out;
    ASSERT_EQ(0, style.ToDescription(m_base, &out));
    EXPECT_EQ(kFontSystem, out.kind);
    EXPECT_EQ(row.face, std::string(out.faceName.Chars()));
    EXPECT_EQ(row.size, out.size);
    EXPECT_EQ(row.flags, out.styleFlags);
    EXPECT_EQ(row.smoothing, out.smoothing);
  }
  ZmlFontStyle unnamed;
  EXPECT_FALSE(unnamed.Parse(Style(7), m_definition.Get()));
  EXPECT_EQ("", N(ZmlErrorCollector::Text()));

  // Over a base that is no system font the style stands alone: its own size and bits.
  ZmlFontStyle small;
  ASSERT_TRUE(small.Parse(Style(1), m_definition.Get()));
  FontDesc none, out;
  small.ToDescription(none, &out);
  EXPECT_EQ(kFontSystem, out.kind);
  EXPECT_EQ(-1, out.size);
  EXPECT_EQ(kFontUnderline, out.styleFlags);
}

// "arial" reaches the font renderer as written and resolves there to Liberation Sans: the font the
// style gives measures text exactly as Liberation Sans does, and unlike DejaVu Sans.
TEST_F(ZmlFontStyles, ArialResolvesToLiberationSans) {
  QorPtr<IFontManager> fonts = markup_services::FontManager();
  ASSERT_TRUE(fonts);
  ZmlFontStyle title;
  ASSERT_TRUE(title.Parse(Style(0), m_definition.Get()));
  FontDesc arial;
  ASSERT_EQ(0, title.ToDescription(m_base, &arial));
  FontDesc liberation = arial, dejavu = arial;
  liberation.faceName = TStringA("Liberation Sans");
  dejavu.faceName = TStringA("DejaVu Sans");
  auto width = [&](const FontDesc& d) {
    QorPtr<IFont> font;
    EXPECT_TRUE(fonts->GetFont(&d, reinterpret_cast<IFont**>(font.Out())));
    return font ? font->MeasureRun(U(u"Hamburgefonstiv 0123456789").Chars(), -1) : -1;
  };
  const int32_t a = width(arial), l = width(liberation), d = width(dejavu);
  EXPECT_GT(a, 0);
  EXPECT_EQ(l, a);
  EXPECT_NE(d, a);
}

// A raster font: the layer's picture, its glyph list and where its glyph row starts; without a
// glyph list, with an empty one, or without a picture the style is refused with a report.
TEST_F(ZmlFontStyles, RasterFontsComeFromAPictureAndItsGlyphList) {
  ZmlErrorCollector collector;
  ZmlFontStyle digits;
  ASSERT_TRUE(digits.Parse(Style(8), m_definition.Get()));
  FontDesc out;
  ASSERT_EQ(1, digits.ToDescription(m_base, &out));
  EXPECT_EQ(kFontImage, out.kind);
  EXPECT_EQ("0123456789", N(out.characters));
  int w = 0, h = 0;
  const std::vector<uint32_t> pixels = markuptest::Pixels(out.surface, &w, &h);
  EXPECT_EQ(40, w);
  EXPECT_EQ(8, h);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(markuptest::LayerPixel(3, 1), pixels[1 * 40 + 3]);
  EXPECT_EQ(1, out.x0);
  EXPECT_EQ(2, out.y0);
  EXPECT_EQ(3, out.spacing);
  EXPECT_FALSE(out.convert);
  EXPECT_EQ("", N(ZmlErrorCollector::Text()));

  for (int i : {9, 10, 11}) {
    ZmlFontStyle refused;
    EXPECT_FALSE(refused.Parse(Style(i), m_definition.Get())) << i;
  }
  const std::string text = N(ZmlErrorCollector::Text());
  EXPECT_EQ(0u, text.find(Framed("fontstyle", 12, "<glyphlist>  is required for monochrome raster fonts.") +
                          Framed("fontstyle", 13,
                                 "<glyphlist>  requires a list of glyphs that represent the contents of the raster "
                                 "image.") +
                          "\tError in tag <fontstyle> on line (14):\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find("nosuch")) << text;
}

const char kDocks[] =
    "<zml><interface><window>\n"                                                         // 1
    "<dock_point name=\"below\" type=\"master\" offset=\"3.7,4\" alignment=\"0,1\"/>\n"  // 2
    "<dock_point name=\"side\" offset=\"1,1\"/>\n"                                       // 3
    "<dock_point type=\"MASTER\"/>\n"                                                    // 4
    "<dock_point name=\"odd\" type=\"sideways\"/>\n"                                     // 5
    "</window></interface></zml>\n";

// Dock points: master or slave (the default; a word that is neither reports and stays slave), the
// offset truncated by the record, and a name required (reported, though the record is made).
TEST_F(ZmlFontStyles, DockPointsBecomePlacementRecords) {
  Markup markup(kDocks);
  ASSERT_TRUE(markup.Loaded());
  ZmlErrorCollector collector;
  IPlacement* points[4] = {};
  const bool named[] = {true, true, false, true};
  const bool master[] = {true, false, true, false};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(named[i], ZmlReadDockPoint(markup.Find("zml/interface/window/dock_point", i), nullptr, &points[i]));
    ASSERT_NE(nullptr, points[i]);
    EXPECT_EQ(master[i], points[i]->IsMaster());
  }
  // Neither has an owner, so each resolves at its offset alone: "below" lies (3, 4) - (1, 1) from
  // "side".
  TPoint between{0, 0};
  EXPECT_TRUE(points[0]->GetOffset(&between, points[1], false));
  EXPECT_EQ(2, between.x);
  EXPECT_EQ(3, between.y);
  // A second read into the same slot releases the record held there.
  IPlacement* again = points[0];
  again->AddRef();
  EXPECT_TRUE(ZmlReadDockPoint(markup.Find("zml/interface/window/dock_point", 1), nullptr, &points[0]));
  EXPECT_NE(again, points[0]);
  EXPECT_EQ(0u, again->Release());
  for (IPlacement* p : points) p->Release();
  EXPECT_EQ(Framed("dock_point", 4, "Dock points must be named.") +
                Framed("dock_point", 5,
                       "Attribute \"type\" on line 5\n...\ntype=\"sideways\"\n...\nInvalid value \"sideways\". Using "
                       "default value \"slave\" instead."),
            N(ZmlErrorCollector::Text()));
}

// Includes are inserted where they stand (after text with entities too), nest, and are looked up
// from the including element upwards; a source naming no script is passed over.
TEST_F(ZmlFontStyles, ScriptsAssembleTheirIncludesInPlace) {
  Markup markup(
      "<zml><interface>\n"
      "<script name=\"common\">C;</script>\n"
      "<script name=\"more\">M1;<include source=\"common\"/>M2;</script>\n"
      "<script name=\"main\">A;<include source=\"common\"/>B;<include source=\"more\"/>D;<include "
      "source=\"nosuch\"/><include/></script>\n"
      "<script name=\"entities\">&lt;x&gt;&amp;<include source=\"COMMON\"/>y</script>\n"
      "<script name=\"tail\"><include source=\"common\"/><include source=\"common\"/></script>\n"
      "</interface></zml>\n");
  ASSERT_TRUE(markup.Loaded());
  ZmlErrorCollector collector;
  auto script = [&](int i) { return N(ZmlReadScriptText(markup.Find("zml/interface/script", i))); };
  EXPECT_EQ("C;", script(0));
  EXPECT_EQ("M1;C;M2;", script(1));
  EXPECT_EQ("A;C;B;M1;C;M2;D;", script(2));
  EXPECT_EQ("<x>&C;y", script(3));
  EXPECT_EQ("C;C;", script(4));
  EXPECT_EQ("", N(ZmlErrorCollector::Text()));
}

// A script that leads back to itself is reported on the include that closes the cycle and left
// out there; includes nest 16 deep, and the 17th is reported and left out.
TEST_F(ZmlFontStyles, IncludeCyclesAndIncludesNestedTooDeepAreReported) {
  std::string xml =
      "<zml><interface>\n"                                              // 1
      "<script name=\"a\">a1<include source=\"b\"/>a2</script>\n"       // 2
      "<script name=\"b\">b1<include source=\"a\"/>b2</script>\n"       // 3
      "<script name=\"self\">s<include source=\"self\"/>!</script>\n";  // 4
  for (int i = 0; i <= 17; ++i)                                         // 5 to 22
    xml += "<script name=\"d" + std::to_string(i) + "\">" + std::to_string(i) + ",<include source=\"d" +
           std::to_string(i + 1) + "\"/></script>\n";
  xml += "</interface></zml>\n";
  Markup markup(xml);
  ASSERT_TRUE(markup.Loaded());
  auto script = [&](int i) { return N(ZmlReadScriptText(markup.Find("zml/interface/script", i))); };
  {
    ZmlErrorCollector collector;
    EXPECT_EQ("a1b1b2a2", script(0));
    EXPECT_EQ("s!", script(2));
    EXPECT_EQ(Framed("include", 3, "The include of script \"a\" leads back to itself; it is left out.") +
                  Framed("include", 4, "The include of script \"self\" leads back to itself; it is left out."),
              N(ZmlErrorCollector::Text()));
  }
  {
    // d1 includes d2 ... d17: sixteen deep, all there (d18 names no script).
    ZmlErrorCollector collector;
    EXPECT_EQ("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,", script(4));
    EXPECT_EQ("", N(ZmlErrorCollector::Text()));
  }
  {
    // From d0 the include of d17 would be the seventeenth level.
    ZmlErrorCollector collector;
    EXPECT_EQ("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,", script(3));
    EXPECT_EQ(Framed("include", 21, "The include of script \"d17\" nests more than 16 includes deep; it is left out."),
              N(ZmlErrorCollector::Text()));
  }
}

}  // namespace
