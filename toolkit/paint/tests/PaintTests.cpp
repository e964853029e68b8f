// A window's painting under the private X server: elements composed into the window's surface and
// put on the screen, what an incremental pass draws and hands to the screen, the background of a
// layered window cleared where nothing covers it any more, and the surface growing with the outline.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "surface/ISurface.h"
#include "testsupport/Bounded.h"
#include "testsupport/toolkit/PaintingKind.h"
#include "toolkit/element/Element.h"
#include "toolkit/paint/tests/PaintTestBed.h"
#include "toolkit/paint/tests/RecordingPainter.h"
#include "toolkit/paint/WindowPainter.h"
#include "toolkit/window/tests/WindowTestBed.h"

namespace {

using painttest::Attach;
using painttest::NewPainting;
using testsupport::PaintingKind;
using painttest::RecordingPainter;
using windowtest::OnWindowThread;
using windowtest::TopWindow;
using windowtest::WithGuiLoop;

const char* const kReferences = "toolkit/paint/tests/reference";
constexpr uint32_t kBlue = 0xFF2040A0;
constexpr uint32_t kHalfGreen = 0x8000FF00;
constexpr uint32_t kRed = 0xFFE03020;



// Every request asked for so far has been carried out, and the pass that did it has painted.
void Settle(IWindow* window) {
  OnWindowThread(window, [] {});
}

bool MoveTo(IElement* e, int32_t x, int32_t y) {
  ElementChange change{};
  change.target.x = x;
  change.target.y = y;
  return e->HandleEvent(kChangePosition, 0, 0, &change, nullptr, 0, 0);
}

bool SizeTo(IElement* e, int32_t width, int32_t height) {
  ElementChange change{};
  change.target.width = width;
  change.target.height = height;
  return e->HandleEvent(kChangeSize, 0, 0, &change, nullptr, 0, 0);
}

// The window's surface as the window thread left it (straight ARGB words), and its size.
struct SurfacePixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

SurfacePixels ReadSurface(TopWindow& window) {
  SurfacePixels out;
  OnWindowThread(window.Face(), [&] {
    ISurface* surface = window.Impl()->Surface();
    SurfaceLockInfo info{};
    if (!surface || !surface->Lock(&info, kSurfaceRead)) return;
    out.width = info.width;
    out.height = info.height;
    for (int y = 0; y < info.height; ++y)
      for (int x = 0; x < info.width; ++x)
        out.pixels.push_back(static_cast<const uint32_t*>(info.pixels)[static_cast<size_t>(y) * info.pitch + x]);
    surface->Unlock(&info, kSurfaceRead);
  });
  return out;
}

// The window's painter with a recorder in front of it, for as long as the object lives.
class PaintWatch {
 public:
  explicit PaintWatch(Window* window) : m_window(window), m_recorder(window->OwnPainter()) {
    m_window->SetPainter(&m_recorder);
  }
  ~PaintWatch() { m_window->SetPainter(&m_window->OwnPainter()); }
  RecordingPainter& Recorder() { return m_recorder; }

