// The drawing driver and the fills and copies on it: one table of the driver's cases (clipping,
// origin, masks, partial sources, anti-aliased edges, refusals), the pieces a clip region yields,
// and the copies between the two depths.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "surface/kernels/BlendKernels.h"
#include "surface/tests/SurfaceTestSupport.h"

namespace {

using surfacetest::S;
using namespace blend;

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kAll = 0xF;

// A kernel that counts its calls and answers what the test asks.
int g_calls = 0;
int32_t g_answer = 1;
int32_t Counting(DrawOpRecord*) {
  ++g_calls;
  return g_answer;
}
const DrawOpKernel kCounting{&Counting};

TRectF F(double l, double t, double r, double b) { return TRectF{l, t, r, b}; }

bool Fill(S& s, TRectF r, bool antialias, ISurface* mask = nullptr) {
  return s->FillRect(&r, kWhite, kAll, 0, 256, antialias, mask);
}

// The source of the copies: 4 x 4 pixels, each its own value.
uint32_t SourcePixel(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y * 16 + x + 1); }

}  // namespace

using DrawDriver = surfacetest::Bound;

TEST_F(DrawDriver, Cases) {
  struct Case {
    std::string name;
    std::function<bool(S& dest, S& source, S& mask)> draw;
    bool answer;
    std::vector<std::pair<TPoint, uint32_t>> expect;  // pixels of the destination
    int changed;                                      // how many pixels differ from black
  };
  // Edge coverage of half a pixel: PointCoverage's weight 153, as an opacity 153 * 255 >> 8 = 152,
  // blended with a = 153: 255 * 153 >> 8 = 152 = 0x98. The corner of two such edges: R255(153 *
  // 153) = 92, opacity 91, channel 255 * 91 >> 8 = 90 = 0x5A.
  const Case cases[] = {
      {"antialiased FillRect(0.5, 0, 10, 10): column 0 half covered, 1-9 full",
       [](S& d, S&, S&) { return Fill(d, F(0.5, 0, 10, 10), true); },
       true,
       {{{0, 0}, 0xFF989898}, {{0, 9}, 0xFF989898}, {{1, 0}, kWhite}, {{9, 9}, kWhite}, {{10, 0}, kBlack}},
       100},
      {"fractional left and top: the corner has the product of both",
       [](S& d, S&, S&) { return Fill(d, F(0.5, 0.5, 10, 10), true); },
       true,
       {{{0, 0}, 0xFF5A5A5A}, {{0, 5}, 0xFF989898}, {{5, 0}, 0xFF989898}, {{5, 5}, kWhite}},
       100},
      {"FillRect(2, 2, 5, 5) with antialias takes the plain path",
       [](S& d, S&, S&) { return Fill(d, F(2, 2, 5, 5), true); },
       true,
       {{{2, 2}, kWhite}, {{4, 4}, kWhite}, {{1, 2}, kBlack}, {{5, 5}, kBlack}},
       9},
      {"a Blit past the source's clip draws the part that exists, where it belongs",
       [](S& d, S& src, S&) {
         TRect clip{1, 1, 3, 3};
         src->SetClip(&clip);
         // Source (1, 1) relative to its clip is pixel (2, 2); only (2, 2) lies inside the clip.
         return d->Blit(5, 5, 4, 4, src.get(), 1, 1, kAll, 0, 256, nullptr, nullptr, nullptr);
       },
       true,
       {{{5, 5}, SourcePixel(2, 2)}, {{6, 5}, kBlack}, {{5, 6}, kBlack}},
       1},
      {"a whole Blit copies the source one to one",
       [](S& d, S& src, S&) { return d->Blit(3, 2, 4, 4, src.get(), 0, 0, kAll, 0, 256, nullptr, nullptr, nullptr); },
       true,
       {{{3, 2}, SourcePixel(0, 0)}, {{6, 5}, SourcePixel(3, 3)}, {{4, 3}, SourcePixel(1, 1)}},
       16},
      {"a mask one pixel narrower makes Blit answer false",
       [](S& d, S& src, S& mask) {
         return d->Blit(0, 0, 4, 4, src.get(), 0, 0, kAll, kMaskPlane, 256, nullptr, mask.get(), nullptr);
       },
       false,
       {},
       0},
      {"and FillRect",
       [](S& d, S&, S& mask) {
         TRectF r = F(0, 0, 4, 4);
         return d->FillRect(&r, kWhite, kAll, kMaskPlane, 256, false, mask.get());
       },
       false,
       {},
       0},
      {"with origin (10, 10), FillRect(10, 10, 11, 11) fills clip-relative (0, 0)",
       [](S& d, S&, S&) {
         TPoint origin{10, 10};
         d->SetOrigin(&origin);
         return Fill(d, F(10, 10, 11, 11), false);
       },
       true,
       {{{0, 0}, kWhite}},
       1},
      {"a clip rectangle keeps the fill inside it",
       [](S& d, S&, S&) {
         TRect clip{4, 4, 6, 8};
         d->SetClip(&clip);
         return Fill(d, F(-100, -100, 100, 100), false);
       },
       true,
       {{{4, 4}, kWhite}, {{5, 7}, kWhite}, {{3, 4}, kBlack}, {{6, 4}, kBlack}},
       8},
      {"an empty clip region: nothing drawn",
       [](S& d, S&, S&) {
         TRect none{0, 0, 0, 0};
         d->PushClipRect(&none, kRegionIntersect, true);
         return Fill(d, F(0, 0, 16, 16), false);
       },
       false,
       {},
       0},
      {"a fill with no channel draws nothing",
       [](S& d, S&, S&) {
         TRectF r = F(0, 0, 4, 4);
         return d->FillRect(&r, kWhite, 0, 0, 256, false, nullptr);
       },
       false,
       {},
       0},
      {"DrawEllipse without antialias answers false",
       [](S& d, S&, S&) {
         TPointF c{8, 8}, r{4, 4};
         return d->DrawEllipse(&c, &r, kWhite, kAll, 0, 256, 1, true, false);
       },
       false,
       {},
       0},
  };
  for (const Case& c : cases) {
    S dest(16, 16, false, kBlack), source(4, 4, false, 0), mask(3, 4, true, 255);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) source.Put(x, y, SourcePixel(x, y));
    EXPECT_EQ(c.answer, c.draw(dest, source, mask)) << c.name;
    for (const auto& [at, value] : c.expect)
      EXPECT_EQ(value, dest.At(at.x, at.y)) << c.name << " at " << at.x << "," << at.y;
    EXPECT_EQ(c.changed, dest.CountNot(kBlack)) << c.name;
  }
}

