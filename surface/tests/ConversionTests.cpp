// The surface between its two formats and regions from its pixels.
#include <gtest/gtest.h>

#include <vector>

#include "framework/foundation/QorClient.h"
#include "surface/kernels/LookupTables.h"
#include "surface/tests/SurfaceTestSupport.h"
#include "toolkit/IToolkit.h"

namespace {

using surfacetest::S;

QorPtr<IRegion> NewRegion() {
  void* made = nullptr;
  EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_Tovrin, IID_Region, &made, nullptr));
  return QorPtr<IRegion>(static_cast<IRegion*>(made));
}

struct Spans {
  TRect bounds{};
  std::vector<TRect> rects;
};

Spans Read(IRegion* region) {
  Spans out;
  SpanView view{};
  if (!region->LockSpans(&view)) return out;
  out.bounds = view.bounds;
  for (const Span* s = view.first; s; s = s->next) out.rects.push_back(TRect{s->left, s->top, s->right, s->bottom});
  region->UnlockSpans(&view);
  return out;
}

bool Same(const TRect& a, const TRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

using SurfaceRegion = surfacetest::Bound;

TEST_F(SurfaceRegion, RunsOfInsidePixelsBecomeSpans) {
  // The 4 x 1 case: alpha under the mask, threshold 1.
  S s(4, 1, false, 0);
  s.Put(0, 0, 0xFF000000);
  s.Put(2, 0, 0xFF000000);
  s.Put(3, 0, 0xFF000000);
  QorPtr<IRegion> region = NewRegion();
  ASSERT_TRUE(s->BuildRegion(0xFF000000, 1, region.Get()));
  Spans got = Read(region.Get());
  ASSERT_EQ(2u, got.rects.size());
  EXPECT_TRUE(Same(TRect{0, 0, 1, 1}, got.rects[0]));
  EXPECT_TRUE(Same(TRect{2, 0, 4, 1}, got.rects[1]));
  EXPECT_TRUE(Same(TRect{0, 0, 4, 1}, got.bounds));

  // The bytes under the mask are added up: 0x40 + 0x40 reaches 0x80, one of them alone does not.
  s.Put(1, 0, 0x00404000);
  ASSERT_TRUE(s->BuildRegion(0x00FFFF00, 0x80, region.Get()));
  got = Read(region.Get());
  ASSERT_EQ(1u, got.rects.size());
  EXPECT_TRUE(Same(TRect{1, 0, 2, 1}, got.rects[0]));
  ASSERT_TRUE(s->BuildRegion(0x00FF0000, 0x80, region.Get()));
  EXPECT_FALSE(region->IsNotEmpty());
}

TEST_F(SurfaceRegion, ThresholdsEmptinessAndBytes) {
  QorPtr<IRegion> region = NewRegion();
  S colour(3, 2, false, 0);
  ASSERT_TRUE(colour->BuildRegion(0xFFFFFFFF, 0, region.Get()));  // threshold 0: every pixel
  EXPECT_EQ(6, region->GetArea());
  EXPECT_TRUE(Same(TRect{0, 0, 3, 2}, *region->GetBounds()));
  ASSERT_TRUE(colour->BuildRegion(0xFFFFFFFF, 1, region.Get()));  // nothing inside: empty, still true
  EXPECT_FALSE(region->IsNotEmpty());

  // An 8-bit surface compares its byte; the mask is not used.
  S bytes(3, 1, true, 0);
  bytes.Put(1, 0, 200);
  ASSERT_TRUE(bytes->BuildRegion(0, 200, region.Get()));
  Spans got = Read(region.Get());
  ASSERT_EQ(1u, got.rects.size());
  EXPECT_TRUE(Same(TRect{1, 0, 2, 1}, got.rects[0]));

  S none;
  EXPECT_FALSE(none->BuildRegion(0xFFFFFFFF, 0, region.Get()));
  EXPECT_FALSE(colour->BuildRegion(0xFFFFFFFF, 0, nullptr));
}

TEST_F(SurfaceRegion, InClipRelativeCoordinates) {
  QorPtr<IRegion> region = NewRegion();
  S s(4, 2, true, 0);
  s.Put(3, 1, 255);
  s.Put(0, 0, 255);  // outside the clip
  const TRect clip{1, 0, 4, 2};
  s->SetClip(&clip);
  ASSERT_TRUE(s->BuildRegion(0, 1, region.Get()));
  Spans got = Read(region.Get());
  ASSERT_EQ(1u, got.rects.size());
  EXPECT_TRUE(Same(TRect{2, 1, 3, 2}, got.rects[0]));
  // A clip that starts before the pixels: the pixels' part of it is shifted by the difference.
  const TRect wide{-2, 0, 4, 2};
  s->SetClip(&wide);
  ASSERT_TRUE(s->BuildRegion(0, 1, region.Get()));
  got = Read(region.Get());
  ASSERT_EQ(2u, got.rects.size());
  EXPECT_TRUE(Same(TRect{2, 0, 3, 1}, got.rects[0]));
  EXPECT_TRUE(Same(TRect{5, 1, 6, 2}, got.rects[1]));
}

using SurfaceConversion = surfacetest::Bound;

TEST_F(SurfaceConversion, GreyThroughThirtyTwoBitsAndBack) {
  S grey(16, 16, true, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) grey.Put(x, y, static_cast<uint32_t>(y * 16 + x));
  EXPECT_FALSE(grey->ConvertTo8Bit(0xF));  // already 8-bit
  ASSERT_TRUE(grey->ConvertTo32Bit());
  EXPECT_TRUE(grey->Is32Bit());
  // The default table: every channel from 0 to white's.
  for (uint32_t g : {0u, 1u, 128u, 255u}) EXPECT_EQ(g * 0x01010101u, grey.At(g % 16, g / 16)) << g;
  EXPECT_FALSE(grey->ConvertTo32Bit());
  ASSERT_TRUE(grey->ConvertTo8Bit(0xF));
  EXPECT_FALSE(grey->Is32Bit());
  const LookupTables& t = Tables();
  for (uint32_t g = 0; g < 256; ++g) {
    const uint32_t luma = t.lumaRed[g] + t.lumaGreen[g] + t.lumaBlue[g];
    EXPECT_EQ(luma, grey.At(g % 16, g / 16)) << g;
    EXPECT_NEAR(static_cast<int>(g), static_cast<int>(luma), 1) << g;
  }
}

TEST_F(SurfaceConversion, OneChannelWholeImageAndFreshState) {
  S colour(3, 2, false, 0x11223344);
  colour.Put(2, 1, 0xA0B0C0D0);
  // A clip, an origin and a saved clip region: the whole stored image converts all the same.
  const TRect clip{1, 1, 2, 2};
  colour->SetClip(&clip);
  const TPoint origin{5, 5};
  colour->SetOrigin(&origin);
  colour->PushClipRect(&clip, kRegionIntersect, true);
  ASSERT_TRUE(colour->ConvertTo8Bit(4));  // green
  TRect bounds, now;
  colour->GetBounds(&bounds);
  colour->GetClip(&now);
  EXPECT_TRUE(Same(TRect{0, 0, 3, 2}, bounds));
  EXPECT_TRUE(Same(bounds, now));
  EXPECT_EQ(0, colour->PopClip(0));
  EXPECT_EQ(3, colour->GetPitch());
  EXPECT_EQ(0x33u, colour.At(0, 0));
  EXPECT_EQ(0xC0u, colour.At(2, 1));
  TPoint at{2, 1};
  uint32_t got = 0;
  ASSERT_TRUE(colour->GetPixel(&at, &got));  // origin 0,0 again: clip-relative is the pixel
  EXPECT_EQ(0xC0u, got);

  for (uint32_t mask : {1u, 2u, 8u}) {
    S s(1, 1, false, 0xA0B0C0D0);
    ASSERT_TRUE(s->ConvertTo8Bit(mask));
    EXPECT_EQ(mask == 1 ? 0xA0u : mask == 2 ? 0xB0u : 0xD0u, s.At(0, 0)) << mask;
  }
}

TEST_F(SurfaceConversion, RefusalsChangeNothing) {
  S colour(2, 2, false, 0xFF102030);
  // A flag word that names an operation other than a copy is refused by the grey kernel.
  EXPECT_FALSE(colour->ConvertTo8Bit(0x0100 | 0xF));
  EXPECT_TRUE(colour->Is32Bit());
  EXPECT_EQ(0, colour.CountNot(0xFF102030));
  EXPECT_FALSE(colour->ConvertTo32Bit());
  S none;
  EXPECT_FALSE(none->ConvertTo32Bit());
  EXPECT_FALSE(none->ConvertTo8Bit(0xF));
}