 private:
  Window* m_window;
  RecordingPainter m_recorder;
};

std::unique_ptr<Region> RegionOf(const std::vector<TRect>& rects) {
  auto region = std::make_unique<Region>(RegionLocking::None);
  for (const TRect& r : rects) region->CombineRect(&r, kRegionUnion);
  return region;
}

// The three elements of the scene: an opaque background over all of a plain window, a transparent
// element over it, and an opaque one over both, overlapping each other.
struct Scene {
  PaintingKind* background = NewPainting(kBlue);
  PaintingKind* glass = NewPainting(kHalfGreen);
  PaintingKind* top = NewPainting(kRed);
  ~Scene() {
    top->Release();
    glass->Release();
    background->Release();
  }
  void AttachTo(IElement* root, TRect glassRect, TRect topRect) {
    ASSERT_TRUE(Attach(background, root, TRect{0, 0, 200, 150}));
    ASSERT_TRUE(Attach(glass, background, glassRect, kFlagTransparent));
    ASSERT_TRUE(Attach(top, background, topRect));
  }
};

// What the half-transparent green makes of the blue below it: each channel c = g*a + b*(1-a).
uint32_t GreenOverBlue() {
  const double a = 0x80 / 255.0;
  auto mix = [&](int over, int under) { return static_cast<uint32_t>(over * a + under * (1 - a) + 0.5); };
  return 0xFF000000u | mix(0x00, 0x20) << 16 | mix(0xFF, 0x40) << 8 | mix(0x00, 0xA0);
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace

// Opaque over transparent over a background: each drawn once, the transparent one blended over the
// background where it is seen, the opaque one hiding both; the screen shows the surface.
TEST(WindowPaint, ThreeOverlappingElementsComposeOnTheScreen) {
  WithGuiLoop([&] {
    TopWindow window(false, true, nullptr, nullptr, TRect{40, 40, 240, 190});
    ASSERT_TRUE(window.Attached());
    Scene scene;
    scene.AttachTo(window.Root(), TRect{30, 30, 130, 110}, TRect{90, 60, 170, 130});
    Settle(window.Face());
    ASSERT_NE(0u, window.Handle());
    Settle(window.Face());

    EXPECT_EQ(1, scene.background->Draws());
    EXPECT_EQ(1, scene.glass->Draws());
    EXPECT_EQ(1, scene.top->Draws());
    const SurfacePixels surface = ReadSurface(window);
    ASSERT_EQ(200, surface.width);
    ASSERT_EQ(150, surface.height);
    EXPECT_EQ(kBlue, surface.At(10, 10));
    EXPECT_TRUE(Near(GreenOverBlue(), surface.At(50, 50), 1)) << std::hex << surface.At(50, 50);
    EXPECT_EQ(kRed, surface.At(100, 70));  // where all three overlap
    EXPECT_EQ(kRed, surface.At(160, 120));

    // The native window appeared after the first paint: its exposure brings the surface.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      const testsupport::PngPicture shot = windowtest::Screenshot(testsupport::WindowRect{40, 40, 200, 150});
      return shot.width == 200 && (shot.At(100, 70) & 0xFFFFFF) == (kRed & 0xFFFFFF);
    }));
    windowtest::ExpectLikeReference(windowtest::Screenshot(testsupport::WindowRect{40, 40, 200, 150}),
                                    "three_overlapping", 2, kReferences);
  });
}

// The opaque element moves over the transparent one, which its old place had made dirty: the
// transparent one is not drawn at all; the background is drawn in what the move uncovered, the
// opaque one at its new place, and the screen takes exactly the two places.
TEST(WindowPaint, MovingAnOpaqueElementOverADirtyOneDrawsOnlyWhatIsSeen) {
  WithGuiLoop([&] {
    TopWindow window(false, true, nullptr, nullptr, TRect{40, 40, 240, 190});
    ASSERT_TRUE(window.Attached());
    Scene scene;
    scene.AttachTo(window.Root(), TRect{30, 30, 90, 90}, TRect{70, 70, 150, 150});
    Settle(window.Face());
    PaintWatch watch(window.Impl());
    scene.background->Clear();
    scene.glass->Clear();
    scene.top->Clear();

    ASSERT_TRUE(MoveTo(scene.top, 20, 20));
    Settle(window.Face());

    EXPECT_EQ(0, scene.glass->Draws());
    ASSERT_EQ(1, scene.top->Draws());
    ASSERT_EQ(1, scene.background->Draws());
    // The background drew only what the old place leaves uncovered (its bounds).
    const TRect limit = scene.background->Limits()[0];
    EXPECT_EQ(70, limit.left);
    EXPECT_EQ(70, limit.top);
    EXPECT_EQ(150, limit.right);
    EXPECT_EQ(150, limit.bottom);
    const std::vector<RecordingPainter::Pass> passes = watch.Recorder().Passes();
    ASSERT_EQ(1u, passes.size());
    EXPECT_FALSE(passes[0].askedFull);
    EXPECT_TRUE(passes[0].painted);
    // Few spans: the regions themselves, not their bounding box.
    std::unique_ptr<Region> update = RegionOf(passes[0].update);
    std::unique_ptr<Region> expected = RegionOf({TRect{20, 20, 100, 100}, TRect{70, 70, 150, 150}});
    EXPECT_TRUE(update->Equals(expected.get()));

    const SurfacePixels surface = ReadSurface(window);
    EXPECT_EQ(kRed, surface.At(50, 50));
    EXPECT_EQ(kBlue, surface.At(140, 140));
  });
}

