// The value readers: one table of texts and what each reads as, with the exact reports it makes;
// then the keyword tables, the attribute readers and their defaults.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlGeometry.h"
#include "zml/markup/ZmlKeywords.h"
#include "zml/markup/ZmlValues.h"
#include "zml/markup/tests/MarkupTestBed.h"

namespace {

using markuptest::DefinitionOver;
using markuptest::Layer;
using markuptest::Markup;
using markuptest::N;
using markuptest::U;

// One element per line, so that each report's line is known.
const char kSkin[] =
    "<zml>\n"                                                                    // 1
    "<interface>\n"                                                              // 2
    "<color name=\"orange\">#FF8000</color>\n"                                   // 3
    "<color name=\"loop\">loop</color>\n"                                        // 4
    "<point name=\"corner\">5,6</point>\n"                                       // 5
    "<point name=\"badpoint\">zz!</point>\n"                                     // 6
    "<rect name=\"panel\" left=\"1\" top=\"2\" right=\"30\" bottom=\"40\"/>\n"   // 7
    "<window name=\"w\">\n"                                                      // 8
    "<v fillmode=\"resize\" tile=\" tile\" mode=\"DRAG WOBBLE\" n=\"1abc\"/>\n"  // 9
    "<t fillmode=\"tile\"/>\n"                                                   // 10
    "</window>\n"                                                                // 11
    "</interface>\n"                                                             // 12
    "</zml>\n";

std::string Framed(const std::string& tag, int line, const std::string& message) {
  return "\tError in tag <" + tag + "> on line (" + std::to_string(line) + "):\n\t" + message + "\n";
}

std::string Hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%" PRIX64, v);
  return text;
}
std::string Numbers(const double* v, int n) {
  std::string out = "(";
  for (int i = 0; i < n; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v[i]);
    out += (i ? ", " : "") + std::string(text);
  }
  return out + ")";
}

class ZmlValues : public markuptest::MarkupSuite {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_markup.Loaded());
    m_package.Write("skin.psd",
                    markuptest::AuthorPsd(120, 90,
                                          {Layer("button", 10, 20, 20, 20), Layer("panel", 2, 4, 98, 76),
                                           Layer("knob", 40, 30, 20, 20), Layer("mullayer", 0, 0, 4, 4, "mul ")}));
    m_archive = m_package.Open();
    ASSERT_TRUE(m_archive);
    m_definition = DefinitionOver(m_archive.Get());
    m_definition->colours[u"orange"] = 0x11111111;  // the element of that name comes first
    m_definition->colours[u"defonly"] = 0x12345678;
  }

  IXmlElement* V() { return m_markup.Find("zml/interface/window/v"); }

  Markup m_markup{kSkin};
  markuptest::FolderPackage m_package;
  QorPtr<IArchive> m_archive;
  QorPtr<testsupport::TestInterfaceDefinition> m_definition;
};

enum class Kind { kColour, kColourAlone, kBlend, kBlendAlone, kPoint, kPointAlone, kSize, kRect, kRectCentred };

struct Row {
  Kind kind;
  const char16_t* text;
  const char* value;  // what it reads as ("fail": nothing)
  // The report on "v" (line 9); a text that starts with a tab is the whole collection as written;
  // for the kinds without an element, what the console shows.
  const char* reports;
};

