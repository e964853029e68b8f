// Window definitions read from `window` elements against a loaded interface: flags, sizes, drag
// limits and placement; window types; state images and their replacement; properties, scripts and
// dock points; a window's shape and hit style; and the state-image painter over real surfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "surface/ISurface.h"
#include "toolkit/IPlacement.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/markup/ZmlImageStyle.h"
#include "zml/markup/ZmlKeywords.h"
#include "zml/markup/ZmlStateImagePainter.h"
#include "zml/markup/ZmlValues.h"
#include "zml/markup/ZmlWindowDefinition.h"
#include "zml/markup/tests/MarkupTestBed.h"

namespace {

using markuptest::Markup;
using markuptest::N;
using markuptest::Skin;
using markuptest::U;
using markuptest::ZmlText;

// Pixels are 0xAARRGGBB, so in Channel below a shift of 16 reads red, 8 green and 0 blue.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kYellow = 0xFFFFFF00u;

// Fixture that loads one interface for each test, reads small pieces of markup against it and
// keeps those pieces until the test ends, so elements a definition hands back can still be read.
class ZmlWindowDefinitions : public markuptest::MarkupSuite {
 protected:
  void SetUp() override {
    // The shapes and the hit style the tests refer to by name. Each ellipse of "cut" is 8 by 8 and
    // centred on one corner of the box; "left" covers the first 60% of the width and "right" the
    // last 60%, so they overlap between 40% and 60%.
    ASSERT_EQ(kOk, m_skin.Load(ZmlText(
                       "<property name=\"shared\" hoverhint=\"from the interface\"/>\n"
                       "<shape name=\"cut\"><shape_rect/>DIFF<shape_ellipse offset=\"-4,-4,4,4\" alignment=\"0,0,0,0\"/>"
                       "DIFF<shape_ellipse offset=\"-4,-4,4,4\" alignment=\"1,0,1,0\"/>"
                       "DIFF<shape_ellipse offset=\"-4,-4,4,4\" alignment=\"0,1,0,1\"/>"
                       "DIFF<shape_ellipse offset=\"-4,-4,4,4\" alignment=\"1,1,1,1\"/></shape>\n"
                       "<shape name=\"left\"><shape_rect alignment=\"0,0,0.6,1\"/></shape>\n"
                       "<shape name=\"right\"><shape_rect alignment=\"0.4,0,1,1\"/></shape>\n"
                       "<hitstyle name=\"hits\" default_hitcode=\"ACTIVE\"><hitcode type=\"DRAG\" shape=\"left\"/>"
                       "<hitcode type=\"LEFT\" shape=\"right\"/></hitstyle>\n")));
    m_interface = m_skin.Interface();
  }

  // The definition of the markup's first `window` element (at path) read against the interface.
  QorPtr<ZmlWindowDefinition> Window(const std::string& xml, bool* parsed = nullptr,
                                     const std::string& path = "window") {
    // Stored before parsing so that the markup outlives this call; the returned definition is read
    // long after it.
    m_markups.emplace_back(new Markup(xml));
    QorPtr<ZmlWindowDefinition> w(new ZmlWindowDefinition);
    // The new object is given a count by hand, which the holding pointer gives back when it goes.
    w->AddRef();
    const bool ok = w->Parse(m_interface.Get(), m_markups.back()->Find(path));
    // A failed parse is passed on through parsed and not asserted, because some tests read bad
    // markup on purpose and still use the definition.
    if (parsed) *parsed = ok;
    return w;
  }
  // Makes a style holding one colour fill drawn for the given state. The style's own name matters
  // little once SetImageStyle files it under another.
  QorPtr<ZmlImageStyle> Fill(const char* name, const char* colour, const char* state = "normal") {
    m_markups.emplace_back(new Markup(std::string("<imagestyle name=\"") + name + "\"><color_fill color=\"" + colour +
                                      "\" state=\"" + state + "\"/></imagestyle>"));
    QorPtr<ZmlImageStyle> s(new ZmlImageStyle);
    s->AddRef();
    s->Parse(m_interface.Get(), m_markups.back()->Find("imagestyle"));
    return s;
  }
  static QorPtr<ISurface> Canvas(int w, int h, uint32_t colour) {
    QorPtr<ISurface> s = markup_services::NewSurface();
    // EXPECT and not ASSERT: the latter returns without a value, which a function returning a
    // pointer can't do.
    EXPECT_TRUE(s && s->CreateSized(w, h, false));
    s->Clear(colour);
    return s;
  }
  static uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

