// The interpolation curves against their formulas, value maps read from markup with their
// reports, palettes and blend curves, and the per-thread scratch surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "surface/ISurface.h"
#include "zml/markup/ThreadScratchSurface.h"
#include "zml/markup/ZmlCurves.h"
#include "zml/markup/ZmlInterpolation.h"
#include "zml/markup/ZmlPalette.h"
#include "zml/markup/tests/MarkupTestBed.h"

namespace {

using markuptest::Markup;
using markuptest::N;
using markuptest::U;

// A rectangle as "(l, t, r, b)".
std::string Text(const TRectF& r) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", r.left, r.top, r.right, r.bottom);
  return text;
}

std::string Framed(const std::string& tag, int line, const std::string& message) {
  return "\tError in tag <" + tag + "> on line (" + std::to_string(line) + "):\n\t" + message + "\n";
}

class ZmlCurves : public markuptest::MarkupSuite {};

// Three moves at once: 0 to 10, 100 down to 0 and 0 to 1000. Every expected value is worked out by
// hand from the curve's formula (trunc toward zero, so a move downwards rounds the other way).
TEST_F(ZmlCurves, TheFiveCurvesFollowTheirFormulas) {
  const struct {
    const char16_t* name;
    double t;
    int32_t expected[3];
  } table[] = {
      {u"linear", 0, {0, 100, 0}},
      {u"linear", 0.25, {3, 76, 250}},  // 2.5 + 0.5 is 3; -25 + 0.5 truncates to -24
      {u"linear", 0.5, {5, 51, 500}},
      {u"linear", 1, {10, 1, 1000}},
      {u"linear_accel", 0, {0, 100, 0}},
      {u"linear_accel", 0.25, {1, 95, 63}},  // t² = 0.0625
      {u"linear_accel", 0.5, {3, 76, 250}},
      {u"linear_accel", 1, {10, 1, 1000}},
      {u"LINEAR_DECEL", 0, {0, 100, 0}},
      {u"LINEAR_DECEL", 0.25, {4, 57, 438}},  // 1 - 0.75² = 0.4375
      {u"LINEAR_DECEL", 0.5, {8, 26, 750}},
      {u"LINEAR_DECEL", 1, {10, 1, 1000}},
      {u"linear_smooth", 0, {0, 100, 0}},
      {u"linear_smooth", 0.25, {1, 86, 146}},  // 0.5 - cos(pi / 4) / 2 = 0.1464...
      {u"linear_smooth", 0.5, {5, 51, 500}},   // the midpoint
      {u"linear_smooth", 1, {10, 1, 1000}},
      // The bounce moves from the start (factor 1) to the target (factor 0): to + trunc((from - to)
      // f + 0.5). Entry 128 is the fall at u = 128/511 (f = 1 - 7.5625 u² = 0.5255), entry 256 the
      // first rebound (f = 1 - (7.5625 (u - 1.5/2.75)² + 0.75) = 0.2350).
      {u"linear_bounce", 0, {1, 100, 1}},
      {u"linear_bounce", 0.25, {6, 53, 476}},
      {u"linear_bounce", 0.5, {9, 24, 766}},
      {u"linear_bounce", 1, {10, 0, 1000}},
  };
  const int32_t from[] = {0, 100, 0}, to[] = {10, 0, 1000};
  for (const auto& row : table) {
    SCOPED_TRACE(N(U(row.name)) + " at " + std::to_string(row.t));
    const InterpolationCallback curve = ZmlFindInterpolationCurve(U(row.name).Chars());
    ASSERT_NE(nullptr, curve);
    int32_t out[3] = {-7, -7, -7};
    curve(out, from, to, 3, row.t, 0);
    EXPECT_EQ(row.expected[0], out[0]);
    EXPECT_EQ(row.expected[1], out[1]);
    EXPECT_EQ(row.expected[2], out[2]);
  }
  EXPECT_EQ(nullptr, ZmlFindInterpolationCurve(U(u"bounce").Chars()));
  EXPECT_EQ(nullptr, ZmlFindInterpolationCurve(U(u"linear ").Chars()));
}