TEST_F(DrawDriver, PiecesOfTheClipRegion) {
  S s(16, 16, false, kBlack);
  TRect left{0, 0, 4, 16}, right{8, 0, 12, 16};
  s->PushClipRect(&left, kRegionCopy, false);
  s->PushClipRect(&right, kRegionUnion, false);
  struct Case {
    const char* name;
    TRect rect;
    int32_t kernelAnswer;
    int32_t answer;
    int calls;
  };
  const Case cases[] = {
      {"two spans: two pieces", {0, 0, 16, 16}, 1, 2, 2},
      {"a kernel answering 2 stops after the first", {0, 0, 16, 16}, 2, 1, 1},
      {"a negative answer stops and is passed on", {0, 0, 16, 16}, -7, -7, 1},
      {"a piece with nothing drawn is not counted", {0, 0, 16, 16}, 0, 0, 2},
      {"a rectangle between the spans: no call", {4, 0, 8, 16}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    g_calls = 0;
    g_answer = c.kernelAnswer;
    DrawOpRecord record;
    record.destRect = c.rect;
    EXPECT_EQ(c.answer, s->DrawOp(&record, &kCounting)) << c.name;
    EXPECT_EQ(c.calls, g_calls) << c.name;
  }
  DrawOpRecord record;
  EXPECT_EQ(kDrawRefused, s->DrawOp(&record, nullptr));
  EXPECT_EQ(kDrawRefused, s->DrawOp(nullptr, &kCounting));
  // An empty region: answered 0 before any kernel runs.
  TRect none{0, 0, 0, 0};
  s->PushClipRect(&none, kRegionIntersect, false);
  g_calls = 0;
  g_answer = 1;
  record.destRect = TRect{0, 0, 16, 16};
  EXPECT_EQ(0, s->DrawOp(&record, &kCounting));
  EXPECT_EQ(0, g_calls);
  // A single pixel is drawn once, whatever the pieces.
  s->PushClipRect(&left, kRegionCopy, false);
  TRect thin{0, 5, 1, 6};
  s->PushClipRect(&thin, kRegionSubtract, false);
  s->PushClipRect(&thin, kRegionUnion, false);
  TPointF p{0, 5};
  EXPECT_TRUE(s->DrawPixel(&p, kWhite, kAll, 0, 256, false));
  EXPECT_EQ(kWhite, s.At(0, 5));
}

// A fill or copy onto rows that lie end to end (drawn as one span) writes what the same drawing
// writes onto a wider surface, row by row: every blend, both depths, with and without a mask, the
// dissolve (whose counter starts each row afresh) among them.
TEST_F(DrawDriver, RowsEndToEndDrawAsRowByRow) {
  constexpr int32_t kW = 37, kH = 9;
  struct Case {
    uint32_t pixelFlags, alphaFlags, opacity;
  };
  const Case cases[] = {
      {kAll, 0, 256},
      {kAll | kSrcAlpha, kBlendInterp, 256},
      {kAll | kSrcAlpha | kDstAlpha, kBlendPs, 256},
      {kAll, kBlendSatAdd | kOpacity, 150},
      {kAll | kSrcAlpha, kBlendDissolve | kOpacity, 200},
      {kAll | kSrcAlpha | kOpMultiply, kBlendInterp, 256},
      {0x5, kBlendReplace | kOpacity, 90},
  };
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (bool eight : {false, true}) {
    for (bool masked : {false, true}) {
      for (bool copy : {false, true}) {
        for (const Case& c : cases) {
          S source(kW, kH, eight, 0), mask(kW, kH, true, 0), apart(kW + 3, kH, eight, 0), together(kW, kH, eight, 0);
          for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
              const uint32_t d = next();
              source.Put(x, y, next());
              mask.Put(x, y, next() >> 24);
              apart.Put(x, y, d);
              together.Put(x, y, d);
            }
          }
          ISurface* m = masked ? mask.get() : nullptr;
          const uint32_t af = c.alphaFlags | (masked ? kMaskPlane : 0);
          TRectF all = F(0, 0, kW, kH);
          for (S* d : {&apart, &together}) {
            if (copy)
              (*d)->Blit(0, 0, kW, kH, source.get(), 0, 0, c.pixelFlags, af, c.opacity, nullptr, m, nullptr);
            else
              (*d)->FillRect(&all, 0x80C04020u, c.pixelFlags, af, c.opacity, false, m);
          }
          int32_t differing = 0;
          for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) differing += apart.At(x, y) != together.At(x, y);
          EXPECT_EQ(0, differing) << "8-bit " << eight << " masked " << masked << " copy " << copy << " flags "
                                  << std::hex << c.pixelFlags << " " << c.alphaFlags;
        }
      }
    }
  }
}

