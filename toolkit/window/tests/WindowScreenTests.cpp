// Windows on the screen: a layered window's pixels as the server holds them (premultiplied) and as
// a compositing manager blends them over the root; a plain window shaped by its outline; a layered
// window where the screen has no visual with per-pixel alpha; a 16-bit screen's monitor and the
// dithering it turns on.
#include <algorithm>
#include <cmath>

#include "testsupport/Bounded.h"
#include "testsupport/x11/Compositor.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/window/tests/WindowTestBed.h"

using windowtest::TopWindow;
using windowtest::WithGuiLoop;

namespace {

// Straight alpha across, red down, green and blue fixed: every alpha and many channel values.
uint32_t Gradient(int x, int y) {
  const uint32_t a = static_cast<uint32_t>(x * 255 / 199), r = static_cast<uint32_t>(y * 255 / 99);
  return a << 24 | r << 16 | 0x80 << 8 | 0xF0;
}

uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// The premultiplied form, computed here the plain way: each channel x alpha / 255, rounded.
uint32_t PremultipliedByHand(uint32_t p) {
  const uint32_t a = p >> 24;
  auto scale = [a](uint32_t c) { return static_cast<uint32_t>(std::lround(c * a / 255.0)); };
  return a << 24 | scale(Channel(p, 16)) << 16 | scale(Channel(p, 8)) << 8 | scale(Channel(p, 0));
}

constexpr uint32_t kRootColour = 0x2040C0;

// Whether the server keeps the window's shape as the region (window coordinates); the server has
// its own banding, so the areas are compared.
bool ShapedAs(testsupport::ServerView& view, unsigned long window, Region& region) {
  Region served(RegionLocking::None);
  for (const testsupport::WindowRect& r : view.Shape(window)) {
    TRect t{r.x, r.y, r.x + r.width, r.y + r.height};
    served.CombineRect(&t, kRegionUnion);
  }
  return served.Equals(&region);
}

}  // namespace

TEST(LayeredWindow, HoldsThePremultipliedPixelsAndBlendsOverTheRoot) {
  ASSERT_TRUE(windowtest::Loop().HasArgbVisual());
  WithGuiLoop([] {
    TopWindow window(true);
    ASSERT_TRUE(window.Attached());
    ASSERT_TRUE(window.Present(50, 40, 200, 100, &Gradient));
    testsupport::ServerView view(windowtest::DisplayName());
    const testsupport::WindowFacts facts = view.Facts(window.Handle());
    EXPECT_TRUE(facts.viewable);
    EXPECT_TRUE(facts.overrideRedirect);
    EXPECT_EQ(32, facts.depth);
    EXPECT_EQ((std::vector<int>{50, 40, 200, 100}), (std::vector<int>{facts.x, facts.y, facts.width, facts.height}));

    const testsupport::ServerImage image = view.Image(window.Handle(), {0, 0, 200, 100});
    ASSERT_EQ(200, image.width);
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        if (image.Raw(x, y) != PremultipliedByHand(Gradient(x, y)) && wrong++ < 5)
          ADD_FAILURE() << x << "," << y << ": 0x" << std::hex << image.Raw(x, y) << " not 0x"
                        << PremultipliedByHand(Gradient(x, y));
    EXPECT_EQ(0, wrong);

    // Over a root of a known colour: source + root x (1 - alpha) where the manager blends.
    testsupport::Compositor compositor;
    ASSERT_TRUE(compositor.Start(windowtest::DisplayName(), kRootColour));
    const uint32_t source = PremultipliedByHand(Gradient(100, 50)), a = source >> 24;
    uint32_t expected = 0;
    for (int shift : {16, 8, 0})
      expected |= (Channel(source, shift) + (Channel(kRootColour, shift) * (255 - a) + 127) / 255) << shift;
    uint32_t centre = 0;
    auto blended = [&] {
      centre = windowtest::Screenshot({150, 90, 1, 1}).At(0, 0) & 0xFFFFFF;
      for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>(Channel(centre, shift)) - static_cast<int>(Channel(expected, shift))) > 2)
          return false;
      return true;
    };
    EXPECT_TRUE(testsupport::WaitUntil(blended))
        << "the centre shows 0x" << std::hex << centre << ", not 0x" << expected;
    windowtest::ExpectLikeReference(windowtest::Screenshot({30, 20, 240, 140}), "layered_over_root", 2);
  });
}

TEST(PlainWindow, IsShapedByItsOutline) {
  WithGuiLoop([] {
    testsupport::ServerView view(windowtest::DisplayName());
    ASSERT_TRUE(view.SetRootColour(kRootColour));
    TopWindow window(false);
    ASSERT_TRUE(window.Attached());
    Region ellipse(RegionLocking::None);
    ellipse.SetEllipse(0, 0, 160, 90);
    ASSERT_TRUE(window.Present(
        300, 200, 160, 90, [](int, int) { return 0xFFE08020u; }, &ellipse));
    const testsupport::WindowFacts facts = view.Facts(window.Handle());
    EXPECT_TRUE(facts.viewable);
    EXPECT_FALSE(facts.overrideRedirect);  // a window manager may handle it
    EXPECT_EQ((std::vector<int>{300, 200, 160, 90}), (std::vector<int>{facts.x, facts.y, facts.width, facts.height}));
    // The origin is (0, 0): the shape is the outline's spans as they are.
    EXPECT_TRUE(ShapedAs(view, window.Handle(), ellipse));
    // The root shows at the corners, the window inside.
    const testsupport::PngPicture shot = windowtest::Screenshot({300, 200, 160, 90});
    EXPECT_EQ(0xFF000000 | kRootColour, shot.At(0, 0));
    EXPECT_EQ(0xFF000000 | kRootColour, shot.At(159, 89));
    EXPECT_EQ(0xFFE08020u, shot.At(80, 45));
    windowtest::ExpectLikeReference(windowtest::Screenshot({290, 190, 180, 110}), "plain_ellipse", 0);
  });
}