// The bounce table starts at 1, ends at 0 and rebounds three times on the way: the ball touches the
// floor (0) at u = 1/2.75, 2/2.75 and 2.5/2.75 and rises a quarter as high each time. Times outside
// 0..1 are held to the table's ends.
TEST_F(ZmlCurves, TheBounceTableFallsAndReboundsThreeTimes) {
  const float* b = zml_interpolation::BounceTable();
  EXPECT_EQ(1.0f, b[0]);
  EXPECT_EQ(0.0f, b[zml_interpolation::kBounceEntries - 1]);
  int rebounds = 0;
  float highest[4] = {0, 0, 0, 0};
  for (int i = 1; i < zml_interpolation::kBounceEntries; ++i) {
    EXPECT_GE(b[i], 0.0f);
    EXPECT_LE(b[i], 1.0f);
    if (b[i] > b[i - 1] && (i < 2 || b[i - 1] <= b[i - 2])) ++rebounds;
    if (rebounds > 0 && rebounds < 4) highest[rebounds] = std::max(highest[rebounds], b[i]);
  }
  EXPECT_EQ(3, rebounds);
  EXPECT_NEAR(0.25, highest[1], 0.01);
  EXPECT_NEAR(0.0625, highest[2], 0.01);
  EXPECT_NEAR(0.015625, highest[3], 0.01);

  const int32_t from[] = {0}, to[] = {1000};
  int32_t out[1] = {0};
  zml_interpolation::LinearBounce(out, from, to, 1, -0.5, 0);  // wraps high: the last entry
  EXPECT_EQ(1000, out[0]);
  zml_interpolation::LinearBounce(out, from, to, 1, 7.0, 0);
  EXPECT_EQ(1000, out[0]);
}

const char kMaps[] =
    "<zml>\n"                                                                                                   // 1
    "<interface>\n"                                                                                             // 2
    "<map name=\"fade\"><cp x=\"1\" value=\"10\"/><cp x=\"0\" value=\"0\"/><cp x=\"0.5\" value=\"2\"/>"         //
    "<cp x=\"0.5\" value=\"4\"/></map>\n"                                                                       // 3
    "<map name=\"few\"><cp x=\"0\" value=\"1\"/><cp x=\"zz\" value=\"2\"/><cp value=\"3\"/></map>\n"            // 4
    "<map name=\"box\"><cp x=\"0\" value=\"0,0,10,10\"/><cp x=\"1\" value=\"10,20,30,40\"/>"                    //
    "<cp x=\"2\" value=\"nonsense\"/></map>\n"                                                                  // 5
    "<window name=\"w\">\n"                                                                                     // 6
    "<e opacity=\"fade\" n=\"0.75\" missing=\"nomap\" short=\"few\" r=\"box\" rc=\"1,2,3,4\" rbad=\"1,2\"/>\n"  // 7
    "<p offset=\"box\" alignment=\"0,0,1,1\"/>\n"                                                               // 8
    "<q offset=\"-5,-5,5,5\" alignment=\"0.5,0.5,0.5,0.5\"/>\n"                                                 // 9
    "<r alignment=\"box\"/>\n"                                                                                  // 10
    "</window>\n"
    "</interface>\n"
    "</zml>\n";

// Scalar maps: sorted points (a repeated x replaces the value), piecewise-linear between them and the
// default outside; constants, absent attributes, missing maps and maps of too few points.
TEST_F(ZmlCurves, ScalarMapsInterpolateBetweenTheirPointsAndReportWhatIsMissing) {
  Markup markup(kMaps);
  ASSERT_TRUE(markup.Loaded());
  IXmlElement* e = markup.Find("zml/interface/window/e");
  ASSERT_NE(nullptr, e);
  ZmlErrorCollector collector;

  const auto fade = ZmlReadScalarMap(nullptr, e, "opacity", 9);
  ASSERT_EQ(3u, fade->Points().size());
  const struct {
    float x, value;
  } along[] = {{-0.5f, 9}, {0, 0}, {0.25f, 2}, {0.5f, 4}, {0.75f, 7}, {1, 10}, {1.5f, 9}};
  for (const auto& a : along) EXPECT_FLOAT_EQ(a.value, fade->Evaluate(a.x)) << a.x;
  EXPECT_EQ("", N(ZmlErrorCollector::Text()));

  const auto constant = ZmlReadScalarMap(nullptr, e, "n", 9);
  EXPECT_TRUE(constant->IsConstant());
  EXPECT_FLOAT_EQ(0.75f, constant->Evaluate(0.3f));
  EXPECT_FLOAT_EQ(1.0f, ZmlReadScalarMap(nullptr, e, "absent", 1)->Evaluate(0.5f));
  EXPECT_EQ("", N(ZmlErrorCollector::Text()));

  const auto missing = ZmlReadScalarMap(nullptr, e, "missing", 1);
  EXPECT_TRUE(missing->IsConstant());
  EXPECT_FLOAT_EQ(1.0f, missing->Evaluate(0.5f));
  const auto few = ZmlReadScalarMap(nullptr, e, "short", 2);
  EXPECT_TRUE(few->IsConstant());
  EXPECT_FLOAT_EQ(2.0f, few->Evaluate(0));
  EXPECT_EQ(Framed("e", 7, "map with name: \"nomap\" not found! Using default value instead.\n") +
                Framed("map", 4, "Not enough valid Map Points!\n"),
            N(ZmlErrorCollector::Text()));
}

