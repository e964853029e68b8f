// The region engine and its shapes: the cases the toolkit relies on, one table per behaviour.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/TFile.h"
#include "platform/art/LibArt.h"
#include "testsupport/TestSupport.h"
#include "testsupport/toolkit/RegionChecks.h"
#include "toolkit/regions/PolygonFill.h"
#include "toolkit/regions/Region.h"
#include "toolkit/regions/SpanPool.h"

using testsupport::Describe;
using testsupport::InvariantProblems;
using testsupport::PixelsOf;
using testsupport::SpansOf;

namespace {

using Spans = std::vector<TRect>;

bool Same(const Spans& a, const Spans& b) { return Describe(a) == Describe(b); }

// A counted region for the length of a test.
struct R {
  R() { region->AddRef(); }
  ~R() { region->Release(); }
  Region* operator->() { return region; }
  Region* region = new Region;
};

// Region data: N, four unread words, then the rectangles.
std::string RegionData(const Spans& rects, int declared = -1) {
  std::string d;
  auto put = [&](int v) {
    d.push_back(static_cast<char>(v & 0xFF));
    d.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  put(declared < 0 ? static_cast<int>(rects.size()) : declared);
  for (int i = 0; i < 4; ++i) put(0x7777);
  for (const TRect& r : rects) put(r.left), put(r.top), put(r.right), put(r.bottom);
  return d;
}

bool LoadData(Region* r, const std::string& data) {
  TFile file;
  std::string copy = data;
  if (!file.OpenMemory(copy.data(), copy.size(), false, nullptr, nullptr)) return false;
  return r->LoadFromFile(&file);
}

// With ZB2_TEST_LIBART_SONAME set, the coverage library is bound by that name before any test runs
// (a missing file: the suite then shows that only polygons are refused).
class CoverageLibraryName : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv("ZB2_TEST_LIBART_SONAME");
    if (!name) return;
    ASSERT_FALSE(platform::libart::Bind(name)) << name;
    const TPointF triangle[] = {{0, 0}, {20, 0}, {0, 20}};
    Region r(RegionLocking::None);
    ASSERT_FALSE(r.SetPolygon(triangle, 3));
  }
};

const bool g_coverageLibraryName = (::testing::AddGlobalTestEnvironment(new CoverageLibraryName), true);

}  // namespace

// Shapes from the cases the toolkit relies on, each with its exact spans.
TEST(RegionShapes, BuildTheirSpans) {
  struct Case {
    const char* name;
    std::function<bool(Region*)> build;
    bool answer;
    Spans spans;
    bool exact = true;  // the spans themselves, else only their pixels
  };
  const Spans ellipse10 = {{2, 1, 8, 2}, {1, 2, 9, 3}, {0, 3, 10, 8}, {1, 8, 9, 9}, {2, 9, 8, 10}};
  const Case cases[] = {
      {"ellipse 0,0,10,10: top row empty, middle rows full, symmetric",
       [](Region* r) { return r->SetEllipse(0, 0, 10, 10); }, true, ellipse10},
      {"ellipse with its corners swapped", [](Region* r) { return r->SetEllipse(10, 10, 0, 0); }, true, ellipse10},
      {"ellipse of one row is its full width",
       [](Region* r) { return r->SetEllipse(3, 4, 9, 5); },
       true,
       {{3, 4, 9, 5}}},
      {"empty ellipse box still answers true", [](Region* r) { return r->SetEllipse(3, 4, 3, 9); }, true, {}},
      {"rectangle", [](Region* r) { return r->SetRect(1, 2, 5, 7); }, true, {{1, 2, 5, 7}}},
      {"rectangle without width", [](Region* r) { return r->SetRect(5, 2, 5, 7); }, false, {}},
      {"round corner 1 x 1 is the plain rectangle",
       [](Region* r) {
         TRect rect{0, 0, 8, 6};
         TPoint corner{1, 1};
         return r->SetRoundRect(&rect, &corner);
       },
       true,
       {{0, 0, 8, 6}},
       false},
      {"round corners 4 x 4 cut each corner",
       [](Region* r) {
         TRect rect{0, 0, 10, 8};
         TPoint corner{4, 4};
         return r->SetRoundRect(&rect, &corner);
       },
       true,
       {{2, 0, 8, 1}, {0, 1, 10, 8}},
       false},  // the corner ellipse sits half a row low
  };
  for (const Case& c : cases) {
    R r;
    r->SetRect(-50, -50, -40, -40);  // every builder starts afresh
    EXPECT_EQ(c.answer, c.build(r.region)) << c.name;
    if (c.exact) {
      EXPECT_TRUE(Same(c.spans, SpansOf(r.region))) << c.name << ": " << Describe(SpansOf(r.region));
    }
    R want;
    for (const TRect& s : c.spans) want->CombineRect(&s, kRegionUnion);
    EXPECT_EQ(PixelsOf(want.region), PixelsOf(r.region)) << c.name << ": " << Describe(SpansOf(r.region));
    EXPECT_EQ("", InvariantProblems(r.region)) << c.name;
  }
}

