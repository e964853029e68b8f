// The canvas under the private X server: its shadow built at the attach, the canvas moved to
// (-9, -9) of its parent, and the blurred shadow on the screen over the window's grey.
#include <gtest/gtest.h>

#include "surface/ISurface.h"
#include "toolkit/ICanvas.h"
#include "toolkit/paint/Canvas.h"
#include "toolkit/widgets/tests/WidgetTestBed.h"

using widgettest::Scene;
using widgettest::Settle;
using windowtest::WithGuiLoop;

namespace {

IElement* NewCanvas() {
  void* out = nullptr;
  EXPECT_EQ(kOk, elementtest::LocalCreate(CLSID_Tovrin, IID_Canvas, &out, nullptr));
  return static_cast<IElement*>(out);
}

bool AttachTo(IElement* child, IElement* parent, TRect rect) {
  ElementEvent record{};
  record.parent = parent;
  record.rect = rect;
  record.flags = kFlagVisible;
  record.attachFlags = 3;
  return child->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
}

uint8_t ValueAt(ISurface* s, int x, int y) {
  SurfaceLockInfo info{};
  if (!s->Lock(&info, kSurfaceRead)) return 0xEE;
  const uint8_t v = static_cast<const uint8_t*>(info.pixels)[static_cast<size_t>(y) * info.pitch + x];
  s->Unlock(&info, kSurfaceRead);
  return v;
}

}  // namespace

// A region of 100 x 60 gives a shadow of 100 x 60: 128 inside, fading over the 12 pixels of the
// border to 0 at the edge. The canvas sits at (-9, -9) of its parent, and the screen shows the
// shadow there: the window's grey darkened by the mask's alpha.
TEST(Canvas, DrawsItsBlurredShadowOffsetFromItsParent) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    IElement* parent = elementtest::NewElement();
    ASSERT_TRUE(s.Add(parent, TRect{100, 60, 250, 160}));
    IElement* canvas = NewCanvas();
    ASSERT_TRUE(AttachTo(canvas, parent, TRect{0, 0, 100, 60}));
    Settle(s.window.Face());
    Settle(s.window.Face());

    TPoint at{0, 0};
    canvas->QueryInfo(kInfoPosition, &at, sizeof at);
    EXPECT_EQ(-9, at.x);
    EXPECT_EQ(-9, at.y);
    int32_t width = 0, height = 0;
    windowtest::OnWindowThread(s.window.Face(), [&] {
      Canvas* c = static_cast<Canvas*>(canvas);
      ISurface* shadow = c->Shadow();
      ASSERT_NE(nullptr, shadow);
      TRect bounds{0, 0, 0, 0};
      shadow->GetBounds(&bounds);
      width = bounds.right - bounds.left;
      height = bounds.bottom - bounds.top;
      EXPECT_FALSE(shadow->Is32Bit());
      EXPECT_EQ(128, ValueAt(shadow, 50, 30)) << "the middle";
      EXPECT_EQ(0, ValueAt(shadow, 0, 0)) << "the corner";
      EXPECT_EQ(0, ValueAt(shadow, 50, 2)) << "the top edge";
      const uint8_t rim = ValueAt(shadow, 50, 12);
      EXPECT_GT(rim, 0);
      EXPECT_LT(rim, 128) << "the inner rectangle's edge, blurred";
    });
    EXPECT_EQ(100, width);
    EXPECT_EQ(60, height);

    // On the screen: (91, 51) of the window is the shadow's corner.
    const testsupport::WindowRect area{widgettest::kLeft + 81, widgettest::kTop + 41, 120, 80};
    ASSERT_TRUE(testsupport::WaitUntil([&] { return windowtest::Screenshot(area).At(60, 40) != 0xFF808080; }));
    const testsupport::PngPicture shot = windowtest::Screenshot(area);
    // In the window's surface, grey 0x80 under black of alpha 128: 0x80 x (255 - 128) / 255 = 0x3F
    // in each colour channel; the blend takes the alpha channel too (half way to the source's), so
    // the layered window lets a shadowed pixel show through a little.
    uint32_t pixel = 0;
    windowtest::OnWindowThread(s.window.Face(), [&] {
      TPoint p{91 + 50, 51 + 30};
      s.window.Impl()->Surface()->GetPixel(&p, &pixel);
    });
    EXPECT_NEAR(0x3F, static_cast<int>(pixel & 0xFF), 1);
    EXPECT_NEAR(0xBF, static_cast<int>(pixel >> 24), 1);
    EXPECT_LT(shot.At(10 + 50, 10 + 30) & 0xFF, 0x40u) << "the middle on the screen";
    EXPECT_EQ(0xFF808080u, shot.At(10 + 1, 10 + 1)) << "the shadow's corner shows the grey";
    EXPECT_EQ(0xFF808080u, shot.At(5, 5)) << "outside the canvas";
    windowtest::ExpectLikeReference(shot, "canvas_shadow", 2, "toolkit/paint/tests/reference");
    canvas->Release();
  });
}