// Run on a server without the compositing extension (ZB2_TEST_XVFB_NO_ARGB=1).
TEST(WithoutArgbVisual, ALayeredWindowIsShapedByItsOutline) {
  ASSERT_FALSE(windowtest::Loop().HasArgbVisual()) << "run on a server without a visual of per-pixel alpha";
  WithGuiLoop([] {
    testsupport::ServerView view(windowtest::DisplayName());
    ASSERT_TRUE(view.SetRootColour(kRootColour));
    TopWindow window(true);
    ASSERT_TRUE(window.Attached());
    Region outline(RegionLocking::None);
    const TRect box{0, 0, 120, 60};
    const TPoint corner{30, 30};
    outline.SetRoundRect(&box, &corner);
    // Translucent pixels: the plain window shows their colours as they are.
    ASSERT_TRUE(window.Present(
        100, 80, 120, 60, [](int x, int) { return 0x40000000u | (x * 2) << 16 | 0x6090; }, &outline));
    EXPECT_FALSE(window.Impl()->State() & kWindowLayered);
    const testsupport::WindowFacts facts = view.Facts(window.Handle());
    EXPECT_EQ(24, facts.depth);
    EXPECT_TRUE(ShapedAs(view, window.Handle(), outline));
    const testsupport::PngPicture shot = windowtest::Screenshot({100, 80, 120, 60});
    EXPECT_EQ(0xFF000000 | kRootColour, shot.At(0, 0));
    EXPECT_EQ(0xFF786090u, shot.At(60, 30));
  });
}

// Run on a 16-bit server (ZB2_TEST_XVFB_DEPTH=16).
TEST(SixteenBitScreen, MonitorAndDithering) {
  ASSERT_EQ(16, windowtest::ScreenDepth()) << "run on a 16-bit server";
  WithGuiLoop([] {
    testsupport::ServerView view(windowtest::DisplayName());
    ASSERT_TRUE(view.SetRootColour(kRootColour));
    TopWindow window(false);
    ASSERT_TRUE(window.Attached());
    TArray<MonitorRecord> monitors;
    ASSERT_EQ(1, window.Face()->EnumerateMonitors(&monitors));
    const MonitorRecord& m = monitors[0];
    EXPECT_EQ((std::vector<int>{0, 0, windowtest::kScreenWidth, windowtest::kScreenHeight, 16, 5, 6, 5}),
              (std::vector<int>{m.rect.left, m.rect.top, m.rect.right, m.rect.bottom, m.bitsPerPixel, m.redBits,
                                m.greenBits, m.blueBits}));
    // A flat colour between two 5-bit steps: dithered, the screen shows both neighbours in a
    // pattern; plain, every pixel keeps the lower step.
    const auto flat = [](int, int) { return 0xFF848284u; };
    ASSERT_TRUE(window.Present(40, 40, 64, 32, flat));
    EXPECT_TRUE(window.Impl()->State() & kWindowDither);
    EXPECT_EQ(0x050605u, window.Impl()->DitherDepth());
    auto distinct = [&] {
      testsupport::ServerImage image = view.Image(window.Handle(), {0, 0, 64, 32});
      std::vector<uint32_t> values(image.raw);
      std::sort(values.begin(), values.end());
      return std::unique(values.begin(), values.end()) - values.begin();
    };
    EXPECT_GT(distinct(), 1);
    // Put on the screen again without a new paint (as for an exposure): the same pixels.
    const std::vector<uint32_t> once = view.Image(window.Handle(), {0, 0, 64, 32}).raw;
    bool again = false;
    windowtest::OnWindowThread(window.Face(), [&] { again = window.Impl()->UpdateScreen(nullptr); });
    EXPECT_TRUE(again);
    EXPECT_EQ(once, view.Image(window.Handle(), {0, 0, 64, 32}).raw);
    windowtest::ExpectLikeReference(windowtest::Screenshot({30, 30, 84, 52}), "dithered_16bit", 0);

    ToolkitContext::Instance().Windows().EnableDithering(false);
    EXPECT_FALSE(window.Impl()->State() & kWindowDither);
    ASSERT_TRUE(window.Present(40, 40, 64, 32, flat));
    EXPECT_EQ(1, distinct());
    EXPECT_EQ(0x8410u, view.Image(window.Handle(), {0, 0, 1, 1}).Raw(0, 0));  // 0x84 0x82 0x84 cut to 5/6/5
    ToolkitContext::Instance().Windows().EnableDithering(true);
  });
}