TEST(RegionShapes, RoundRectWithoutAreaIsRefusedAndKeepsTheRegion) {
  R r;
  r->SetRect(1, 1, 4, 4);
  TRect flat{0, 3, 10, 3};
  TPoint corner{4, 4};
  EXPECT_FALSE(r->SetRoundRect(&flat, &corner));
  EXPECT_TRUE(Same({{1, 1, 4, 4}}, SpansOf(r.region)));
}

TEST(RegionShapes, PolygonOrientationDoesNotMatter) {
  const TPointF clockwise[] = {{2, 2}, {30, 6}, {10, 25}};
  const TPointF counter[] = {{10, 25}, {30, 6}, {2, 2}};
  R a, b;
  ASSERT_TRUE(a->SetPolygon(clockwise, 3));
  ASSERT_TRUE(b->SetPolygon(counter, 3));
  EXPECT_TRUE(a->IsNotEmpty());
  EXPECT_TRUE(Same(SpansOf(a.region), SpansOf(b.region)))
      << Describe(SpansOf(a.region)) << " vs " << Describe(SpansOf(b.region));
  EXPECT_EQ("", InvariantProblems(a.region));
  SpanView view;
  ASSERT_TRUE(a->LockSpans(&view));
  EXPECT_EQ(static_cast<int>(SpansOf(a.region).size()), view.count);
  a->UnlockSpans(&view);
  // A pixel-aligned square covers exactly its pixels, joined into one span by the vertical pass.
  const TPointF square[] = {{4, 4}, {12, 4}, {12, 9}, {4, 9}};
  ASSERT_TRUE(a->SetPolygon(square, 4));
  EXPECT_TRUE(Same({{4, 4, 12, 9}}, SpansOf(a.region))) << Describe(SpansOf(a.region));
}

TEST(RegionShapes, PolygonRefusalsKeepTheOldRegion) {
  const TPointF two[] = {{0, 0}, {5, 5}};
  const TPointF notNumber[] = {{0, 0}, {5, 5}, {0, std::nan("")}};
  R r;
  r->SetRect(1, 1, 3, 3);
  EXPECT_FALSE(r->SetPolygon(two, 2));
  EXPECT_FALSE(r->SetPolygon(notNumber, 3));
  EXPECT_TRUE(Same({{1, 1, 3, 3}}, SpansOf(r.region)));
}

// Vertices as skins may give them: a repeated vertex turns nowhere and changes nothing; a vertex far
// out is rendered only as far as any window reaches (no coordinate beyond 32 bits, no endless rows).
TEST(RegionShapes, PolygonsWithStrayVertices) {
  const TPointF triangle[] = {{2, 2}, {30, 6}, {10, 25}};
  const TPointF repeated[] = {{2, 2}, {30, 6}, {30, 6}, {10, 25}, {2, 2}};
  const TPointF far[] = {{0, 0}, {1e6, 0}, {0, 10}};
  const TPointF beyond32Bits[] = {{0, 0}, {1e12, 0}, {0, -1e12}};
  R a, b, c;
  ASSERT_TRUE(a->SetPolygon(triangle, 3));
  ASSERT_TRUE(b->SetPolygon(repeated, 5));
  EXPECT_TRUE(Same(SpansOf(a.region), SpansOf(b.region))) << Describe(SpansOf(b.region));
  ASSERT_TRUE(c->SetPolygon(far, 3));
  EXPECT_TRUE(c->IsNotEmpty());
  EXPECT_EQ(65536, c->GetBounds()->right);
  EXPECT_EQ("", InvariantProblems(c.region));
  EXPECT_TRUE(c->SetPolygon(beyond32Bits, 3));
  EXPECT_EQ("", InvariantProblems(c.region));
}

