// Shapes and hit styles read from markup: parts combined by the words between them into toolkit
// regions, raster parts from the alpha of authored PSD layers, the kept regions of a shape used at
// several sizes, and hit codes over overlapping shapes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/toolkit/RegionChecks.h"
#include "toolkit/IElement.h"
#include "zml/markup/ZmlHitStyle.h"
#include "zml/markup/ZmlShape.h"
#include "zml/markup/tests/MarkupTestBed.h"

namespace {

using markuptest::Markup;
using markuptest::N;
using Pixels = std::set<std::pair<int, int>>;

// A layer of w x h whose alpha is alpha(x, y) and whose colour is grey.
testsupport::PsdLayerRecord AlphaLayer(const std::string& name, int w, int h, uint8_t (*alpha)(int, int)) {
  testsupport::PsdLayerRecord l;
  l.name = name;
  l.right = w, l.bottom = h;
  l.channels.push_back({-1, markuptest::Plane(w, h, alpha), false, ""});
  for (int16_t id = 0; id < 3; ++id) l.channels.push_back({id, std::vector<uint8_t>(size_t(w * h), 128), false, ""});
  return l;
}

class ZmlShapes : public markuptest::MarkupSuite {
 protected:
  void SetUp() override {
    m_package.Write("shapes.psd",
                    markuptest::AuthorPsd(32, 32,
                                          {AlphaLayer("ramp", 16, 1, [](int x, int) { return uint8_t(x * 16); }),
                                           AlphaLayer("solid", 4, 4, [](int, int) { return uint8_t(255); }),
                                           AlphaLayer("ring", 6, 6, [](int x, int y) {
                                             return uint8_t(x >= 2 && x < 4 && y >= 2 && y < 4 ? 0 : 255);
                                           })}));
    m_archive = m_package.Open();
    ASSERT_TRUE(m_archive);
    m_definition = markuptest::DefinitionOver(m_archive.Get());
  }
  void TearDown() override {
    for (auto& named : m_definition->shapes) named.second->Release();
    m_definition->shapes.clear();
    markuptest::MarkupSuite::TearDown();
  }

  // The shape of a `shape` element's markup, kept under its name for later includes.
  QorPtr<ZmlShape> Shape(const std::string& xml) {
    m_markups.emplace_back(new Markup(xml));
    QorPtr<ZmlShape> shape(new ZmlShape);
    shape->AddRef();
    shape->Parse(m_definition.Get(), m_markups.back()->Find("shape"));
    TString<unsigned short> name;
    shape->GetName(name);
    shape->AddRef();
    m_definition->shapes[std::u16string(reinterpret_cast<const char16_t*>(name.Chars()))] = shape.Get();
    return shape;
  }
  Pixels RegionPixels(ZmlShape* shape, TRect rect) {
    QorPtr<IRegion> region = markup_services::NewRegion();
    EXPECT_TRUE(shape->GetRegion(&rect, region.Get()));
    EXPECT_EQ("", testsupport::InvariantProblems(region.Get()));
    return testsupport::PixelsOf(region.Get());
  }
  static Pixels Box(int left, int top, int right, int bottom) {
    Pixels p;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) p.insert({x, y});
    return p;
  }
  static Pixels Minus(Pixels a, const Pixels& b) {
    for (const auto& p : b) a.erase(p);
    return a;
  }

  markuptest::FolderPackage m_package;
  QorPtr<IArchive> m_archive;
  QorPtr<testsupport::TestInterfaceDefinition> m_definition;
  std::vector<std::unique_ptr<Markup>> m_markups;
};

// A rectangle minus the ellipse inscribed in it leaves exactly the four corners: the pixels of the
// rectangle that the ellipse region lacks.
TEST_F(ZmlShapes, ARectangleMinusItsEllipseLeavesTheFourCorners) {
  auto shape = Shape("<shape name=\"corners\"><shape_rect/>DIFF<shape_ellipse/></shape>");
  QorPtr<IRegion> ellipse = markup_services::NewRegion();
  ellipse->SetEllipse(10, 20, 50, 60);
  const Pixels expected = Minus(Box(10, 20, 50, 60), testsupport::PixelsOf(ellipse.Get()));
  const Pixels got = RegionPixels(shape.Get(), TRect{10, 20, 50, 60});
  EXPECT_EQ(expected, got);
  for (auto corner : {std::make_pair(10, 20), {49, 20}, {10, 59}, {49, 59}}) EXPECT_TRUE(got.count(corner));
  EXPECT_FALSE(got.count({30, 40}));
  const TRect where{10, 20, 50, 60};
  const TPoint corner{11, 21}, middle{30, 40};
  EXPECT_TRUE(shape->HitTest(&where, &corner));
  EXPECT_FALSE(shape->HitTest(&where, &middle));
}