// Rectangle maps interpolate each coordinate; a written rectangle is a constant; a map's name is not
// reported as a missing rectangle, while a rectangle short of numbers is.
TEST_F(ZmlCurves, RectMapsAndAnimatedPlacements) {
  Markup markup(kMaps);
  ASSERT_TRUE(markup.Loaded());
  IXmlElement* e = markup.Find("zml/interface/window/e");
  ZmlErrorCollector collector;
  const TRectF none{0, 0, 0, 0};
  TRectF r{};

  const auto box = ZmlReadRectMap(nullptr, e, "r", none);
  ASSERT_EQ(2u, box->Points().size());  // "nonsense" gives no point
  box->Evaluate(&r, 0.5f);
  EXPECT_EQ("(5, 10, 20, 25)", Text(r));
  box->Evaluate(&r, 3);
  EXPECT_EQ("(0, 0, 0, 0)", Text(r));
  ZmlReadRectMap(nullptr, e, "rc", none)->Evaluate(&r, 0.5f);
  EXPECT_EQ("(1, 2, 3, 4)", Text(r));
  EXPECT_EQ("", N(ZmlErrorCollector::Text()));
  const auto bad = ZmlReadRectMap(nullptr, e, "rbad", none);
  bad->Evaluate(&r, 0);
  EXPECT_EQ("(1, 2, 0, 0)", Text(r));
  EXPECT_EQ(Framed("e", 7, "Unable to get numeric value for rectangle coordinate #3 using '0' instead.") +
                Framed("e", 7, "Unable to get numeric value for rectangle coordinate #4 using '0' instead."),
            N(ZmlErrorCollector::Text()));

  // Offsets that follow the map inside a full-size alignment; a centred alignment as the '@'
  // alignment of its offsets; an alignment that follows the map with no offsets.
  const TRectF parent{0, 0, 100, 200};
  ZmlAnimatedPlacement p;
  p.Read(markup.Find("zml/interface/window/p"), "offset", "alignment", nullptr);
  EXPECT_EQ("(5, 10, 120, 225)", Text(p.Resolve(parent, 0.5f, 0)));
  ZmlAnimatedPlacement q;
  q.Read(markup.Find("zml/interface/window/q"), "offset", "alignment", nullptr);
  EXPECT_EQ("(45, 95, 55, 105)", Text(q.Resolve(parent, 0.9f, 0.1f)));
  ZmlAnimatedPlacement a;
  a.Read(markup.Find("zml/interface/window/r"), "offset", "alignment", nullptr);
  EXPECT_EQ("(0, 0, 1000, 2000)", Text(a.Resolve(parent, 0, 0)));
  EXPECT_EQ("(500, 2000, 2000, 5000)", Text(a.Resolve(parent, 0, 0.5f)));
  ZmlAnimatedPlacement plain;
  plain.Read(markup.Find("zml/interface/window"), "offset", "alignment", nullptr);
  EXPECT_EQ(Text(parent), Text(plain.Resolve(parent, 0.3f, 0.3f)));
  EXPECT_EQ(Framed("e", 7, "Unable to get numeric value for rectangle coordinate #3 using '0' instead.") +
                Framed("e", 7, "Unable to get numeric value for rectangle coordinate #4 using '0' instead."),
            N(ZmlErrorCollector::Text()));
}

const char kPalettes[] =
    "<zml><interface>\n"
    "<palette name=\"outside\"><cp x=\"-0.5\" value=\"#FF0000\"/><cp x=\"1.5\" value=\"#0000FF\"/></palette>\n"
    "<palette name=\"mid\"><cp x=\"0.25\" value=\"#FF0000\"/><cp x=\"0.75\" value=\"#0000FF\"/></palette>\n"
    "<palette name=\"midspline\" spline=\"true\"><cp x=\"0.25\" value=\"#FF0000\"/>"
    "<cp x=\"0.75\" value=\"#0000FF\"/></palette>\n"
    "<blend_curve name=\"half\"><cp x=\"1\" value=\"0.5\"/></blend_curve>\n"
    "<blend_curve name=\"wide\"><cp x=\"-3\" value=\"1\"/><cp x=\"9\" value=\"0\"/></blend_curve>\n"
    "<window>\n"
    "<u a=\"1\" palette=\"outside\"/><u palette=\"mid\"/><u palette=\"midspline\"/><u palette=\"nosuch\"/>"
    "<u palette=\"fromdefinition\"/><u blend_curve=\"half\"/><u blend_curve=\"wide\"/><u blend_curve=\"nosuch\"/>\n"
    "</window>\n"
    "</interface></zml>\n";

