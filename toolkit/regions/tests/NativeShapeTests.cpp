// The native form of a region on a real server: its SHAPE rectangles, applied to a window, are what
// the server reports back, and the fixture's screenshots show the window's pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/TestWindow.h"
#include "testsupport/x11/XvfbServer.h"
#include "toolkit/regions/Region.h"
#include "toolkit/tests/GuiTestEnvironment.h"

namespace {

// The width and height a PNG file declares (its IHDR chunk), or 0, 0.
std::pair<int, int> PngSize(const std::string& path) {
  std::string bytes = testsupport::ReadFileBytes(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be = [&](size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  return {be(16), be(20)};
}

}  // namespace

TEST(NativeShape, ServerTakesTheRectanglesAsTheyAre) {
  testsupport::TestWindow window(guitest::DisplayName(), 10, 10, 64, 48, 0xFF0000);
  ASSERT_TRUE(window.IsOpen());
  Region region(RegionLocking::None);
  region.SetEllipse(0, 0, 40, 30);
  TRect bar{50, 5, 64, 10};
  region.CombineRect(&bar, kRegionUnion);
  std::vector<platform::x11::ShapeRect> rects;
  ASSERT_TRUE(region.CreateNativeRegion(2, 3, &rects));
  std::vector<testsupport::WindowRect> wire;
  for (const auto& r : rects) wire.push_back({r.x, r.y, r.width, r.height});
  ASSERT_TRUE(window.SetShape(wire));
  // The server keeps its own banding; compare pixels.
  Region served(RegionLocking::None);
  for (const testsupport::WindowRect& r : window.Shape()) {
    TRect t{r.x, r.y, r.x + r.width, r.y + r.height};
    served.CombineRect(&t, kRegionUnion);
  }
  region.Offset(2, 3);
  EXPECT_TRUE(served.Equals(&region));

  testsupport::ScopedTempDir dir;
  ASSERT_TRUE(testsupport::SaveScreenshotPng(guitest::DisplayName(), window.Id(), dir / "window.png"));
  EXPECT_EQ(std::make_pair(64, 48), PngSize(dir / "window.png"));
  ASSERT_TRUE(testsupport::SaveScreenshotPng(guitest::DisplayName(), 0, dir / "root.png"));
  EXPECT_EQ(std::make_pair(320, 240), PngSize(dir / "root.png"));
}
