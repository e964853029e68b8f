// Window pixels through the transfer's own connection, with the server's shared memory and without
// it: what the server then holds is the surface's pixels in the window's form, only inside the
// rectangles put, and a window that went away makes a put fail without ending the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/ImageTransfer.h"
#include "testsupport/Bounded.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/x11/TestWindow.h"
#include "testsupport/x11/XvfbServer.h"

namespace {

using platform::x11::ImageTransfer;
using platform::x11::PixelRect;
using platform::x11::SourcePixels;

constexpr int kWidth = 64;
constexpr int kHeight = 32;
constexpr uint32_t kWindowColour = 0x102030;

// A surface's pixels: translucent where the alpha must be dropped, with a row pitch past the width.
constexpr int kPitch = kWidth + 3;
std::vector<uint32_t> Gradient() {
  std::vector<uint32_t> p(static_cast<size_t>(kPitch) * kHeight, 0xDEADBEEF);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      p[static_cast<size_t>(y) * kPitch + x] =
          static_cast<uint32_t>((x * 4) << 24 | (x * 4) << 16 | (y * 8) << 8 | 0x55);
  return p;
}

struct Served {
  const char* name;
  std::vector<std::string> options;
  bool shared;
};

}  // namespace

TEST(ImageTransfer, PutsTheRectanglesInTheWindowsForm) {
  const Served servers[] = {{"with shared memory", {}, true},
                            {"without shared memory", {"-extension", "MIT-SHM"}, false}};
  const std::vector<uint32_t> pixels = Gradient();
  for (const Served& served : servers) {
    SCOPED_TRACE(served.name);
    testsupport::XvfbServer server;
    ASSERT_TRUE(server.Start(160, 120, 24, served.options));
    testsupport::TestWindow window(server.DisplayName(), 5, 5, kWidth, kHeight, kWindowColour);
    ASSERT_TRUE(window.IsOpen());
    testsupport::ServerView view(server.DisplayName());
    const testsupport::WindowFacts facts = view.Facts(window.Id());
    ASSERT_TRUE(facts.exists);
    auto transfer =
        ImageTransfer::Open(platform::x11::TransferTarget{server.DisplayName(), window.Id(), facts.visual, 24, false});
    ASSERT_NE(nullptr, transfer);
    EXPECT_EQ(served.shared, transfer->UsesSharedMemory());
    // Two rectangles, the second reaching past the source (cut to it).
    const PixelRect rects[] = {{2, 3, 20, 10}, {40, 20, kWidth + 30, kHeight + 30}};
    ASSERT_TRUE(transfer->Put(SourcePixels{pixels.data(), kWidth, kHeight, kPitch}, rects, 2));
    EXPECT_EQ(served.shared, transfer->UsesSharedMemory());
    // The put is on the wire when Put returns, not yet answered: this connection may be served first.
    testsupport::ServerImage image;
    const auto wrongPixels = [&](bool report) {
      image = view.Image(window.Id(), {0, 0, kWidth, kHeight});
      if (image.width != kWidth) return kWidth * kHeight;
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const bool put = (x >= 2 && x < 20 && y >= 3 && y < 10) || (x >= 40 && y >= 20);
          const uint32_t want = put ? pixels[static_cast<size_t>(y) * kPitch + x] & 0xFFFFFF : kWindowColour;
          if ((image.Argb(x, y) & 0xFFFFFF) != want && wrong++ < 5 && report)
            ADD_FAILURE() << "pixel " << x << "," << y << ": 0x" << std::hex << image.Argb(x, y) << " not 0x" << want;
        }
      }
      return wrong;
    };
    testsupport::WaitUntil([&] { return wrongPixels(false) == 0; });
    EXPECT_EQ(0, wrongPixels(true));
    // A window's worth of 64 KiB and more goes through the shared segment when there is one; the
    // next put writes the image again only once the server read the last, so each picture of two
    // put one after the other arrives whole.
    constexpr int kBigWidth = 150, kBigHeight = 110;
    testsupport::TestWindow big(server.DisplayName(), 0, 0, kBigWidth, kBigHeight, kWindowColour);
    ASSERT_TRUE(big.IsOpen());
    auto bigTransfer = ImageTransfer::Open(platform::x11::TransferTarget{server.DisplayName(), big.Id(),
                                                                         view.Facts(big.Id()).visual, 24, false});
    ASSERT_NE(nullptr, bigTransfer);
    const PixelRect whole[] = {{0, 0, kBigWidth, kBigHeight}};
    for (uint32_t colour : {0xFF00FF00u, 0xFF0000FFu}) {
      SCOPED_TRACE(colour);
      const std::vector<uint32_t> flat(static_cast<size_t>(kBigWidth) * kBigHeight, colour);
      ASSERT_TRUE(bigTransfer->Put(SourcePixels{flat.data(), kBigWidth, kBigHeight, kBigWidth}, whole, 1));
      EXPECT_EQ(served.shared, bigTransfer->UsesSharedMemory());
      int stale = -1;
      testsupport::WaitUntil([&] {
        image = view.Image(big.Id(), {0, 0, kBigWidth, kBigHeight});
        if (image.width != kBigWidth) return false;
        stale = 0;
        for (int y = 0; y < kBigHeight; ++y)
          for (int x = 0; x < kBigWidth; ++x)
            if ((image.Argb(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) ++stale;
        return stale == 0;
      });
      EXPECT_EQ(0, stale);
    }
    // Nothing of the source: nothing is put.
    const PixelRect outside[] = {{kWidth, 0, kWidth + 5, 5}, {3, 3, 3, 9}};
    EXPECT_FALSE(transfer->Put(SourcePixels{pixels.data(), kWidth, kHeight, kPitch}, outside, 2));
  }
}

TEST(ImageTransfer, AWindowThatWentAwayFailsQuietly) {
  testsupport::XvfbServer server;
  ASSERT_TRUE(server.Start(160, 120));
  const std::vector<uint32_t> pixels = Gradient();
  std::unique_ptr<ImageTransfer> transfer;
  {
    testsupport::TestWindow window(server.DisplayName(), 5, 5, kWidth, kHeight, kWindowColour);
    testsupport::ServerView view(server.DisplayName());
    transfer = ImageTransfer::Open(
        platform::x11::TransferTarget{server.DisplayName(), window.Id(), view.Facts(window.Id()).visual, 24, false});
    ASSERT_NE(nullptr, transfer);
  }
  const PixelRect all[] = {{0, 0, kWidth, kHeight}};
  // The server's error for the lost window is the transfer's to absorb: the program goes on.
  transfer->Put(SourcePixels{pixels.data(), kWidth, kHeight, kPitch}, all, 1);
  transfer->Put(SourcePixels{pixels.data(), kWidth, kHeight, kPitch}, all, 1);
  // Through the shared segment too: the lost window's put sends no completion, and the next put
  // does not wait for it for ever.
  const std::vector<uint32_t> big(160 * 120, 0xFF808080u);
  const PixelRect bigAll[] = {{0, 0, 160, 120}};
  transfer->Put(SourcePixels{big.data(), 160, 120, 160}, bigAll, 1);
  transfer->Put(SourcePixels{big.data(), 160, 120, 160}, bigAll, 1);
  EXPECT_EQ(nullptr,
            ImageTransfer::Open(platform::x11::TransferTarget{server.DisplayName(), 0x7FFFFF, 0x21, 24, false}));
}