  Skin m_skin;
  // Declared after m_skin, so it is released before the skin is destroyed.
  QorPtr<IZmlInterfaceDefinition> m_interface;
  // Held through pointers so that growing the vector doesn't move a Markup that an earlier
  // definition was read from.
  std::vector<std::unique_ptr<Markup>> m_markups;
};

// Reads plain attributes back: booleans into flag bits, sizes and offsets into whole numbers,
// alignments into fractions.
TEST_F(ZmlWindowDefinitions, FlagsSizesAndLimits) {
  // Visible is the starting state and hidden takes it away; an attribute written as "false" sets
  // no bit, as the last row shows with transparent.
  const struct {
    const char* attributes;
    uint32_t flags;
  } kFlags[] = {
      {"", kZmlWindowVisible},
      {"hidden=\"true\"", 0},
      {"transparent=\"true\"", kZmlWindowVisible | kZmlWindowTransparent},
      {"popup=\"true\"", kZmlWindowVisible | kZmlWindowPopup},
      {"popout=\"true\"", kZmlWindowVisible | kZmlWindowPopout},
      {"popout=\"true\" hidden=\"true\" transparent=\"false\"", kZmlWindowPopout},
  };
  for (const auto& c : kFlags)
    EXPECT_EQ(c.flags, Window(std::string("<window ") + c.attributes + "/>")->GetWindowFlags()) << c.attributes;
  auto popout = Window("<window popout=\"true\" belowparent=\"true\"/>");
  EXPECT_TRUE(popout->IsPopout());
  EXPECT_FALSE(popout->IsPopup()) << "the flag stays its own";
  EXPECT_TRUE(popout->IsBelowParent());

  // Fractions and negative numbers are used on purpose: the whole-number results show that digits
  // after the point are cut off and not rounded, so 10.9 reads as 10 and 3.99 as 3.
  auto w = Window("<window name=\"main\" min_size=\"10.9, 20.2\" max_size=\"-5.5,7\" offset=\"1.7,2,3.99,-4.5\" "
                  "alignment=\"0,0,0.5,1\" drag_min_offset=\"-3.9,4\" drag_min_alignment=\"0.5,0.25\"/>");
  EXPECT_EQ(CLSID_ZmlGenericWindow, w->GetType()) << "no type: Generic";
  TString<unsigned short> name;
  EXPECT_EQ("main", N(w->GetName(name)));
  TPoint size{0, 0};
  EXPECT_TRUE(w->GetSize(&size, kZmlMinimumSize));
  EXPECT_EQ(10, size.x);
  EXPECT_EQ(20, size.y);
  EXPECT_TRUE(w->GetSize(&size, kZmlMaximumSize));
  // Rounding down would give -6 here; the same holds for -4.5, read as -4, and -3.9, read as -3.
  EXPECT_EQ(-5, size.x) << "truncated toward zero";
  // A marker value: the markup has no default size and 4 names no size it can answer, and in both
  // cases the caller's point must keep its 99.
  size = TPoint{99, 99};
  EXPECT_FALSE(w->GetSize(&size, kZmlDefaultSize));
  EXPECT_FALSE(w->GetSize(&size, 4));
  EXPECT_EQ(99, size.x) << "out untouched";
  TRect offsets{0, 0, 0, 0};
  w->GetOffsetRect(&offsets);
  EXPECT_EQ(1, offsets.left);
  EXPECT_EQ(3, offsets.right);
  EXPECT_EQ(-4, offsets.bottom);
  TRectF alignment{0, 0, 0, 0};
  EXPECT_EQ(0.5, w->GetAlignment(&alignment)->right);
  TPoint limit{0, 0};
  TPointF fraction{0, 0};
  // One call answers both parts of the limit, the pixel offset and the fraction. The maximum has
  // neither attribute in this markup, so it answers false.
  EXPECT_TRUE(w->GetDragLimit(kZmlDragMinimum, &limit, &fraction));
  EXPECT_EQ(-3, limit.x);
  EXPECT_EQ(0.25, fraction.y);
  EXPECT_FALSE(w->GetDragLimit(kZmlDragMaximum, &limit, &fraction));
}

TEST_F(ZmlWindowDefinitions, TheTypeIsLookedUpInTheInterface) {
  EXPECT_EQ(CLSID_ZmlButtonWindow, Window("<window type=\"BUTTON\"/>")->GetType());
  ZmlErrorCollector collector;
  // Starts as true so that the false expected below can come from nowhere but the parse.
  bool parsed = true;
  Window("<window type=\"Nope\"/>", &parsed);
  EXPECT_FALSE(parsed);
  EXPECT_NE(std::string::npos, N(ZmlErrorCollector::Text()).find("Unknown WindowType: \"Nope\"")) << N(ZmlErrorCollector::Text());
}

// Follows the set of image styles through adding, replacing and removing, with names matched
// without regard to case and with * and ? as wildcards.
TEST_F(ZmlWindowDefinitions, StateImagesAreNumberedStyles) {
  auto w = Window("<window><imagestyle name=\"State2\"><color_fill/></imagestyle>"
                  "<imagestyle name=\"label\"/></window>");
  // The argument chooses whether state images count as well as the background; with false, state 2
  // is ignored.
  EXPECT_FALSE(w->HasNoImages(true)) << "state 2 is an image";
  EXPECT_TRUE(w->HasNoImages(false)) << "and there is no background";
  EXPECT_EQ(1, w->CountImageStyles(U(u"STATE*").Chars()));
  EXPECT_EQ(2, w->CountImageStyles(U(u"*").Chars()));
  EXPECT_EQ(1, w->CountImageStyles(U(u"?abel").Chars()));
  QorPtr<IZmlImageStyle> found;
  EXPECT_TRUE(w->FindImageStyle(U(u"state2").Chars(), reinterpret_cast<IZmlImageStyle**>(found.Out())));
  EXPECT_FALSE(w->FindImageStyle(U(u"state1").Chars(), reinterpret_cast<IZmlImageStyle**>(found.Out())));

  // The style calls itself "any" but is set under other names below, so the name passed to
  // SetImageStyle is what later lookups go by.
  auto red = Fill("any", "#FF0000");
  w->SetImageStyle(U(u"background").Chars(), red.Get());
  EXPECT_FALSE(w->HasNoImages(false));
  // A null style removes the entry of that name.
  w->SetImageStyle(U(u"state2").Chars(), nullptr);
  EXPECT_EQ(0, w->CountImageStyles(U(u"state*").Chars()));
  w->SetImageStyle(U(u"background").Chars(), nullptr);
  // "label" is still in the window at this point; it is neither the background nor a numbered
  // state, so it doesn't count as an image here.
  EXPECT_TRUE(w->HasNoImages(true)) << "every state entry is none again";
  w->SetImageStyle(U(u"state0x1").Chars(), red.Get());
  EXPECT_FALSE(w->HasNoImages(true)) << "a hexadecimal state number";
  // A window's own style handed back to it replaces itself with a copy.
  EXPECT_TRUE(w->FindImageStyle(U(u"state0x1").Chars(), reinterpret_cast<IZmlImageStyle**>(found.Out())));
  w->SetImageStyle(U(u"state0x1").Chars(), found.Get());
  // Still one entry: setting a name that exists replaces its style and doesn't add a second.
  EXPECT_EQ(1, w->CountImageStyles(U(u"state0x1").Chars()));
  TString<unsigned short> name;
  EXPECT_TRUE(w->FindImageStyle(U(u"STATE0X1").Chars(), reinterpret_cast<IZmlImageStyle**>(found.Out())));
  EXPECT_EQ("state0x1", N(found->GetName(name))) << "named as it was set";
}

// Covers the child elements a definition gathers, and the three places a property name is looked
// for: the window itself, its ancestors and the interface.
TEST_F(ZmlWindowDefinitions, PropertiesScriptsAndDockPoints) {
  auto own = Window("<window><property name=\"mine\" hoverhint=\"a &amp; b\"/><property name=\"second\"/>"
                    "<script name=\"OnInit\">x = 1;</script><script>dropped</script><script name=\"b\">y</script>"
                    "<dock_point name=\"m\" type=\"master\"/><dock_point name=\"s\" type=\"slave\"/>"
                    "<dock_point name=\"m2\" type=\"master\"/></window>");
  // The first of the two property elements is the one used, and its &amp; has been decoded.
  EXPECT_EQ("a & b", N(TString<unsigned short>(own->GetHoverHint())));
  ASSERT_TRUE(own->GetPropertyElement());
  EXPECT_EQ("mine", N(ZmlAttributeText(own->GetPropertyElement(), "name")));
  // Of three scripts two remain: the one without a name is left out, so "b" moves up to index 1
  // and index 2 answers null.
  ASSERT_EQ(2, own->GetScriptCount());
  EXPECT_EQ("OnInit", N(own->GetScript(0)->name));
  EXPECT_EQ("x = 1;", N(own->GetScript(0)->text));
  EXPECT_EQ(nullptr, own->GetScript(2));
  TArray<IPlacement*> points;
  EXPECT_EQ(2, own->GetDockPoints(&points, true));
  // Each dock point comes back counted for the caller, who must release it. The array is then used
  // again for the slaves, so the second loop relies on the call refilling it and not adding to it.
  for (int i = 0; i < points.Count(); ++i) points[i]->Release();
  EXPECT_EQ(1, own->GetDockPoints(&points, false));
  for (int i = 0; i < points.Count(); ++i) points[i]->Release();

  // The property is a sibling of the window inside the frame, so it is found through the window's
  // parent, not among its own children.
  auto named = Window("<frame><property name=\"up\" hoverhint=\"ancestor\"/><window property=\"up\"/></frame>", nullptr,
                      "frame/window");
  EXPECT_EQ("ancestor", N(TString<unsigned short>(named->GetHoverHint())));
  auto shared = Window("<window property=\"shared\"/>");
  EXPECT_EQ("from the interface", N(TString<unsigned short>(shared->GetHoverHint())));
  auto none = Window("<window property=\"absent\"/>");
  EXPECT_EQ(nullptr, none->GetPropertyElement());
}

// The window's shape: a rectangle less an ellipse round each corner leaves the corners out; its hit
// style answers the later of two overlapping codes, the earlier where only that one lies, the
// default elsewhere, each with the extra flags.
TEST_F(ZmlWindowDefinitions, ShapeAndHitStyle) {
  auto w = Window("<window shape=\"cut\" hitstyle=\"hits\"/>");
  QorPtr<IRegion> region = markup_services::NewRegion();
  const TRect box{0, 0, 40, 20};
  ASSERT_TRUE(w->GetShapeRegion(&box, region.Get()));
  // Right and bottom edges are exclusive, so the last pixel of the 40 by 20 box is 39,19.
  for (const TPoint corner : {TPoint{0, 0}, TPoint{39, 0}, TPoint{0, 19}, TPoint{39, 19}})
    EXPECT_FALSE(region->ContainsPoint(&corner)) << corner.x << "," << corner.y;
  // Points just past the 4 pixel radius: 5,0 and 0,5 clear the top left ellipse, and 39,15 lies
  // above the bottom right one, which starts at row 16.
  for (const TPoint inside : {TPoint{20, 10}, TPoint{5, 0}, TPoint{0, 5}, TPoint{39, 15}})
    EXPECT_TRUE(region->ContainsPoint(&inside)) << inside.x << "," << inside.y;

  uint32_t drag = 0, left = 0, active = 0;
  ZmlParseElementMode(U(u"DRAG").Chars(), &drag);
  ZmlParseElementMode(U(u"LEFT").Chars(), &left);
  ZmlParseElementMode(U(u"ACTIVE").Chars(), &active);
  // If the two codes were equal, the overlap at x 50 couldn't show which one won.
  ASSERT_NE(drag, left);
  const TRect wide{0, 0, 100, 10};
  const struct {
    int x;
    // On a width of 100 "left" spans 0 to 60 and "right" 40 to 100: 10 lies in the first alone, 50
    // in both, 90 in the second alone, and 150 is outside the box and gets the default.
    uint32_t code;
  } kHits[] = {{10, drag}, {50, left}, {90, left}, {150, active}};
  for (const auto& c : kHits) {
    const TPoint at{c.x, 5};
    EXPECT_EQ(c.code, w->HitTest(&wide, &at)) << c.x;
  }
  w->SetExtraHitFlags(0x40000000u);
  const TPoint at{10, 5};
  EXPECT_EQ(drag | 0x40000000u, w->HitTest(&wide, &at));
  auto plain = Window("<window/>");
  plain->SetExtraHitFlags(0x8);
  // Without a hit style the code is 0, so the extra flags are the whole answer.
  EXPECT_EQ(0x8u, plain->HitTest(&wide, &at));
  EXPECT_FALSE(plain->GetShapeRegion(&box, region.Get()));

  ZmlErrorCollector collector;
  // Both attributes are wrong and both are reported, so the first problem doesn't stop the
  // reading. The space makes "no way" fail as an identifier, a different report from a well-formed
  // name that isn't found.
  auto missing = Window("<window shape=\"absent\" hitstyle=\"no way\"/>");
  const std::string reports = N(ZmlErrorCollector::Text());
  EXPECT_NE(std::string::npos, reports.find("Couldn't find shape: \"absent\"")) << reports;
  EXPECT_NE(std::string::npos, reports.find("\"no way\" is not a valid name identifier.")) << reports;
  EXPECT_EQ(0u, missing->HitTest(&wide, &at));
}

// Weights that add up to 1 over drawn images leave none of the background; no weight leaves the
// background alone; force lays the images over what the target held.
TEST_F(ZmlWindowDefinitions, ThePainterBlendsStatesByWeight) {
  auto background = Fill("background", "#FF0000");
  auto normal = Fill("state0", "#0000FF", "normal");
  auto hover = Fill("hover", "#00FF00", "hover");
  IZmlImageStyle* states[] = {normal.Get(), hover.Get()};
  // Covers columns and rows 1 and 2 of the 4 by 4 canvas, so in the pixel list 5 and 10 lie inside
  // and 0 outside.
  const TRect r{1, 1, 3, 3};
  // Paints on a fresh canvas each time, so no result depends on an earlier one. Weights come in
  // threes, one record per state image, hence the division by 3; an empty list is passed as a null
  // pointer.
  auto paint = [&](IZmlImageStyle* under, const std::vector<double>& weights, bool force, uint32_t start) {
    QorPtr<ISurface> target = Canvas(4, 4, start);
    const ZmlStateWeights w{weights.data(), static_cast<int32_t>(weights.size() / 3)};
    ZmlDrawStateImages(&r, target.Get(), under, states, 2, weights.empty() ? nullptr : &w, force, 1.0, nullptr);
    return markuptest::Pixels(target.Get());
  };
  std::vector<uint32_t> p = paint(background.Get(), {1, 0, 0}, false, kYellow);
  EXPECT_EQ(kBlue, p[5]) << "the normal image alone";
  EXPECT_EQ(kYellow, p[0]) << "outside the rectangle nothing changes";
  // Two records: the first weight of the first brings in half the blue, the third weight of the
  // second half the green. Together they make 1, so nothing is left for the red; 0.5 of 255 is
  // about 0x80.
  p = paint(background.Get(), {0.5, 0, 0, 0, 0, 0.5}, false, kYellow);
  EXPECT_EQ(0u, Channel(p[5], 16)) << "no red of the background";
  EXPECT_NEAR(0x80, Channel(p[5], 0), 4);
  EXPECT_NEAR(0x80, Channel(p[5], 8), 4);
  p = paint(background.Get(), {0, 0, 0}, false, kYellow);
  EXPECT_EQ(kRed, p[5]) << "no weight: the background";
  p = paint(background.Get(), {}, false, kYellow);
  EXPECT_EQ(kRed, p[5]) << "no weights: the background";
  // With force and a weight of 0.25 the yellow keeps 0.75 of 255, about 0xBF in red, and the blue
  // adds a quarter, about 0x40.
  p = paint(nullptr, {0.25, 0, 0}, true, kYellow);
  EXPECT_NEAR(0xBF, Channel(p[10], 16), 4) << "three quarters of the yellow under";
  EXPECT_NEAR(0x40, Channel(p[10], 0), 4) << "a quarter of the blue";

  // The same drawing through the definition, which finds its images by the names "background" and
  // "state0" instead of being handed them.
  auto w = Window("<window><imagestyle name=\"background\"><color_fill color=\"#FF0000\"/></imagestyle>"
                  "<imagestyle name=\"state0\"><color_fill color=\"#0000FF\" state=\"normal\"/></imagestyle></window>");
  QorPtr<ISurface> target = Canvas(4, 4, kYellow);
  const double weights[] = {1, 0, 0};
  const ZmlStateWeights sw{weights, 1};
  EXPECT_TRUE(w->DrawStateImages(&r, target.Get(), &sw, false, 1.0, nullptr));
  EXPECT_EQ(kBlue, markuptest::Pixels(target.Get())[5]) << "the window's own background and states";
}

}  // namespace