// Hiding the only element over a part of a layered window whose root draws nothing leaves that
// part clear: alpha 0 in the surface and in the pixels the server holds.
TEST(WindowPaint, HidingTheOnlyElementClearsALayeredWindowThere) {
  WithGuiLoop([&] {
    TopWindow window(true, true, nullptr, nullptr, TRect{60, 60, 220, 180});
    ASSERT_TRUE(window.Attached());
    PaintingKind* only = NewPainting(kRed);
    ASSERT_TRUE(Attach(only, window.Root(), TRect{20, 20, 100, 90}));
    Settle(window.Face());
    const unsigned long handle = window.Handle();
    ASSERT_NE(0u, handle);
    testsupport::ServerView view(windowtest::DisplayName());
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      const testsupport::ServerImage image = view.Image(handle, testsupport::WindowRect{0, 0, 160, 120});
      return image.width == 160 && image.Argb(50, 50) == kRed;
    }));
    EXPECT_EQ(0u, view.Image(handle, testsupport::WindowRect{0, 0, 160, 120}).Argb(120, 100) >> 24);

    ASSERT_TRUE(only->HandleEvent(kEventShow, 0, 0, nullptr, nullptr, 0, 0));
    Settle(window.Face());
    const SurfacePixels surface = ReadSurface(window);
    for (const TPoint p : {TPoint{20, 20}, TPoint{50, 50}, TPoint{99, 89}})
      EXPECT_EQ(0u, surface.At(p.x, p.y) >> 24) << p.x << "," << p.y;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      const testsupport::ServerImage image = view.Image(handle, testsupport::WindowRect{0, 0, 160, 120});
      return image.width == 160 && image.Argb(50, 50) == 0;
    }));
    const testsupport::ServerImage image = view.Image(handle, testsupport::WindowRect{0, 0, 160, 120});
    for (int y = 20; y < 90; ++y)
      for (int x = 20; x < 100; ++x) ASSERT_EQ(0u, image.Argb(x, y) >> 24) << x << "," << y;

    // Shown again it is painted again; detached, what it leaves is clear as well.
    ASSERT_TRUE(only->HandleEvent(kEventShow, 0, 1, reinterpret_cast<void*>(1), nullptr, 0, 0));
    Settle(window.Face());
    EXPECT_EQ(kRed, ReadSurface(window).At(50, 50));
    ASSERT_TRUE(only->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0));
    Settle(window.Face());
    EXPECT_EQ(0u, ReadSurface(window).At(50, 50) >> 24);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return view.Image(handle, testsupport::WindowRect{0, 0, 160, 120}).Argb(50, 50) == 0;
    }));
    only->Release();
  });
}

// A transparent element over one that moves is painted again where the moving one was and where
// it is now, and nowhere else; a root that moves is moved on the screen and nothing is painted.
TEST(WindowPaint, WhatAMoveRepaints) {
  WithGuiLoop([&] {
    TopWindow window(false, true, nullptr, nullptr, TRect{40, 40, 240, 190});
    ASSERT_TRUE(window.Attached());
    PaintingKind* background = NewPainting(kBlue);
    PaintingKind* moving = NewPainting(kRed);
    PaintingKind* glass = NewPainting(kHalfGreen);
    ASSERT_TRUE(Attach(background, window.Root(), TRect{0, 0, 200, 150}));
    ASSERT_TRUE(Attach(moving, background, TRect{10, 10, 30, 30}));
    ASSERT_TRUE(Attach(glass, background, TRect{20, 0, 200, 150}, kFlagTransparent));
    Settle(window.Face());
    const unsigned long handle = window.Handle();
    ASSERT_NE(0u, handle);
    PaintWatch watch(window.Impl());
    glass->Clear();

    ASSERT_TRUE(MoveTo(moving, 100, 100));
    Settle(window.Face());
    ASSERT_EQ(1, glass->Draws());
    // The glass begins at x 20: of the old place (10..30) its part 0..10, of the new one 80..100.
    const TRect limit = glass->Limits()[0];
    EXPECT_EQ(0, limit.left);
    EXPECT_EQ(10, limit.top);
    EXPECT_EQ(100, limit.right);
    EXPECT_EQ(120, limit.bottom);
    const SurfacePixels surface = ReadSurface(window);
    EXPECT_EQ(kBlue, surface.At(15, 15));
    EXPECT_NE(kRed, surface.At(110, 110));  // under the glass
    EXPECT_TRUE(Near(GreenOverBlue(), surface.At(25, 25), 1));

    watch.Recorder().Clear();
    background->Clear();
    ASSERT_TRUE(MoveTo(window.Root(), 120, 90));
    Settle(window.Face());
    EXPECT_EQ(0, background->Draws());
    for (const RecordingPainter::Pass& p : watch.Recorder().Passes()) EXPECT_FALSE(p.painted);
    testsupport::ServerView view(windowtest::DisplayName());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return view.Facts(handle).x == 120; }));
    glass->Release();
    moving->Release();
    background->Release();
  });
}