// Palettes: points outside 0..1 are taken as the ends (so they replace black and white rather than
// leave the table unbuilt); a spline bends the ramp between the same points; names are found in the
// definition first, then up the tree, and only the forced default answers a name found nowhere.
TEST_F(ZmlCurves, PalettesAndBlendCurves) {
  Markup markup(kPalettes);
  ASSERT_TRUE(markup.Loaded());
  auto u = [&](int i) { return markup.Find("zml/interface/window/u", i); };
  QorPtr<testsupport::TestInterfaceDefinition> definition = markuptest::DefinitionOver(nullptr);
  QorPtr<ZmlPalette> own = ZmlReadPaletteElement(nullptr, nullptr);
  own->entries[0] = 0x01020304;
  definition->findPalette = [&](const unsigned short* name, ZmlPalette** out) {
    if (N(TString<unsigned short>(name)) != "fromdefinition") return -1;
    own->AddRef();
    *out = own.Get();
    return 0;
  };

  const QorPtr<ZmlPalette> outside = ZmlReadPaletteAttribute(u(0), definition.Get(), ZmlPaletteDefault::kNone);
  ASSERT_TRUE(outside);
  EXPECT_EQ(0xFFFF0000u, outside->entries[0]);
  EXPECT_EQ(0xFF0000FFu, outside->entries[255]);

  const QorPtr<ZmlPalette> mid = ZmlReadPaletteAttribute(u(1), definition.Get(), ZmlPaletteDefault::kNone);
  const QorPtr<ZmlPalette> spline = ZmlReadPaletteAttribute(u(2), definition.Get(), ZmlPaletteDefault::kNone);
  ASSERT_TRUE(mid && spline);
  EXPECT_EQ(0xFF000000u, mid->entries[0]);
  EXPECT_EQ(0xFFFFFFFFu, mid->entries[255]);
  EXPECT_EQ(mid->entries[0], spline->entries[0]);
  int differ = 0;
  for (int i = 0; i < ZmlPalette::kEntries; ++i) differ += mid->entries[i] != spline->entries[i];
  EXPECT_GT(differ, 0);

  EXPECT_FALSE(ZmlReadPaletteAttribute(u(3), definition.Get(), ZmlPaletteDefault::kNone));
  const QorPtr<ZmlPalette> grey = ZmlReadPaletteAttribute(u(3), definition.Get(), ZmlPaletteDefault::kForce);
  ASSERT_TRUE(grey);
  EXPECT_EQ(0xFF000000u, grey->entries[0]);
  EXPECT_EQ(0xFFFFFFFFu, grey->entries[255]);
  EXPECT_EQ(own.Get(), ZmlReadPaletteAttribute(u(4), definition.Get(), ZmlPaletteDefault::kNone).Get());

  const auto half = ZmlReadBlendCurve(u(5));
  EXPECT_EQ(0, half[0]);
  EXPECT_EQ(127, half[255]);  // 0.5 of 255, truncated
  const auto wide = ZmlReadBlendCurve(u(6));
  EXPECT_EQ(255, wide[0]);
  EXPECT_EQ(0, wide[255]);
  const auto identity = ZmlReadBlendCurve(u(7));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(i, identity[i]);
}

// Every thread gets its own surface of each list, the same one each time it asks, and gives them
// back when it ends; ReleaseAll gives back the rest.
TEST_F(ZmlCurves, ScratchSurfacesBelongToTheirThreads) {
  ThreadScratchSurface::ReleaseAll();
  ASSERT_EQ(0, ThreadScratchSurface::SurfaceCount());
  ISurface* mine = kRasterFrameScratch.Get();
  ASSERT_NE(nullptr, mine);
  EXPECT_EQ(mine, kRasterFrameScratch.Get());
  EXPECT_NE(mine, kStateScratchA.Get());
  EXPECT_EQ(2, ThreadScratchSurface::SurfaceCount());

  ISurface* theirs[3] = {};
  int whileRunning = 0;
  std::thread other([&] {
    theirs[0] = kRasterFrameScratch.Get();
    theirs[1] = kRasterFrameScratch.Get();
    theirs[2] = kStateScratchB.Get();
    if (theirs[0]) theirs[0]->CreateSized(8, 8, 32);  // used on its own thread
    whileRunning = ThreadScratchSurface::SurfaceCount();
  });
  other.join();
  ASSERT_NE(nullptr, theirs[0]);
  EXPECT_NE(mine, theirs[0]);
  EXPECT_EQ(theirs[0], theirs[1]);
  EXPECT_EQ(4, whileRunning);
  EXPECT_EQ(2, ThreadScratchSurface::SurfaceCount()) << "the ended thread's surfaces are released";

  ThreadScratchSurface::ReleaseAll();
  EXPECT_EQ(0, ThreadScratchSurface::SurfaceCount());
  EXPECT_NE(nullptr, kRasterFrameScratch.Get()) << "a request after ReleaseAll makes a new one";
  EXPECT_EQ(1, ThreadScratchSurface::SurfaceCount());
}

}  // namespace
