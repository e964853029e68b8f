// The test sheet of every drawing operation, pinned tile by tile by golden checksums (a change in
// any operation's pixels shows in its own tile). When a change is meant, the failure prints the
// new table; `surface_sheet sheet.png` writes the sheet for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "surface/tests/SurfaceTestSupport.h"
#include "surface/tests/TestSheet.h"
#include "testsupport/PngFile.h"

namespace {

using surfacetest::S;

// The checksum of each tile, in the order of sheet::Tiles().
constexpr uint32_t kGolden[] = {
    0x4FA251A4,  // fills
    0x227C067C,  // blends
    0xCD327FCE,  // pixels
    0x399BADE4,  // lines
    0x2875D393,  // antialiased lines
    0xF65481C9,  // rings
    0xA28ABECB,  // discs
    0x41F64AD9,  // copies
    0x7930317D,  // 8-bit copies and masks
    0x7E832FAB,  // stretched, nearest
    0x799C69C0,  // stretched, bilinear
    0x4C9BACE1,  // rotated
    0x525CE7A5,  // tiled and round-clipped
    0xA6377F05,  // rectangle frames
    0xAC8368E1,  // rounded rectangles
    0x5AC3F860,  // polygons, antialiased
    0x9D5F5E45,  // polygons, plain
    0x35B1EF55,  // strokes
    0x9B83E1C5,  // xor, fade, colourise
    0xB3D133B5,  // box blurs
    0x8B1DC8D4,  // radial fills
    0xB056DBED,  // circular fill
    0x81C61462,  // gradient fills
    0xF043EC52,  // bump lighting
    0x0E8F3F11,  // zoom, rise, fall, soften
    0x5708507D,  // dither
    0xA94462C5,  // clear and clip regions
};

uint32_t TileChecksum(const S& s, size_t index) {
  const int32_t x0 = static_cast<int32_t>(index % sheet::kColumns) * sheet::kTile;
  const int32_t y0 = static_cast<int32_t>(index / sheet::kColumns) * sheet::kTile;
  uint32_t c = testsupport::kChecksumStart;
  for (int32_t y = y0; y < y0 + sheet::kTile; ++y)
    for (int32_t x = x0; x < x0 + sheet::kTile; ++x) c = testsupport::MixChecksum(c, s.At(x, y));
  return c;
}

}  // namespace

using Sheet = surfacetest::Bound;

TEST_F(Sheet, EveryTileAsPinned) {
  S s;
  ASSERT_TRUE(s->CreateSized(sheet::kWidth, sheet::kHeight, false));
  ASSERT_TRUE(sheet::Draw(s.get()));
  const auto& tiles = sheet::Tiles();
  std::string table;
  bool same = std::size(kGolden) == tiles.size();
  for (size_t i = 0; i < tiles.size(); ++i) {
    const uint32_t sum = TileChecksum(s, i);
    char line[96];
    std::snprintf(line, sizeof line, "    0x%08X,  // %s\n", sum, tiles[i].name);
    table += line;
    if (i < std::size(kGolden) && kGolden[i] != sum) {
      same = false;
      ADD_FAILURE() << "tile " << i << " (" << tiles[i].name << ") changed";
    }
  }
  EXPECT_TRUE(same) << "the tiles now:\n" << table;
  // Drawing it again gives the same sheet (no state is carried from one drawing to the next).
  const uint32_t first = s.Checksum();
  ASSERT_TRUE(sheet::Draw(s.get()));
  EXPECT_EQ(first, s.Checksum());
  // And it can be written for a person to look at.
  testsupport::ScopedTempDir dir;
  const std::string path = dir / "sheet.png";
  ASSERT_TRUE(
      testsupport::WritePng(path, sheet::kWidth, sheet::kHeight, true, [&](int x, int y) { return s.At(x, y); }));
  const std::string bytes = testsupport::ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), bytes.substr(0, 8));
}

// Window threads draw at the same time: four threads drawing the whole sheet each onto their own
// surface (sharing the library's tables, ramps and coverage library) get the pinned pixels.
TEST_F(Sheet, FourThreadsDrawTheSameSheet) {
  constexpr int kThreads = 4;
  std::vector<uint32_t> sums(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&sums, t] {
      S s;
      if (s->CreateSized(sheet::kWidth, sheet::kHeight, false) && sheet::Draw(s.get()))
        sums[static_cast<size_t>(t)] = s.Checksum();
    });
  for (std::thread& t : threads) t.join();
  S one;
  ASSERT_TRUE(one->CreateSized(sheet::kWidth, sheet::kHeight, false));
  ASSERT_TRUE(sheet::Draw(one.get()));
  for (uint32_t sum : sums) EXPECT_EQ(one.Checksum(), sum);
}