// The word before each part, in any case and between blanks, is how it combines; another word is
// OR. A XOR of a rectangle changes nothing; an AND with a part placed empty clears everything.
TEST_F(ZmlShapes, TheWordBeforeAPartIsItsCombineMode) {
  const std::string a = "<shape_rect alignment=\"0,0,0.5,1\"/>";        // the left half
  const std::string b = "<shape_rect alignment=\"0.25,0,0.75,1\"/>";   // the middle half
  const std::string empty = "<shape_rect alignment=\"0,0,0,0\"/>";
  const Pixels left = Box(0, 0, 8, 4), middle = Box(4, 0, 12, 4);
  Pixels both = left;
  both.insert(middle.begin(), middle.end());
  struct Case {
    std::string body;
    Pixels expected;
  } cases[] = {
      {a + b, both},
      {a + " or " + b, both},
      {a + "\n  and\t" + b, Box(4, 0, 8, 4)},
      {a + "Diff" + b, Box(0, 0, 4, 4)},
      {a + "XOR" + b, left},
      {a + "nonsense" + b, both},
      {a + "AND" + empty, Pixels()},
      {a + "DIFF" + empty, left},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto shape = Shape("<shape name=\"s" + std::to_string(n++) + "\">" + c.body + "</shape>");
    EXPECT_EQ(c.expected, RegionPixels(shape.Get(), TRect{0, 0, 16, 4})) << c.body;
  }
}

// A shape keeps the regions of the rectangles it was last asked for: a style drawn at two sizes in
// turn builds twice, not every time; a fifth size drops the one least recently used.
TEST_F(ZmlShapes, RegionsOfRecentRectanglesAreKept) {
  auto shape = Shape("<shape name=\"kept\"><shape_ellipse/></shape>");
  const TRect a{0, 0, 20, 20}, b{0, 0, 40, 30};
  const TPoint p{10, 10};
  for (int i = 0; i < 5; ++i) {
    shape->HitTest(&a, &p);
    shape->HitTest(&b, &p);
  }
  EXPECT_EQ(2, shape->BuildCount());
  for (int size = 50; size < 54; ++size) {
    const TRect r{0, 0, size, size};
    shape->HitTest(&r, &p);
  }
  EXPECT_EQ(6, shape->BuildCount());
  shape->HitTest(&a, &p);  // a was the least recently used: built again
  shape->HitTest(&b, &p);  // and so was b by then
  EXPECT_EQ(8, shape->BuildCount());
}