TEST(RegionShapes, WithoutTheCoverageLibraryPolygonsAreRefusedAndTheRestWorks) {
  ASSERT_FALSE(platform::libart::Bind("libart_lgpl_missing.so.0"));
  const TPointF triangle[] = {{0, 0}, {20, 0}, {0, 20}};
  R r;
  r->SetEllipse(0, 0, 10, 10);
  Spans before = SpansOf(r.region);
  EXPECT_FALSE(r->SetPolygon(triangle, 3));
  EXPECT_TRUE(Same(before, SpansOf(r.region)));
  TRect box{0, 0, 4, 4};
  EXPECT_TRUE(r->CombineRect(&box, kRegionUnion));
  EXPECT_EQ("", InvariantProblems(r.region));
  ASSERT_TRUE(platform::libart::Bind(platform::libart::kSoname));
  EXPECT_TRUE(r->SetPolygon(triangle, 3));
}

// The coverage of one row, fed as the library reports it: runs at alpha 128 are inside, at 127
// outside; a one-pixel gap between inside runs is filled, a wider one is not.
TEST(RegionShapes, CoverageRowsBecomeSpans) {
  constexpr int kFull = 255 << 16;
  constexpr int kHalf = 128 << 16;
  constexpr int kJustBelowHalf = (128 << 16) - 1;
  struct Case {
    const char* name;
    int start;
    std::vector<CoverageStep> steps;
    Spans spans;
  };
  const Case cases[] = {
      {"no steps, alpha 128 throughout", kHalf, {}, {{0, 0, 10, 1}}},
      {"no steps, alpha 127 throughout", kJustBelowHalf, {}, {}},
      {"alpha 128 pixel inside", 0, {{3, kHalf}, {4, -kHalf}}, {{3, 0, 4, 1}}},
      {"alpha 127 pixel outside", 0, {{3, kJustBelowHalf}, {4, -kJustBelowHalf}}, {}},
      {"one-pixel gap filled", 0, {{1, kFull}, {3, -kFull}, {4, kFull}, {6, -kFull}}, {{1, 0, 6, 1}}},
      {"two-pixel gap kept", 0, {{1, kFull}, {3, -kFull}, {5, kFull}, {7, -kFull}}, {{1, 0, 3, 1}, {5, 0, 7, 1}}},
      {"inside up to the box's end", 0, {{7, kFull}}, {{7, 0, 10, 1}}},
  };
  for (const Case& c : cases) {
    R r;
    PolygonFill fill{r.region, 0, 0, 10, 1};
    std::vector<CoverageStep> steps = c.steps;
    PolygonFill::Row(&fill, 0, c.start, steps.data(), static_cast<int>(steps.size()));
    EXPECT_TRUE(Same(c.spans, SpansOf(r.region))) << c.name << ": " << Describe(SpansOf(r.region));
  }
}

// Region data is read with its length, last rectangle first; rectangles without area are dropped and
// overlapping ones united, so any input keeps the invariants.
TEST(RegionData, LoadsBoundedAndRepaired) {
  struct Case {
    const char* name;
    std::string data;
    Spans spans;
  };
  const Case cases[] = {
      {"N = 0", RegionData({}), {}},
      {"three rectangles",
       RegionData({{0, 0, 4, 2}, {6, 0, 9, 2}, {0, 5, 9, 7}}),
       {{0, 0, 4, 2}, {6, 0, 9, 2}, {0, 5, 9, 7}}},
      {"rectangles side by side join", RegionData({{0, 0, 4, 2}, {4, 0, 9, 2}}), {{0, 0, 4, 2}, {4, 0, 9, 2}}},
      {"rectangles without area are dropped", RegionData({{0, 0, 0, 5}, {3, 3, 1, 1}, {2, 2, 3, 3}}), {{2, 2, 3, 3}}},
      {"overlapping rectangles are united",
       RegionData({{0, 0, 4, 4}, {2, 2, 6, 6}}),
       {{2, 2, 6, 4}, {0, 0, 4, 2}, {0, 2, 2, 4}, {2, 4, 6, 6}}},
      {"negative coordinates", RegionData({{-5, -3, -1, 2}}), {{-5, -3, -1, 2}}},
      {"rectangles beyond the data are not read", RegionData({{0, 0, 4, 4}}, 1000), {{0, 0, 4, 4}}},
      {"a cut rectangle is not read", RegionData({{0, 0, 4, 4}, {5, 5, 6, 6}}).substr(0, 10 + 8 + 7), {{0, 0, 4, 4}}},
      {"only the count", std::string("\x02\x00", 2), {}},
      {"a single byte", std::string("\x05", 1), {}},
  };
  for (const Case& c : cases) {
    R r;
    r->SetRect(-50, -50, -40, -40);
    EXPECT_TRUE(LoadData(r.region, c.data)) << c.name;
    std::set<std::pair<int, int>> want;
    for (const TRect& s : c.spans)
      for (int y = s.top; y < s.bottom; ++y)
        for (int x = s.left; x < s.right; ++x) want.insert({x, y});
    EXPECT_EQ(want, PixelsOf(r.region)) << c.name << ": " << Describe(SpansOf(r.region));
    EXPECT_EQ("", InvariantProblems(r.region)) << c.name;
  }
}

