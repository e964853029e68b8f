// Drives the region-data fuzz target in the ordinary test run: hand-made inputs (no rectangles,
// cut data, overlaps, rectangles without area, extreme coordinates), then a seeded set of mutations
// (the same every run).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Feed(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

std::string Data(const std::vector<int>& values) {
  std::string d;
  for (int v : values) {
    d.push_back(static_cast<char>(v & 0xFF));
    d.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return d;
}

}  // namespace

TEST(RegionDataFuzz, SeedsAndSeededMutations) {
  const std::vector<std::string> seeds = {
      "",
      Data({0}),
      Data({0, 0, 0, 0, 0}),
      Data({3, 0, 0, 0, 0, 0, 0, 4, 2, 6, 0, 9, 2, 0, 5, 9, 7}),
      Data({2, 0, 0, 0, 0, 0, 0, 4, 4, 2, 2, 6, 6}),
      Data({2, 0, 0, 0, 0, 5, 5, 5, 9, 9, 9, 1, 1}),
      Data({1, 0, 0, 0, 0, -32768, -32768, 32767, 32767}),
      Data({65535, 0, 0, 0, 0, 1, 1, 2, 2}),
  };
  for (const std::string& s : seeds) Feed(s);
  std::mt19937 random(20261217);
  for (int round = 0; round < 1500; ++round) {
    std::string s = seeds[random() % seeds.size()];
    // Grow some inputs with random rectangles near each other, so overlaps are common.
    int extra = static_cast<int>(random() % 12);
    for (int k = 0; k < extra; ++k) {
      int l = static_cast<int>(random() % 40) - 10, t = static_cast<int>(random() % 40) - 10;
      s += Data({l, t, l + static_cast<int>(random() % 20) - 2, t + static_cast<int>(random() % 20) - 2});
    }
    if (s.size() >= 2) {
      uint16_t n = static_cast<uint16_t>(random() % 24);
      s[0] = static_cast<char>(n & 0xFF);
      s[1] = static_cast<char>(n >> 8);
    }
    int edits = static_cast<int>(random() % 4);
    for (int k = 0; k < edits && !s.empty(); ++k) {
      size_t at = random() % s.size();
      switch (random() % 3) {
        case 0:
          s[at] = static_cast<char>(random());
          break;
        case 1:
          s.erase(at, 1 + random() % 8);
          break;
        default:
          s.insert(at, 1, static_cast<char>(random()));
          break;
      }
    }
    Feed(s);
  }
}