// The raster part's threshold: a number, a percentage of the 254 steps above 1, or (unreadable) 1
// with the console's warning. The ramp layer's alpha at x is 16 x, so the region starts at the
// first x whose alpha reaches the threshold.
TEST_F(ZmlShapes, RasterThresholdsAreNumbersOrPercentages) {
  struct Case {
    const char* threshold;
    int firstX;
    bool warns;
  } cases[] = {
      {nullptr, 1, false}, {"50%", 8, false}, {"0x80", 8, false}, {"128", 8, false},
      {"100%", 16, false}, {"49", 4, false},  {"many", 1, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    markuptest::ConsoleLines console;
    const std::string attribute = c.threshold ? std::string(" threshold=\"") + c.threshold + "\"" : "";
    auto shape = Shape("<shape name=\"t" + std::to_string(n++) + "\"><shape_raster source=\"shapes.psd|ramp\"" +
                       attribute + "/></shape>");
    const Pixels got = RegionPixels(shape.Get(), TRect{0, 0, 32, 32});
    EXPECT_EQ(Box(c.firstX, 0, 16, 1), got) << (c.threshold ? c.threshold : "(none)");
    EXPECT_EQ(c.warns, console.Since().find("Warning: raster shape had invalid threshold value") != std::string::npos);
  }
}

// The raster fill modes lay the image's region into the placed rectangle: once at its left-top,
// stretched over it, tiled (the whole rectangle), or by its nine parts, whose middle counts only
// when the image holds the inner rectangle's centre.
TEST_F(ZmlShapes, RasterFillModesLayTheImageIntoTheRectangle) {
  const std::string resize = " inner_rect=\"2,2,4,4\" outer_rect=\"0,0,6,6\"";
  struct Case {
    std::string attributes;
    Pixels expected;
  } cases[] = {
      {"source=\"shapes.psd|solid\"", Box(4, 4, 8, 8)},
      {"source=\"shapes.psd|solid\" fillmode=\"stretch\"", Box(4, 4, 20, 16)},
      {"source=\"shapes.psd|solid\" fillmode=\"tile\"", Box(4, 4, 20, 16)},
      {"source=\"shapes.psd|solid\" fillmode=\"rotate\"", Pixels()},
      {"source=\"shapes.psd|ring\" fillmode=\"resize\"" + resize, Minus(Box(4, 4, 20, 16), Box(6, 6, 18, 14))},
      {"source=\"shapes.psd|solid\" fillmode=\"resize\" inner_rect=\"1,1,3,3\" outer_rect=\"0,0,4,4\"",
       Box(4, 4, 20, 16)},
      {"source=\"shapes.psd|ring\" fillmode=\"resize_corneronly\"" + resize,
       [] {
         Pixels p;
         for (auto b : {Box(4, 4, 6, 6), Box(18, 4, 20, 6), Box(4, 14, 6, 16), Box(18, 14, 20, 16)})
           p.insert(b.begin(), b.end());
         return p;
       }()},
  };
  int n = 0;
  for (const Case& c : cases) {
    ZmlErrorCollector collector;
    auto shape = Shape("<shape name=\"f" + std::to_string(n++) + "\"><shape_raster " + c.attributes + "/></shape>");
    EXPECT_EQ(c.expected, RegionPixels(shape.Get(), TRect{4, 4, 20, 16})) << c.attributes;
    EXPECT_EQ("", N(ZmlErrorCollector::Text())) << c.attributes;
  }
}

// "include" takes another shape's parts; a source found nowhere is reported on the include.
TEST_F(ZmlShapes, IncludesTakeTheNamedShapesParts) {
  Shape("<shape name=\"left\"><shape_rect alignment=\"0,0,0.5,1\"/></shape>");
  ZmlErrorCollector collector;
  auto shape = Shape("<shape name=\"both\"><include source=\"left\"/><shape_rect alignment=\"0.75,0,1,1\"/>"
                     "\n<include source=\"missing\"/></shape>");
  Pixels expected = Box(0, 0, 4, 2);
  for (auto p : Box(6, 0, 8, 2)) expected.insert(p);
  EXPECT_EQ(expected, RegionPixels(shape.Get(), TRect{0, 0, 8, 2}));
  EXPECT_EQ("\tError in tag <include> on line (2):\n\tsource=\"missing\"\nNot found.\n\n", N(ZmlErrorCollector::Text()));
  TArray<IZmlShapePart*> parts;
  EXPECT_EQ(2, shape->GetParts(&parts));
  for (int i = 0; i < parts.Count(); ++i) parts[i]->Release();
}

// A hit style answers the code of the last entry whose shape holds the point: in the overlap of two
// entries the later one; outside every entry the default code. Entries may name a shape or hold
// their own.
TEST_F(ZmlShapes, HitStylesAnswerTheLaterOfOverlappingCodes) {
  Shape("<shape name=\"lefthalf\"><shape_rect alignment=\"0,0,0.5,1\"/></shape>");
  Markup m(
      "<hitstyle name=\"frame\" default_hitcode=\"DRAG\">"
      "<hitcode shape=\"lefthalf\" type=\"LEFT\"/>"
      "<hitcode type=\"TOP\"><shape><shape_rect alignment=\"0.25,0,0.75,1\"/></shape></hitcode>"
      "<hitcode type=\"RIGHT\"/>"
      "</hitstyle>");
  QorPtr<ZmlHitStyle> style(new ZmlHitStyle);
  style->AddRef();
  ASSERT_TRUE(style->Parse(m_definition.Get(), m.Find("hitstyle")));
  const TRect r{0, 0, 100, 10};
  struct Case {
    int x;
    uint32_t code;
  } cases[] = {{10, kModeLeft}, {30, kModeTop}, {60, kModeTop}, {90, kModeDrag}};
  for (const Case& c : cases) {
    const TPoint p{c.x, 5};
    EXPECT_EQ(c.code, style->HitTest(&r, &p)) << c.x;
  }
  TString<unsigned short> name;
  EXPECT_EQ("frame", N(style->GetName(name)));
}

}  // namespace