TEST(RegionData, WithoutContentTheRegionStays) {
  R r;
  r->SetRect(1, 1, 2, 2);
  TFile empty;
  EXPECT_FALSE(r->LoadFromFile(&empty));
  EXPECT_FALSE(r->LoadFromFile(nullptr));
  EXPECT_FALSE(r->LoadFromBlock(nullptr, 0));
  EXPECT_TRUE(Same({{1, 1, 2, 2}}, SpansOf(r.region)));
}

TEST(RegionData, BlockSourceIsAskedAndGivenBack) {
  struct Source : IRegionBlockSource {
    int QueryInterface(const Guid&, void**, bool, void*) override { return kErrUnknownType; }
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int SourceInfo() override { return 0; }
    bool GetBlock(int32_t key, const void** data, uint64_t* size) override {
      asked = key;
      if (key != 7) return false;
      *data = bytes.data();
      *size = bytes.size();
      return true;
    }
    void ReleaseBlock(const void* data) override { released = data; }
    std::string bytes = RegionData({{1, 2, 3, 4}});
    int asked = -1;
    const void* released = nullptr;
  } source;
  R r;
  r->SetRect(0, 0, 1, 1);
  EXPECT_FALSE(r->LoadFromBlock(&source, 6));
  EXPECT_EQ(nullptr, source.released);
  EXPECT_TRUE(Same({{0, 0, 1, 1}}, SpansOf(r.region)));
  EXPECT_TRUE(r->LoadFromBlock(&source, 7));
  EXPECT_EQ(source.bytes.data(), source.released);
  EXPECT_TRUE(Same({{1, 2, 3, 4}}, SpansOf(r.region)));
}

// A region combined with itself (no offset): every op and its answer.
TEST(RegionCombine, WithItself) {
  struct Case {
    int op;
    bool answer;
    bool unchanged;  // else empty
  };
  const Case cases[] = {{kRegionCopy, true, true},
                        {kRegionUnion, true, true},
                        {kRegionIntersect, true, true},
                        {kRegionSubtract, true, false},
                        {kRegionXor, false, false}};
  for (const Case& c : cases) {
    R r;
    r->SetEllipse(0, 0, 12, 9);
    Spans before = SpansOf(r.region);
    EXPECT_EQ(c.answer, r->Combine(r.region, 0, 0, c.op)) << c.op;
    EXPECT_TRUE(Same(c.unchanged ? before : Spans{}, SpansOf(r.region))) << c.op;
    EXPECT_EQ("", InvariantProblems(r.region)) << c.op;
  }
  // With an offset it is combined with a moved copy of itself.
  R r;
  r->SetRect(0, 0, 4, 4);
  EXPECT_TRUE(r->Combine(r.region, 2, 0, kRegionUnion));
  EXPECT_EQ(24, r->GetArea());
}

