// The numbered effects: a table of the plain ones on hand-derived values, the refusals, and the
// fills and the lighting on small pictures whose results are known.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "surface/ISurfaceEffects.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/tests/SurfaceTestSupport.h"

namespace {

using surfacetest::S;
using namespace blend;

constexpr uint32_t kAll = 0xF;

bool Effect(S& s, TRect area, int32_t code, void* p1 = nullptr, intptr_t p2 = 0) {
  return s->ApplyEffect(&area, nullptr, code, p1, p2, nullptr);
}

// A picture with every byte different from its neighbours'.
void Pattern(S& s, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.Put(x, y, 0x01030507u * static_cast<uint32_t>(x + 7 * y + 1) ^ 0x80402010u);
}

}  // namespace

using Effects = surfacetest::Bound;

TEST_F(Effects, PlainEffects) {
  struct Case {
    std::string name;
    std::function<bool(S&)> run;  // on an 8 x 8 pattern
    bool answer;
    std::function<void(S& s, const std::vector<uint32_t>& before)> check;
  };
  const TRect all{0, 0, 8, 8};
  auto unchanged = [](S& s, const std::vector<uint32_t>& before) { EXPECT_EQ(before, s.Pixels()); };
  const Case cases[] = {
      {"XOR with 0 changes nothing", [&](S& s) { return Effect(s, all, kEffectXor, EffectValue(0)); }, true, unchanged},
      {"XOR twice restores the picture",
       [&](S& s) {
         return Effect(s, all, kEffectXor, EffectValue(0x5A5AA5A5)) &&
                Effect(s, all, kEffectXor, EffectValue(0x5A5AA5A5));
       },
       true, unchanged},
      {"XOR once changes every pixel", [&](S& s) { return Effect(s, all, kEffectXor, EffectValue(0x01000000)); }, true,
       [](S& s, const std::vector<uint32_t>& before) {
         for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i] ^ 0x01000000u, s.Pixels()[i]);
       }},
      {"fade k = 1: 255 -> 128, 1 -> 1",
       [&](S& s) {
         s.Put(0, 0, 0xFF01FF01);
         s.Put(1, 0, 0x02030405);
         return Effect(s, all, kEffectFade, EffectValue(1));
       },
       true,
       [](S& s, const std::vector<uint32_t>&) {
         EXPECT_EQ(0x80018001u, s.At(0, 0));
         EXPECT_EQ(0x01020203u, s.At(1, 0));  // b - b / 2: 2 -> 1, 3 -> 2, 4 -> 2, 5 -> 3
       }},
      {"fade k = 7: each byte less its 128ths",
       [&](S& s) {
         s.Put(0, 0, 0xFF80407F);
         return Effect(s, all, kEffectFade, EffectValue(7));
       },
       true, [](S& s, const std::vector<uint32_t>&) { EXPECT_EQ(0xFE7F407Fu, s.At(0, 0)); }},
      {"fade k = 8 changes nothing", [&](S& s) { return Effect(s, all, kEffectFade, EffectValue(8)); }, true,
       unchanged},
      {"box blur f = 1 changes nothing", [&](S& s) { return Effect(s, all, kEffectBoxBlur, EffectValue(1)); }, true,
       unchanged},
      {"box blur f = 3 of white: a corner 4 x 255 / 9 = 113, an edge 6 x 255 / 9 = 170",
       [&](S& s) {
         s.FillAll(0xFFFFFFFF);
         return Effect(s, all, kEffectBoxBlur, EffectValue(3));
       },
       true,
       [](S& s, const std::vector<uint32_t>&) {
         EXPECT_EQ(0x71717171u, s.At(0, 0));
         EXPECT_EQ(0x71717171u, s.At(7, 7));
         EXPECT_EQ(0xAAAAAAAAu, s.At(3, 0));
         EXPECT_EQ(0xFFFFFFFFu, s.At(3, 3));
       }},
      {"box blur f < 1 is refused", [&](S& s) { return Effect(s, all, kEffectBoxBlur, EffectValue(0)); }, false,
       unchanged},
      {"alpha colourise: alpha becomes the luminance",
       [&](S& s) {
         s.Put(0, 0, 0x00FFFFFF);
         s.Put(1, 0, 0xFF000000);
         return Effect(s, all, kEffectAlphaColorize);
       },
       true,
       [](S& s, const std::vector<uint32_t>&) {
         EXPECT_EQ(0xFFFFFFFFu, s.At(0, 0));  // luminance 255 (+ 255 / 128 = 256): alpha 255 * 256 >> 8
         EXPECT_EQ(0x00000000u, s.At(1, 0));
       }},
      {"dither to 8 bits adds nothing", [&](S& s) { return Effect(s, all, kEffectDither, EffectValue(0x080808)); },
       true, unchanged},
      {"dither to 5 bits adds k eighths of a step of 8, fixed to the picture",
       [&](S& s) {
         s.FillAll(0x80101010);
         return Effect(s, all, kEffectDither, EffectValue(0x050505));
       },
       true,
       [](S& s, const std::vector<uint32_t>&) {
         // (k << 3) >> 3 = k: blue 2 4 0 6, green 2 6 4 0, red 6 0 4 2 at (even, even) (odd, even) ...
         EXPECT_EQ(0x80161212u, s.At(0, 0));
         EXPECT_EQ(0x80101614u, s.At(1, 0));
         EXPECT_EQ(0x80141410u, s.At(0, 1));
         EXPECT_EQ(0x80121016u, s.At(1, 1));
       }},
      {"zoom by 0 changes nothing",
       [&](S& s) {
         ZoomParams z{0};
         return Effect(s, all, kEffectZoom, &z);
       },
       true, unchanged},
      {"rise over the whole surface reads nothing below it", [&](S& s) { return Effect(s, all, kEffectRise); }, true,
       [](S& s, const std::vector<uint32_t>& before) {
         // The last row: its neighbouring row lies outside and counts as 0: a quarter of each pixel.
         EXPECT_EQ((before[7 * 8 + 3] >> 2) & 0x3F3F3F3Fu, s.At(3, 7));
         EXPECT_EQ((before[7 * 8] >> 1) & 0x7F7F7F7Fu, s.At(0, 7));
       }},
      {"fall over the whole surface reads nothing above it", [&](S& s) { return Effect(s, all, kEffectFall); }, true,
       [](S& s, const std::vector<uint32_t>& before) {
         EXPECT_EQ((before[3] >> 2) & 0x3F3F3F3Fu, s.At(3, 0));
         EXPECT_EQ((before[0] >> 2) & 0x3F3F3F3Fu, s.At(0, 0));
       }},
      {"soften clears the frame", [&](S& s) { return Effect(s, all, kEffectSoften); }, true,
       [](S& s, const std::vector<uint32_t>&) {
         EXPECT_EQ(0u, s.At(0, 0));
         EXPECT_EQ(0u, s.At(7, 4));
         EXPECT_NE(0u, s.At(3, 3));
       }},
  };
  for (const Case& c : cases) {
    S s(8, 8, false, 0);
    Pattern(s, 8, 8);
    const std::vector<uint32_t> before = s.Pixels();
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer, c.run(s));
    c.check(s, before);
  }
}