// Copies between depths: 8-bit through the grey ramp of white (or the caller's table), 32-bit onto
// 8-bit as one channel or the grey value; refusals of colourising on 8 bits and of a zero opacity.
TEST_F(DrawDriver, CopiesBetweenDepths) {
  S grey(2, 1, true, 0);
  grey.Put(0, 0, 0x80);
  grey.Put(1, 0, 0xFF);
  S wide(2, 1, false, 0xFF000000);
  EXPECT_TRUE(wide->Blit(0, 0, 2, 1, grey.get(), 0, 0, kAll, 0, 256, nullptr, nullptr, nullptr));
  EXPECT_EQ(0x80808080u, wide.At(0, 0));
  EXPECT_EQ(0xFFFFFFFFu, wide.At(1, 0));
  std::vector<uint32_t> table(256, 0x12345678);
  EXPECT_TRUE(wide->Blit(0, 0, 2, 1, grey.get(), 0, 0, kAll, 0, 256, table.data(), nullptr, nullptr));
  EXPECT_EQ(0x12345678u, wide.At(0, 0));

  S colour(1, 1, false, 0xFF0A141E);  // red 0x0A, green 0x14, blue 0x1E
  struct Case {
    uint32_t pixelFlags;
    bool answer;
    uint32_t byte;
  };
  const Case cases[] = {
      {0x8, true, 0x1E},        {0x1, true, 0xFF},
      {0x2, true, 0x0A},        {0xF, true, 3 + 12 + 3},  // LumaRed[10] + LumaGreen[20] + LumaBlue[30]
      {0xE | kOpXor, false, 0},                           // only a copy converts
  };
  for (const Case& c : cases) {
    S eight(1, 1, true, 0);
    EXPECT_EQ(c.answer, eight->Blit(0, 0, 1, 1, colour.get(), 0, 0, c.pixelFlags, 0, 256, nullptr, nullptr, nullptr))
        << c.pixelFlags;
    EXPECT_EQ(c.byte, eight.At(0, 0)) << c.pixelFlags;
  }
  S eight(4, 4, true, 7);
  TRectF all = F(0, 0, 4, 4);
  EXPECT_FALSE(eight->FillRect(&all, kWhite, kAll | kOpColorize, 0, 256, false, nullptr));
  EXPECT_TRUE(eight->FillRect(&all, 200, kAll, kBlendPs | kOpacity, 128, false, nullptr));  // PS blends as INTERP
  // Opacity 128 without alpha modes becomes 127, a = 127: (200 * 127 + 7 * 129) >> 8.
  EXPECT_EQ((200u * 127 + 7 * 129) >> 8, eight.At(0, 0));
  // A copy of opacity 0: REPLACE clears, anything else is refused.
  S dest(1, 1, false, 0xFFFFFFFF);
  EXPECT_FALSE(dest->Blit(0, 0, 1, 1, colour.get(), 0, 0, kAll, kOpacity, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(0xFFFFFFFFu, dest.At(0, 0));
  EXPECT_TRUE(dest->Blit(0, 0, 1, 1, colour.get(), 0, 0, kAll, kOpacity | kBlendReplace, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(0u, dest.At(0, 0));
  // GetPixel reads one byte of an 8-bit surface (not the word that starts there); a point past the
  // clip area is refused.
  S bytes(4, 1, true, 0);
  bytes.Put(0, 0, 0x12), bytes.Put(1, 0, 0x34), bytes.Put(2, 0, 0x56), bytes.Put(3, 0, 0x78);
  uint32_t got = 0xDEADBEEF;
  const TPoint first{0, 0}, last{3, 0}, past{4, 0};
  EXPECT_TRUE(bytes->GetPixel(&first, &got));
  EXPECT_EQ(0x12u, got);
  EXPECT_TRUE(bytes->GetPixel(&last, &got));
  EXPECT_EQ(0x78u, got);
  EXPECT_FALSE(bytes->GetPixel(&past, &got));
  EXPECT_EQ(0x78u, got);
  EXPECT_TRUE(colour->GetPixel(&first, &got));
  EXPECT_EQ(0xFF0A141Eu, got);
  // DrawLine and DrawPixel refuse 8-bit surfaces.
  TPointF a{0, 0}, b{3, 3};
  EXPECT_FALSE(eight->DrawLine(&a, &b, 255, kAll, 0, 1, 256, false));
  EXPECT_FALSE(eight->DrawPixel(&a, 255, kAll, 0, 256, false));
}

// Stretched copies: nearest sampling over the whole source, bilinear over one pixel less (so the
// last sample's neighbour is inside): a 2 x 2 source onto 4 x 4 steps by (1 << 16) / 4.
TEST_F(DrawDriver, StretchedCopies) {
  S source(2, 2, false, 0);
  const uint32_t p00 = 0xFF000000, p10 = 0xFFFFFFFF, p01 = 0xFF0000FF, p11 = 0xFF00FF00;
  source.Put(0, 0, p00), source.Put(1, 0, p10), source.Put(0, 1, p01), source.Put(1, 1, p11);
  const TRect dest{0, 0, 4, 4}, all{0, 0, 2, 2};
  S nearest(4, 4, false, 0);
  ASSERT_TRUE(nearest->BlitStretched(&dest, &all, source.get(), kAll, 0, 256, nullptr, nullptr, nullptr));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(source.At(x / 2, y / 2), nearest.At(x, y)) << x << "," << y;
  S smooth(4, 4, false, 0);
  ASSERT_TRUE(smooth->BlitStretched(&dest, &all, source.get(), kAll, kSampleBilinear, 256, nullptr, nullptr, nullptr));
  EXPECT_EQ(p00, smooth.At(0, 0));
  // u = 0x4000: weights (0xC000 + 63) >> 8 = 192 and (0x4000 + 63) >> 8 = 64 of p00 and p10.
  EXPECT_EQ(0xFF000000u | 0x3F3F3Fu, smooth.At(1, 0));
  EXPECT_EQ(0xFF000000u | 0x7F7F7Fu, smooth.At(2, 0));
  // A source rectangle past the source's clip area is cut to it; an empty one is refused.
  const TRect beyond{1, 1, 5, 5}, none{1, 1, 1, 1};
  S cut(4, 4, false, 0);
  ASSERT_TRUE(cut->BlitStretched(&dest, &beyond, source.get(), kAll, 0, 256, nullptr, nullptr, nullptr));
  EXPECT_EQ(0u, cut.CountNot(p11));
  EXPECT_FALSE(cut->BlitStretched(&dest, &none, source.get(), kAll, 0, 256, nullptr, nullptr, nullptr));
}

// Transformed copies: the identity copies, a quarter turn about the centres of a 4 x 4 source
// turns it, a tiling wraps, and pixels that no source pixel covers are cleared with bit 19.
TEST_F(DrawDriver, TransformedCopies) {
  S source(4, 4, false, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) source.Put(x, y, SourcePixel(x, y));
  const TRect dest{0, 0, 4, 4}, all{0, 0, 4, 4};
  auto transform = [&](S& d, TRect to, TPointF centre, TPointF sourceCentre, double angle, uint32_t alphaFlags) {
    const TPointF one{1, 0};
    return d->BlitTransformed(&to, &all, source.get(), &centre, &sourceCentre, angle, &one, kAll, alphaFlags, 256,
                              nullptr, nullptr, nullptr);
  };
  S same(4, 4, false, 0);
  ASSERT_TRUE(transform(same, dest, {0, 0}, {0, 0}, 0, 0));
  EXPECT_EQ(source.Pixels(), same.Pixels());
  S turned(4, 4, false, 0);
  ASSERT_TRUE(transform(turned, dest, {1.5, 1.5}, {1.5, 1.5}, 3.14159265358979323846 / 2, 0));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(SourcePixel(y, 3 - x), turned.At(x, y)) << x << "," << y;
  S tiled(8, 8, false, 0);
  ASSERT_TRUE(transform(tiled, TRect{0, 0, 8, 8}, {0, 0}, {0, 0}, 0, kSampleWrap));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(SourcePixel(x % 4, y % 4), tiled.At(x, y)) << x << "," << y;
  S cleared(8, 8, false, 0x55555555);
  ASSERT_TRUE(transform(cleared, TRect{0, 0, 8, 8}, {0, 0}, {0, 0}, 0, kSampleClearOutside));
  EXPECT_EQ(SourcePixel(3, 3), cleared.At(3, 3));
  EXPECT_EQ(0u, cleared.At(4, 0));
  EXPECT_EQ(0u, cleared.At(7, 7));
  S left(8, 8, false, 0x55555555);
  ASSERT_TRUE(transform(left, TRect{0, 0, 8, 8}, {0, 0}, {0, 0}, 0, 0));
  EXPECT_EQ(0x55555555u, left.At(4, 0));
  // No source, except in gradient mode.
  const TPointF c{0, 0}, one{1, 0};
  EXPECT_FALSE(left->BlitTransformed(&dest, &all, nullptr, &c, &c, 0, &one, kAll, 0, 256, nullptr, nullptr, nullptr));
}