// A rectangle without width per op: union and subtraction refuse and change nothing (not even the
// changed flag), intersection empties, set empties.
TEST(RegionCombine, RectWithoutWidth) {
  struct Case {
    int op;
    bool answer;
    bool unchanged;
  };
  const Case cases[] = {{kRegionCopy, false, false},
                        {kRegionUnion, false, true},
                        {kRegionIntersect, false, false},
                        {kRegionSubtract, false, true},
                        {7, false, true}};
  for (const Case& c : cases) {
    R r;
    r->SetRect(0, 0, 10, 10);
    r->TakeChanged();
    TRect flat{5, 0, 5, 10};
    EXPECT_EQ(c.answer, r->CombineRect(&flat, c.op)) << c.op;
    EXPECT_EQ(c.unchanged ? 100 : 0, r->GetArea()) << c.op;
    EXPECT_EQ(!c.unchanged, r->TakeChanged()) << c.op;
  }
}

TEST(RegionCombine, EdgeCases) {
  R r, other;
  // Subtracting what covers everything leaves bounds 0, 0, 0, 0.
  r->SetEllipse(3, 3, 20, 15);
  TRect all{0, 0, 30, 30};
  EXPECT_TRUE(r->CombineRect(&all, kRegionSubtract));
  EXPECT_FALSE(r->IsNotEmpty());
  EXPECT_EQ("", InvariantProblems(r.region));
  // An op outside the range changes nothing.
  r->SetRect(0, 0, 2, 2);
  other->SetRect(1, 1, 5, 5);
  EXPECT_FALSE(r->Combine(other.region, 0, 0, 0));
  EXPECT_FALSE(r->Combine(other.region, 0, 0, 6));
  EXPECT_EQ(4, r->GetArea());
  // Spans side by side join when they arrive in order, and only in a merge pass otherwise.
  TRect leftHalf{0, 0, 5, 3}, rightHalf{5, 0, 9, 3};
  r->Clear();
  r->CombineRect(&leftHalf, kRegionUnion);
  r->CombineRect(&rightHalf, kRegionUnion);
  EXPECT_TRUE(Same({{0, 0, 9, 3}}, SpansOf(r.region)));
  r->Clear();
  r->CombineRect(&rightHalf, kRegionUnion);
  r->CombineRect(&leftHalf, kRegionUnion);
  EXPECT_EQ(2u, SpansOf(r.region).size());
  EXPECT_EQ(1, r->Compact());
  EXPECT_TRUE(Same({{0, 0, 9, 3}}, SpansOf(r.region)));
  EXPECT_EQ(0, r->Compact());
}

// A union that cuts more than 5 spans compacts the result; one that cuts 5 does not.
TEST(RegionCombine, UnionCompactsAfterMoreThanFiveCuts) {
  for (int cutSpans : {5, 6}) {
    R r, other;
    TRect rightHalf{5, 0, 9, 3}, leftHalf{0, 0, 5, 3};
    r->CombineRect(&rightHalf, kRegionUnion);  // arrive out of order: two spans
    r->CombineRect(&leftHalf, kRegionUnion);
    for (int i = 0; i < cutSpans; ++i) {
      TRect dot{2 * i, 10, 2 * i + 1, 11};
      r->CombineRect(&dot, kRegionUnion);
    }
    other->SetRect(0, 10, 20, 11);
    ASSERT_TRUE(r->Combine(other.region, 0, 0, kRegionUnion));
    EXPECT_EQ(cutSpans > 5, r->IsCompact()) << cutSpans;
    EXPECT_EQ(cutSpans > 5 ? 2u : 3u, SpansOf(r.region).size()) << cutSpans << Describe(SpansOf(r.region));
  }
}