TEST_F(Effects, Refusals) {
  S s(8, 8, false, 0);
  Pattern(s, 8, 8);
  const std::vector<uint32_t> before = s.Pixels();
  // Soften, rise, fall and zoom on a rectangle that is partly clipped: nothing.
  const TRect beyond{4, 4, 12, 12};
  ZoomParams z{64};
  for (int32_t code : {17, 18, 19}) EXPECT_FALSE(Effect(s, beyond, code)) << code;
  EXPECT_FALSE(Effect(s, beyond, kEffectZoom, &z));
  TRect clip{0, 0, 6, 6};
  s->SetClip(&clip);
  for (int32_t code : {17, 18, 19}) EXPECT_FALSE(Effect(s, TRect{0, 0, 8, 8}, code)) << code;
  TRect whole{0, 0, 8, 8};
  s->SetClip(&whole);
  // Codes no effect has.
  for (int32_t code : {0, 10, 11, 12, 13, 14, 15, 21, 99, -1})
    EXPECT_FALSE(Effect(s, whole, code, EffectValue(3))) << code;
  EXPECT_EQ(before, s.Pixels());
  // On 8 bits only XOR, blur and the three fills run.
  S eight(8, 8, true, 200);
  EXPECT_TRUE(Effect(eight, whole, kEffectXor, EffectValue(0xFF)));
  EXPECT_EQ(55u, eight.At(2, 2));
  EXPECT_TRUE(Effect(eight, whole, kEffectBoxBlur, EffectValue(3)));
  EXPECT_EQ(55u * 4 / 9, eight.At(0, 0));
  for (int32_t code : {1, 4, 9, 16, 17, 18, 19, 20}) EXPECT_FALSE(Effect(eight, whole, code, EffectValue(1))) << code;
  // Missing records.
  for (int32_t code : {5, 6, 7, 8, 9, 16}) EXPECT_FALSE(Effect(s, whole, code)) << code;
  CircularFillParams tiny{{kAll, 0, 256, nullptr}, 4, 4, 0};
  EXPECT_FALSE(Effect(s, whole, kEffectCircularFill, &tiny));
  // A mask plane needs a mask as large as the area.
  S mask(7, 8, true, 255);
  CircularFillParams masked{{kAll, kMaskPlane, 256, mask.get()}, 4, 4, 4};
  EXPECT_FALSE(Effect(s, whole, kEffectCircularFill, &masked));
  EXPECT_EQ(before, s.Pixels());
}