// The texts of the value syntax, with the exact reports each makes: "v" on line 9 is the element
// every row reads from; the reports of named elements carry their own lines.
TEST_F(ZmlValues, EveryValueKindReadsAsWrittenAndReportsWhatItCannotRead) {
  const Row table[] = {
      // Colours: '#' forces opaque alpha whatever the digits; "0x" and decimal keep theirs.
      {Kind::kColour, u"#FF8000", "0xFFFF8000", ""},
      {Kind::kColour, u"#80FF8000", "0xFFFF8000", ""},
      {Kind::kColour, u"0x80FF8000", "0x80FF8000", ""},
      {Kind::kColour, u"16711680", "0xFF0000", ""},
      {Kind::kColour, u"#FF8000:rg", "0xFF8000", ""},
      {Kind::kColour, u"#FF0000 + #0000FF", "0xFFFF00FF", ""},
      {Kind::kColour, u"#FF8000:", "0x0", ""},
      {Kind::kColour, u"orange:AR", "0xFFFF0000", ""},
      {Kind::kColour, u"defonly", "0x12345678", ""},
      {Kind::kColourAlone, u"defonly", "fail", ""},
      {Kind::kColour, u"#zz", "fail", "color \"#zz\" is not a valid name identifier.\n"},
      {Kind::kColour, u"loop", "fail",
       "\tError in tag <color> on line (4):\n\t\"loop\" refers to itself or nests more than 16 references deep.\n"},
      // Blend words over BM_PIXELCOPY (0xF).
      {Kind::kBlend, u"MULTIPLY", "0x150F", ""},
      {Kind::kBlend, u"RED GREEN", "0x6", ""},
      {Kind::kBlend, u"NO_ALPHA", "0xE", ""},
      {Kind::kBlend, u"PS_SCREEN RED", "0x10000011602", ""},
      {Kind::kBlend, u"ALPHA_BLEND_PS ALPHA_DSTINVERT", "0x1008000000F", ""},
      {Kind::kBlend, u"multiply|alpha_srcalpha", "0x1150F", ""},
      {Kind::kBlend, u"skin.psd|mullayer", "0x1000001150F", ""},
      {Kind::kBlend, u"NOPE", "fail",
       "\tError in tag <v> on line (9):\n\tsource=\"NOPE\"\nRaster image \"NOPE\" is not supported\n\n"
       "\tError in tag <v> on line (9):\n\tInvalid value \"NOPE\". Using default value \"BM_PIXELCOPY\" instead.\n"},
      {Kind::kBlendAlone, u"MULTIPLY NOPE", "fail",
       "\"NOPE\" of \"MULTIPLY NOPE\" is not valid for blitmode, using default.\n"},
      {Kind::kBlendAlone, u"NOPE", "fail", "\"NOPE\"  is not valid for blitmode, using default.\n"},
      // Points and sizes: three ways to write one point; layers, names and '@' references.
      {Kind::kPoint, u"10,20", "(10, 20)", ""},
      {Kind::kPoint, u"10 20", "(10, 20)", ""},
      {Kind::kPoint, u",10,,20", "(10, 20)", ""},
      {Kind::kPoint, u"10", "(10, 0)", "Unable to get numeric value for point value #2 using '0' instead."},
      {Kind::kPointAlone, u"10", "fail", ""},
      {Kind::kPoint, u"skin.psd|button@skin.psd|panel", "(8, 16)", ""},
      {Kind::kPoint, u"skin.psd|button @ skin.psd|panel @ corner", "(13, 22)", ""},
      {Kind::kPoint, u"corner", "(5, 6)", ""},
      {Kind::kSize, u"panel", "(29, 38)", ""},
      {Kind::kSize, u"skin.psd|panel", "(98, 76)", ""},
      {Kind::kPoint, u"nowhere", "fail", "Point \"nowhere\" not found.\n"},
      {Kind::kPoint, u"no-where", "fail", "Point \"no-where\" is not a valid name identifier.\n"},
      {Kind::kPoint, u"badpoint", "fail",
       "\tError in tag <point> on line (6):\n\tPoint \"zz!\" is not a valid name identifier.\n\n"
       "\tError in tag <point> on line (6):\n\tBad Point \"badpoint\".\n"},
      // Rectangles: a missing coordinate, names, and the anchored '@' form.
      {Kind::kRect, u"1,2,3", "(1, 2, 3, 0)",
       "Unable to get numeric value for rectangle coordinate #4 using '0' instead."},
      {Kind::kRect, u"panel @ 1,1,1,1", "(0, 1, 29, 39)", ""},
      {Kind::kRect, u"skin.psd|knob", "(40, 30, 60, 50)", ""},
      {Kind::kRectCentred, u"skin.psd|knob @ skin.psd|panel", "(-11, -12, 9, 8)", ""},
      {Kind::kRect, u"nosuch", "fail", "Rect \"nosuch\" not found.\n"},
      {Kind::kRect, u"a-b", "fail", "Rect \"a-b\" is not a valid name identifier.\n"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(N(U(row.text)));
    markuptest::ConsoleLines console;
    ZmlErrorCollector collector;
    const TString<unsigned short> text = U(row.text);
    std::string value = "fail";
    IXmlElement* v = V();
    IZmlInterfaceDefinition* d = m_definition.Get();
    switch (row.kind) {
      case Kind::kColour:
      case Kind::kColourAlone: {
        uint32_t c = 0;
        if (ZmlParseColor(text.Chars(), &c, row.kind == Kind::kColour ? v : nullptr, d)) value = Hex(c);
        break;
      }
      case Kind::kBlend:
      case Kind::kBlendAlone: {
        BlendMode mode = 0;
        const bool ok = ZmlParseBlendMode(text.Chars(), &mode, row.kind == Kind::kBlend ? v : nullptr,
                                          ZmlReport::kReport, kBlendPixelCopy, d);
        if (ok) value = Hex(mode);
        EXPECT_TRUE(ok || mode == kBlendPixelCopy) << "a failed blend mode returns to the default";
        break;
      }
      case Kind::kPoint:
      case Kind::kPointAlone:
      case Kind::kSize: {
        TPointF p{-1, -1};
        const ZmlPairKind pair = row.kind == Kind::kSize ? ZmlPairKind::kSize : ZmlPairKind::kPoint;
        if (ZmlParsePointOrSize(pair, text.Chars(), row.kind == Kind::kPointAlone ? nullptr : v, &p, ZmlReport::kReport,
                                d)) {
          const double xy[] = {p.x, p.y};
          value = Numbers(xy, 2);
        }
        break;
      }
      case Kind::kRect:
      case Kind::kRectCentred: {
        TRectF r{-1, -1, -1, -1};
        const TRectF centre{0.5, 0.5, 0.5, 0.5};
        if (ZmlParseRect(text.Chars(), v, &r, ZmlReport::kReport, d,
                         row.kind == Kind::kRectCentred ? &centre : nullptr)) {
          const double ltrb[] = {r.left, r.top, r.right, r.bottom};
          value = Numbers(ltrb, 4);
        }
        break;
      }
    }
    EXPECT_EQ(row.value, value);
    const bool alone = row.kind == Kind::kColourAlone || row.kind == Kind::kBlendAlone || row.kind == Kind::kPointAlone;
    std::string expected = row.reports;
    if (!alone && !expected.empty() && expected[0] != '\t') expected = Framed("v", 9, expected);
    if (alone) {
      EXPECT_EQ("", N(ZmlErrorCollector::Text()));
      if (!expected.empty()) {
        EXPECT_NE(std::string::npos, console.Since().find(expected)) << console.Since();
      }
    } else {
      EXPECT_EQ(expected, N(ZmlErrorCollector::Text()));
    }
  }
}

// The anchored '@' form keeps a knob centred in any panel: placed with the same alignment in the
// panel it came from it is where it was, and in a panel twice the size it is still centred.
TEST_F(ZmlValues, AnAnchoredRectanglePlacesBackWhereItWas) {
  const TRectF centre{0.5, 0.5, 0.5, 0.5};
  TRectF offsets{0, 0, 0, 0};
  ASSERT_TRUE(ZmlParseRect(W(u"skin.psd|knob @ skin.psd|panel"), V(), &offsets, ZmlReport::kReport, m_definition.Get(),
                           &centre));
  const TRectF back = ZmlRect::Place(TRectF{2, 4, 100, 80}, offsets, centre);
  EXPECT_EQ(40, back.left);
  EXPECT_EQ(30, back.top);
  EXPECT_EQ(60, back.right);
  EXPECT_EQ(50, back.bottom);
  const TRectF bigger = ZmlRect::Place(TRectF{0, 0, 400, 300}, offsets, centre);
  EXPECT_EQ(200 - 11, bigger.left);
  EXPECT_EQ(200 + 9, bigger.right);
  EXPECT_EQ(150 - 12, bigger.top);
}

// Keywords match whole words in any case; flag words OR their values.
TEST_F(ZmlValues, KeywordsMatchWholeWordsInAnyCase) {
  struct {
    const ZmlKeywordTable& table;
    const char16_t* text;
    bool found;
    uint32_t value;
  } cases[] = {
      {kZmlFillModeKeywords, u"tile", true, kZmlFillTile},
      {kZmlFillModeKeywords, u"TiLe", true, kZmlFillTile},
      {kZmlFillModeKeywords, u"til", false, 0xBEEF},
      {kZmlFillModeKeywords, u"tiles", false, 0xBEEF},
      {kZmlFillModeKeywords, u"resize_corneronly", true, kZmlFillResizeCornerOnly},
      {kZmlTextLayoutKeywords, u"left top", true, 0},
      {kZmlTextLayoutKeywords, u"h_center,v_center", true, 0xA},
      {kZmlTextLayoutKeywords, u"v_full", true, 0x18},
      {kZmlElementModeKeywords, u"DRAGX DRAGY", true, 0x3000},
      {kZmlElementModeKeywords, u"LEFT|TOP", true, 0xF000},
      {kZmlOrientationKeywords, u"pingpong reverse vertical", true, 0x10102},
      {kZmlStateKeywords, u"HOVER hit", true, 6},
      {kZmlElementModeKeywords, u"DRAG bogus", false, 0x3000},  // what was read stays
      {kZmlDockTypeKeywords, u"bogus", false, 0xBEEF},
      {kZmlDockTypeKeywords, u"", false, 0xBEEF},  // no word: the output is left alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(N(U(c.text)));
    uint32_t out = 0xBEEF;
    EXPECT_EQ(c.found, ZmlParseFlagWords(W(c.text), &out, c.table));
    EXPECT_EQ(c.value, out);
  }
  uint64_t v = 0;
  EXPECT_TRUE(kZmlBlendGroups[kZmlBlendOperations].Lookup(W(u"colourdodge"), 11, &v));
  EXPECT_EQ(0x1A00u, v);
  EXPECT_FALSE(kZmlBlendGroups[kZmlBlendOperations].Lookup(W(u"colourdodgex"), 12, &v));
}

// The attribute readers: a keyword is matched as the whole text ("tile" matches, " tile" is
// invalid), the resize fill mode without its rectangles reports both and falls back to once, a
// tile without a size takes the default, and names and element modes report what they refuse.
TEST_F(ZmlValues, AttributeReadersReportAndFallBack) {
  ZmlErrorCollector collector;
  IXmlElement* v = V();
  EXPECT_EQ(kZmlFillOnce, ZmlReadKeywordAttribute(v, "tile", "once", kZmlFillModeKeywords));
  TRect inner{1, 1, 1, 1}, outer{1, 1, 1, 1};
  ZmlTileSize tile{0, 0};
  EXPECT_EQ(kZmlFillOnce, ZmlReadFillMode(v, &inner, &outer, &tile, ZmlTileSize{7, 8}, m_definition.Get()));
  uint32_t mode = 0xFFFF;
  EXPECT_FALSE(ZmlReadElementModeAttribute(v, "mode", &mode));
  EXPECT_EQ(0u, mode);
  EXPECT_EQ("_unnamed_", N(ZmlReadNameAttribute(v, "n", W(u"_unnamed_"))));
  EXPECT_EQ(
      Framed("v", 9,
             "Attribute \"tile\" on line 9\n...\ntile=\" tile\"\n...\nInvalid value \" tile\". Using default value "
             "\"once\" instead.") +
          Framed("v", 9,
                 "inner_rect = \"\"\nA proper \"inner_rect\" is required for 'resize' fillmodes.\nExamples: "
                 "\n\tinner_rect = \"25,25,75,75\"\n\tinner_rect = \"my.psd|inner_resizearea\"\n") +
          Framed("v", 9,
                 "outer_rect = \"\"\nA proper \"outer_rect\" is required for 'resize' fillmodes.\nExamples: "
                 "\n\touter_rect = \"25,25,75,75\"\n\touter_rect = \"my.psd|outer_resizearea\"\n") +
          Framed("v", 9,
                 "Attribute \"mode\" on line 9\n...\nmode=\"DRAG WOBBLE\"\n...\nInvalid value \"DRAG WOBBLE\". Using "
                 "default value \"NONE\" instead.") +
          Framed("v", 9, "\"1abc\" is not a valid name identifier."),
      N(ZmlErrorCollector::Text()));

  IXmlElement* t = m_markup.Find("zml/interface/window/t");
  EXPECT_EQ(kZmlFillTile, ZmlReadFillMode(t, &inner, &outer, &tile, ZmlTileSize{7, 8}, m_definition.Get()));
  EXPECT_EQ(7, tile.width);
  EXPECT_EQ(8, tile.height);
  EXPECT_EQ(kZmlStateAll, ZmlReadStateAttribute(t));
}

// A resize fill mode with its rectangles moves both into the outer rectangle's frame.
TEST_F(ZmlValues, ResizeRectanglesAreTakenRelativeToTheOuterRectangle) {
  Markup m("<r fillmode=\"resize\" inner_rect=\"15,25,45,55\" outer_rect=\"skin.psd|button\"/>");
  ZmlErrorCollector collector;
  TRect inner{}, outer{};
  ZmlTileSize tile{0, 0};
  EXPECT_EQ(kZmlFillResize, ZmlReadFillMode(m.Find("r"), &inner, &outer, &tile, {}, m_definition.Get()));
  EXPECT_EQ(5, inner.left);
  EXPECT_EQ(5, inner.top);
  EXPECT_EQ(35, inner.right);
  EXPECT_EQ(35, inner.bottom);
  EXPECT_EQ(0, outer.left);
  EXPECT_EQ(20, outer.right);
  EXPECT_EQ("", N(ZmlErrorCollector::Text()));
}

// Numbers: blanks and commas before, "0x" exact and lower-case, the runtime's readings after.
TEST_F(ZmlValues, NumbersCountTheCharactersTheyUse) {
  struct {
    const char16_t* text;
    int used;
    uint32_t unsignedValue;
    double real;
  } cases[] = {
      {u"  ,,42abc", 6, 42, 42},   {u"0x1F", 4, 31, 31},
      {u"0X1F", 1, 0, 0},          {u"0xZ", 1, 0, 0},
      {u"-1", 2, 0xFFFFFFFFu, -1}, {u"99999999999", 11, 0xFFFFFFFFu, 99999999999.0},
      {u"\t2.5e1,", 6, 2, 25},     {u"", 0, 7, 7},
      {u"abc", 0, 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(N(U(c.text)));
    uint32_t u = 7;
    double r = 7;
    const int usedU = ZmlParseUnsigned(W(c.text), &u);
    const int usedR = ZmlParseReal(W(c.text), &r);
    EXPECT_EQ(c.real, r);
    EXPECT_EQ(c.used, usedR);
    if (std::u16string(c.text).find('.') == std::u16string::npos) {
      EXPECT_EQ(c.used, usedU);
      EXPECT_EQ(c.unsignedValue, u);
    }
  }
}

// Identifiers: a letter or underscore, then letters, digits or underscores.
TEST_F(ZmlValues, IdentifiersStartWithALetterOrUnderscore) {
  EXPECT_EQ("_a1", N(ZmlCheckIdentifier(U(u"_a1"))));
  EXPECT_EQ("", N(ZmlCheckIdentifier(U(u"1a"))));
  EXPECT_EQ("", N(ZmlCheckIdentifier(U(u"a b"))));
  EXPECT_EQ("", N(ZmlCheckIdentifier(U(u""))));
}

}  // namespace