TEST(RegionQueries, Cases) {
  R r, same, empty1, empty2;
  r->SetRect(0, 0, 10, 10);
  TRect hole{2, 2, 4, 4};
  r->CombineRect(&hole, kRegionSubtract);
  // Edges: right and bottom are outside.
  struct PointCase {
    TPoint p;
    bool in;
  };
  for (const PointCase& c : {PointCase{{0, 0}, true}, PointCase{{9, 9}, true}, PointCase{{10, 5}, false},
                             PointCase{{5, 10}, false}, PointCase{{2, 2}, false}, PointCase{{4, 4}, true}})
    EXPECT_EQ(c.in, r->ContainsPoint(&c.p)) << c.p.x << "," << c.p.y;
  // A rectangle without width that lies inside the bounds counts as contained and as overlapping
  // (the overlap rule compares starts with ends only).
  struct RectCase {
    TRect rect;
    bool contained, intersects;
  };
  for (const RectCase& c :
       {RectCase{{0, 0, 2, 10}, true, true}, RectCase{{1, 1, 3, 3}, false, true}, RectCase{{2, 2, 4, 4}, false, false},
        RectCase{{10, 0, 12, 2}, false, false}, RectCase{{3, 3, 3, 5}, true, true}}) {
    EXPECT_EQ(c.contained, r->ContainsRect(&c.rect)) << Describe({c.rect});
    EXPECT_EQ(c.intersects, r->IntersectsRect(&c.rect)) << Describe({c.rect});
  }
  // The same pixels built another way are equal; two empty regions are equal.
  same->SetRect(0, 4, 10, 10);
  TRect top{0, 0, 10, 2}, leftBit{0, 2, 2, 4}, rightBit{4, 2, 10, 4};
  same->CombineRect(&rightBit, kRegionUnion);
  same->CombineRect(&top, kRegionUnion);
  same->CombineRect(&leftBit, kRegionUnion);
  EXPECT_TRUE(r->Equals(same.region));
  EXPECT_TRUE(empty1->Equals(empty2.region));
  EXPECT_FALSE(r->Equals(empty1.region));
  EXPECT_FALSE(empty1->Equals(r.region));
  SpanView view;
  EXPECT_FALSE(empty1->LockSpans(&view));
  EXPECT_FALSE(r->LockSpans(nullptr));
  EXPECT_TRUE(r->IntersectsRegion(same.region, 5, 5));
  EXPECT_FALSE(r->IntersectsRegion(same.region, 10, 0));
  EXPECT_FALSE(r->IntersectsRegion(empty1.region, 0, 0));
}

TEST(RegionMove, OffsetAndScale) {
  struct Case {
    const char* name;
    TRect start;
    double sx, sy;
    bool answer;
    Spans spans;
  };
  const Case cases[] = {
      {"double", {1, 2, 3, 4}, 2, 2, true, {{2, 4, 6, 8}}},
      {"half of 0,0,1,1 drops it", {0, 0, 1, 1}, 0.5, 0.5, false, {}},
      {"zero factor empties", {0, 0, 8, 8}, 0, 1, false, {}},
      {"negative factor empties", {0, 0, 8, 8}, -1, -1, false, {}},
      {"negative coordinates truncate toward zero", {-3, -3, 3, 3}, 0.5, 0.5, true, {{-1, -1, 1, 1}}},
  };
  for (const Case& c : cases) {
    R r;
    r->SetRect(c.start.left, c.start.top, c.start.right, c.start.bottom);
    EXPECT_EQ(c.answer, r->Scale(c.sx, c.sy)) << c.name;
    EXPECT_TRUE(Same(c.spans, SpansOf(r.region))) << c.name << Describe(SpansOf(r.region));
    EXPECT_EQ("", InvariantProblems(r.region)) << c.name;
  }
  R r;
  r->SetRect(1, 1, 3, 3);
  r->TakeChanged();
  r->Offset(0, 0);
  EXPECT_FALSE(r->TakeChanged());
  r->Offset(-4, 5);
  EXPECT_TRUE(r->TakeChanged());
  EXPECT_TRUE(Same({{-3, 6, -1, 8}}, SpansOf(r.region)));
  EXPECT_TRUE(Same({{-3, 6, -1, 8}}, {*r->GetBounds()}));
  r->Clear();
  r->Offset(7, 7);
  const TRect& b = *r->GetBounds();
  EXPECT_TRUE(b.left == 0 && b.top == 0 && b.right == 0 && b.bottom == 0);
}