TEST_F(Effects, Fills) {
  std::vector<uint32_t> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = 0xFF000000u | static_cast<uint32_t>(i) * 0x010101u;
  const intptr_t table = reinterpret_cast<intptr_t>(ramp.data());
  const TRect all{0, 0, 32, 32};
  // Circular: the centre is entry 0, the radius and beyond 255, the distance in between.
  S circle(32, 32, false, 0);
  CircularFillParams c{{kAll, 0, 256, nullptr}, 16, 16, 16};
  ASSERT_TRUE(Effect(circle, all, kEffectCircularFill, &c, table));
  EXPECT_EQ(ramp[0], circle.At(16, 16));
  EXPECT_EQ(ramp[255], circle.At(0, 0));
  EXPECT_NEAR(static_cast<int>(circle.At(24, 16) & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>(circle.At(16, 24) & 0xFF), 128, 2);
  // Radial: the angle picks the entry (0x4000 a quarter turn, >> 8: 64); outside the window 255.
  S radial(32, 32, false, 0);
  RadialFillParams r{{kAll, 0, 256, nullptr}, 16, 16, 0, 0x8000, 0};
  ASSERT_TRUE(Effect(radial, all, kEffectRadialFill, &r, table));
  EXPECT_EQ(ramp[0x40], radial.At(16, 28));  // straight down: a quarter turn
  EXPECT_EQ(ramp[255], radial.At(16, 4));    // straight up: outside the window
  // With the gradient flag the window is spread over the whole ramp.
  RadialFillParams spread{{kAll, 0, 256, nullptr}, 16, 16, 0, 0x8000, 1};
  ASSERT_TRUE(Effect(radial, all, kEffectRadialFill, &spread, table));
  EXPECT_NEAR(static_cast<int>(radial.At(16, 28) & 0xFF), 128, 2);
  // Gradient between four corners: left black, right white; and one colour when both edges agree.
  S gradient(32, 4, false, 0);
  const uint32_t corners[4] = {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF};
  EffectFill plain{kAll, 0, 256, nullptr};
  ASSERT_TRUE(Effect(gradient, TRect{0, 0, 32, 4}, kEffectGradientFill, &plain, reinterpret_cast<intptr_t>(corners)));
  EXPECT_EQ(0xFF000000u, gradient.At(0, 0));
  EXPECT_GE(gradient.At(31, 3) & 0xFF, 240u);
  for (int x = 1; x < 32; ++x) EXPECT_GE(gradient.At(x, 2) & 0xFF, gradient.At(x - 1, 2) & 0xFF);
  const uint32_t flat[4] = {0xFF336699, 0xFF336699, 0xFF336699, 0xFF336699};
  ASSERT_TRUE(Effect(gradient, TRect{0, 0, 32, 4}, kEffectGradientFill, &plain, reinterpret_cast<intptr_t>(flat)));
  EXPECT_EQ(0u, gradient.CountNot(0xFF336699));
  // Code 7: a linear gradient at angle 0 across the area, through the table.
  S linear(256, 1, false, 0);
  GradientRotationParams g{{kAll, 0, 256, nullptr}, 0, 65536};
  ASSERT_TRUE(Effect(linear, TRect{0, 0, 256, 1}, kEffectRotatedGradient, &g, table));
  for (int x = 1; x < 256; ++x) EXPECT_GE(linear.At(x, 0) & 0xFF, linear.At(x - 1, 0) & 0xFF) << x;
  EXPECT_GT(linear.At(255, 0) & 0xFF, linear.At(0, 0) & 0xFF);
  // On 8 bits the fills write the entry's index.
  S eight(32, 32, true, 0);
  ASSERT_TRUE(Effect(eight, all, kEffectCircularFill, &c, table));
  EXPECT_EQ(0u, eight.At(16, 16));
  EXPECT_EQ(255u, eight.At(0, 0));
}

TEST_F(Effects, BumpLighting) {
  S dest(8, 8, false, 0), colour(8, 8, false, 0xFF808080), height(8, 8, true, 0);
  // A flat map lit from straight above the centre: every pixel lit alike where the light is equally
  // far; the centre at least as bright as a corner.
  BumpLightParams q{{kAll, 0, 256, nullptr}, 4, 4, 64, 0, 0, 256, 1, 256, colour.get(), height.get(), 0, 0};
  ASSERT_TRUE(Effect(dest, TRect{0, 0, 8, 8}, kEffectBumpLight, &q));
  EXPECT_EQ(0xFFu, dest.At(4, 4) >> 24);
  EXPECT_GE(dest.At(4, 4) & 0xFF, dest.At(0, 0) & 0xFF);
  EXPECT_EQ(dest.At(3, 4), dest.At(5, 4));
  EXPECT_EQ(dest.At(4, 3), dest.At(4, 5));
  // Only pixels with alpha, when asked.
  S some(8, 8, false, 0x12345678);
  colour.Put(2, 2, 0x00808080);
  BumpLightParams alphaOnly = q;
  alphaOnly.alphaOnly = 1;
  ASSERT_TRUE(Effect(some, TRect{0, 0, 8, 8}, kEffectBumpLight, &alphaOnly));
  EXPECT_EQ(0x12345678u, some.At(2, 2));
  EXPECT_NE(0x12345678u, some.At(3, 3));
  // Maps that do not cover the area, or lie partly outside the height surface, are refused; an
  // area at the edge of the height surface reads only its own part of it.
  S small(7, 8, false, 0xFF808080);
  BumpLightParams narrow = q;
  narrow.colour = small.get();
  EXPECT_FALSE(Effect(dest, TRect{0, 0, 8, 8}, kEffectBumpLight, &narrow));
  BumpLightParams shifted = q;
  shifted.heightX = 1;
  EXPECT_FALSE(Effect(dest, TRect{0, 0, 8, 8}, kEffectBumpLight, &shifted));
  S wideHeight(12, 12, true, 0);
  BumpLightParams corner = q;
  corner.height = wideHeight.get();
  corner.heightX = 4;
  corner.heightY = 4;
  EXPECT_TRUE(Effect(dest, TRect{0, 0, 8, 8}, kEffectBumpLight, &corner));
}