// The outline grows with the root: the surface grows with it and the pass paints everything once;
// the next change paints only itself; an outline that shrinks keeps the surface's size.
TEST(WindowPaint, AGrowingOutlineGrowsTheSurfaceAndRepaintsOnce) {
  WithGuiLoop([&] {
    TopWindow window(true, true, nullptr, nullptr, TRect{60, 60, 160, 140});
    ASSERT_TRUE(window.Attached());
    PaintingKind* corner = NewPainting(kBlue);
    PaintingKind* mark = NewPainting(kRed);
    ASSERT_TRUE(Attach(corner, window.Root(), TRect{0, 0, 20, 20}));
    ASSERT_TRUE(Attach(mark, window.Root(), TRect{40, 40, 60, 60}));
    Settle(window.Face());
    SurfacePixels surface = ReadSurface(window);
    EXPECT_EQ(100, surface.width);
    EXPECT_EQ(80, surface.height);
    PaintWatch watch(window.Impl());

    ASSERT_TRUE(SizeTo(window.Root(), 180, 130));
    Settle(window.Face());
    ASSERT_TRUE(mark->HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0));
    Settle(window.Face());
    surface = ReadSurface(window);
    EXPECT_EQ(180, surface.width);
    EXPECT_EQ(130, surface.height);
    EXPECT_EQ(kBlue, surface.At(5, 5));
    EXPECT_EQ(0u, surface.At(170, 120));
    std::vector<RecordingPainter::Pass> passes = watch.Recorder().Passes();
    int full = 0;
    for (const RecordingPainter::Pass& p : passes) full += p.painted && p.update.empty() ? 1 : 0;
    EXPECT_EQ(1, full);
    ASSERT_FALSE(passes.empty());
    std::unique_ptr<Region> last = RegionOf(passes.back().update);
    std::unique_ptr<Region> markArea = RegionOf({TRect{40, 40, 60, 60}});
    EXPECT_TRUE(last->Equals(markArea.get()));

    ASSERT_TRUE(SizeTo(window.Root(), 120, 90));
    Settle(window.Face());
    surface = ReadSurface(window);
    EXPECT_EQ(180, surface.width);
    EXPECT_EQ(130, surface.height);
    mark->Release();
    corner->Release();
  });
}

// A plain window takes its outline from its root's shape: the root's ShapeRegion makes the shape
// the server holds, and the root paints within it.
TEST(WindowPaint, APlainWindowIsShapedByItsRoot) {
  WithGuiLoop([&] {
    testsupport::ServerView view(windowtest::DisplayName());
    ASSERT_TRUE(view.SetRootColour(0x305070));
    auto ellipse = [](IRegion* region, int32_t width, int32_t height) {
      return region->SetEllipse(0, 0, width, height);
    };
    TopWindow window(false, true, NewPainting(kRed, ellipse), nullptr, TRect{300, 200, 460, 290});
    ASSERT_TRUE(window.Attached());
    const unsigned long handle = window.Handle();
    ASSERT_NE(0u, handle);
    Settle(window.Face());
    Region expected(RegionLocking::None);
    expected.SetEllipse(0, 0, 160, 90);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      Region shape(RegionLocking::None);
      for (const testsupport::WindowRect& r : view.Shape(handle)) {
        const TRect rect{r.x, r.y, r.x + r.width, r.y + r.height};
        shape.CombineRect(&rect, kRegionUnion);
      }
      return shape.Equals(&expected);
    }));
    const testsupport::WindowFacts facts = view.Facts(handle);
    EXPECT_EQ((std::vector<int>{300, 200, 160, 90}), (std::vector<int>{facts.x, facts.y, facts.width, facts.height}));
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return windowtest::Screenshot(testsupport::WindowRect{300, 200, 160, 90}).At(80, 45) == kRed; }));
    const testsupport::PngPicture shot = windowtest::Screenshot(testsupport::WindowRect{300, 200, 160, 90});
    EXPECT_EQ(0xFF305070u, shot.At(0, 0));
    EXPECT_EQ(0xFF305070u, shot.At(159, 89));
    windowtest::ExpectLikeReference(windowtest::Screenshot(testsupport::WindowRect{290, 190, 180, 110}),
                                    "shaped_by_root", 0, kReferences);
  });
}