// Moved against the edge of the 32-bit coordinates, spans keep what is left of them and those with
// nothing left go: the invariants hold however far a region is moved.
TEST(RegionMove, AtTheEdgeOfTheCoordinates) {
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  struct Case {
    const char* name;
    std::function<void(Region*, Region*)> move;  // (the region, a 4 x 4 square at 0, 0)
    Spans spans;
  };
  const Case cases[] = {
      {"offset: the span beyond the edge goes, the one across it is cut",
       [](Region* r, Region*) {
         r->SetRect(kMax - 10, 0, kMax - 5, 5);
         TRect near{kMax - 200, 0, kMax - 150, 5};
         r->CombineRect(&near, kRegionUnion);
         r->Offset(100, 0);
       },
       {{kMax - 100, 0, kMax - 50, 5}}},
      {"offset down to the lowest rows",
       [](Region* r, Region*) {
         r->SetRect(0, kMin + 2, 4, kMin + 10);
         r->Offset(0, -5);
       },
       {{0, kMin, 4, kMin + 5}}},
      {"copy of a square moved beyond the edge",
       [](Region* r, Region* sq) { r->Combine(sq, kMax, 0, kRegionCopy); },
       {}},
      {"union with a square moved across the edge",
       [](Region* r, Region* sq) {
         r->SetRect(-10, -10, -8, -8);
         r->Combine(sq, kMax - 2, 0, kRegionUnion);
       },
       {{-10, -10, -8, -8}, {kMax - 2, 0, kMax, 4}}},
      {"exclusive-or with a square moved beyond the edge",
       [](Region* r, Region* sq) {
         r->SetRect(0, 0, 2, 2);
         r->Combine(sq, 0, kMax, kRegionXor);
       },
       {{0, 0, 2, 2}}},
      {"exclusive-or with a square moved to the lowest rows: all of it stays",
       [](Region* r, Region* sq) {
         r->SetRect(0, 0, 2, 2);
         r->Combine(sq, 0, kMin, kRegionXor);
       },
       {{0, kMin, 4, kMin + 4}, {0, 0, 2, 2}}},
  };
  for (const Case& c : cases) {
    R r, square;
    square->SetRect(0, 0, 4, 4);
    c.move(r.region, square.region);
    EXPECT_TRUE(Same(c.spans, SpansOf(r.region))) << c.name << ": " << Describe(SpansOf(r.region));
    EXPECT_EQ("", InvariantProblems(r.region)) << c.name;
  }
}

TEST(RegionNative, ShapeRectanglesAreMovedAndClamped) {
  R r;
  std::vector<platform::x11::ShapeRect> rects;
  EXPECT_FALSE(r->CreateNativeRegion(0, 0, &rects));
  r->SetRect(-40000, 10, 5, 20);
  TRect far{100000, 30, 100010, 40};
  r->CombineRect(&far, kRegionUnion);
  ASSERT_TRUE(r->CreateNativeRegion(1, 2, &rects));
  ASSERT_EQ(1u, rects.size());  // the far rectangle has nothing left inside 16 bits
  EXPECT_EQ(-32768, rects[0].x);
  EXPECT_EQ(12, rects[0].y);
  EXPECT_EQ(32768 + 6, rects[0].width);
  EXPECT_EQ(10, rects[0].height);
}

// Spans of a finished thread are reused by the next one: blocks do not grow with every thread that
// ever made regions.
TEST(SpanPool, FinishedThreadsGiveTheirSpansBack) {
  auto churn = [] {
    Region r(RegionLocking::None);
    for (int i = 0; i < 3000; ++i) {
      TRect dot{2 * i, 0, 2 * i + 1, 1};
      r.CombineRect(&dot, kRegionUnion);
    }
  };
  std::thread(churn).join();
  int64_t after = spanpool::BlockCount();
  for (int i = 0; i < 8; ++i) std::thread(churn).join();
  EXPECT_EQ(after, spanpool::BlockCount());
}

// Changing a region one still reads through a view while another thread reads it too is refused
// instead of waiting for ever; the region stays as it was.
TEST(RegionLocking, ChangeWhileOthersReadIsRefused) {
  R r;
  r->SetRect(0, 0, 4, 4);
  std::atomic<int> stage{0};
  std::thread reader([&] {
    SpanView view;
    ASSERT_TRUE(r->LockSpans(&view));
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    r->UnlockSpans(&view);
  });
  while (stage != 1) std::this_thread::yield();
  SpanView mine;
  ASSERT_TRUE(r->LockSpans(&mine));
  TRect more{4, 0, 8, 4};
  EXPECT_FALSE(r->CombineRect(&more, kRegionUnion));
  EXPECT_FALSE(r->SetRect(1, 1, 2, 2));
  stage = 2;
  reader.join();
  EXPECT_EQ(16, r->GetArea());
  EXPECT_TRUE(r->CombineRect(&more, kRegionUnion));  // alone with its view, the thread may change it
  r->UnlockSpans(&mine);
  EXPECT_EQ(32, r->GetArea());
}