// An extent element left of and above the root's top-left makes the outline reach there: a plain
// window's origin moves (by a margin of 100 beyond it), its native window grows to the left and up
// by as much, and everything stays where it was on the screen.
TEST(WindowPaint, AnOutlineReachingLeftMovesAPlainWindowsOrigin) {
  WithGuiLoop([&] {
    TopWindow window(false, true, NewPainting(kBlue), nullptr, TRect{300, 200, 400, 280});
    ASSERT_TRUE(window.Attached());
    const unsigned long handle = window.Handle();
    ASSERT_NE(0u, handle);
    Settle(window.Face());
    testsupport::ServerView view(windowtest::DisplayName());
    ASSERT_TRUE(view.SetRootColour(0x305070));
    PaintingKind* wing = NewPainting(kRed);
    ASSERT_TRUE(Attach(wing, window.Root(), TRect{-60, -20, 0, 40}, kFlagExtentModes));
    Settle(window.Face());

    const TPoint origin = window.Impl()->Origin();
    EXPECT_EQ(160, origin.x);
    EXPECT_EQ(120, origin.y);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Facts(handle).x == 140; }));
    const testsupport::WindowFacts facts = view.Facts(handle);
    EXPECT_EQ((std::vector<int>{140, 80, 260, 200}), (std::vector<int>{facts.x, facts.y, facts.width, facts.height}));
    TPoint corner{0, 0};
    window.Face()->ClientToScreen(&corner);
    EXPECT_EQ(300, corner.x);
    EXPECT_EQ(200, corner.y);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      const testsupport::PngPicture shot = windowtest::Screenshot(testsupport::WindowRect{230, 170, 180, 120});
      return shot.At(50, 20) == kRed && shot.At(120, 60) == kBlue;
    }));
    windowtest::ExpectLikeReference(windowtest::Screenshot(testsupport::WindowRect{230, 170, 180, 120}),
                                    "outline_left_of_root", 0, kReferences);
    wing->Release();
  });
}

// A record that asks for its element shown by the shown-requested bit alone (as window definitions
// hand it over) attaches it visible: it is painted like one attached with the visible bit.
TEST(WindowPaint, AnElementAskedShownByItsRequestedBitIsPainted) {
  WithGuiLoop([&] {
    TopWindow window(false, true, nullptr, nullptr, TRect{40, 40, 140, 120});
    ASSERT_TRUE(window.Attached());
    PaintingKind* asked = NewPainting(kRed);
    ElementEvent record{};
    record.parent = window.Root();
    record.rect = TRect{10, 10, 50, 50};
    record.attachFlags = 3;
    record.flags = kFlagShownRequested;
    ASSERT_TRUE(asked->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0));
    Settle(window.Face());
    EXPECT_EQ(1, asked->Draws());
    EXPECT_NE(0u, Element::From(asked)->WindowFlags() & kFlagVisible);
    EXPECT_EQ(kRed, ReadSurface(window).At(20, 20));
    asked->Release();
  });
}

// A running step of an animated drawing repaints its element only in the passes where the element's
// look says the step changed it: a scroll that has not moved a pixel, or a caret that stays as it is,
// puts nothing on the screen.
TEST(WindowPaint, ARedrawStepPaintsOnlyWhereTheLookChanged) {
  WithGuiLoop([&] {
    TopWindow window(false, true, nullptr, nullptr, TRect{40, 40, 140, 120});
    ASSERT_TRUE(window.Attached());
    PaintingKind* animated = NewPainting(kRed);
    ASSERT_TRUE(Attach(animated, window.Root(), TRect{10, 10, 50, 50}));
    Settle(window.Face());
    ASSERT_EQ(1, animated->Draws());
    animated->Clear();
    StepData step{1, nullptr};
    ASSERT_TRUE(animated->HandleEvent(kEventRedrawStep, 0, -1, &step, nullptr, 0, 0));
    for (int pass = 0; pass < 5; ++pass) Settle(window.Face());
    EXPECT_EQ(0, animated->Draws()) << "the step left the look as it was";
    animated->SetLookChanges(true);
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      Settle(window.Face());
      return animated->Draws() >= 2;
    })) << "a step that changes the look repaints in each pass";
    animated->CancelEvent(kEventRedrawStep, 0, -1, nullptr, kCancelSameSource, nullptr, 0);
    animated->Release();
  });
}
