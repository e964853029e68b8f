// A deterministic short run of the fuzz target: seeded random frames behind
// valid headers, mutated frames of generated streams, and cut and spliced
// streams. Under the sanitizers any out-of-bounds read fails the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Mp3Fixtures.h"
#include "audio/sources/mp3/MpegFrameHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(Mp3Fuzz, SeededRandomAndMutatedFrames) {
  std::mt19937 rng(1234567);
  std::vector<std::vector<uint8_t>> seeds;
  const struct {
    const char* name;
    int rate, channels;
    const char* lame;
  } kSeeds[] = {
      {"fuzz_m1_joint", 44100, 2, "lame --quiet -V 3 -m j --resample 44.1"},
      {"fuzz_m2_mono", 22050, 1, "lame --quiet -b 32 -m m --resample 22.05"},
      {"fuzz_m25_stereo", 8000, 2, "lame --quiet -b 16 -m s --resample 8"},
  };
  for (const auto& s : kSeeds) {
    std::string path = Mp3MakeFile(s.name, s.rate, s.channels, s.lame, 0.8);
    ASSERT_FALSE(path.empty());
    seeds.push_back(Mp3ReadFile(path));
  }
  // Whole seeds first: they must run clean as they are.
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());

  const uint32_t kHeaders[] = {0xFFFB9044u, 0xFFFB90C4u, 0xFFF3A064u, 0xFFE31044u, 0xFFFBE000u, 0xFFF21040u};
  for (int round = 0; round < 800; ++round) {
    std::vector<uint8_t> input;
    int kind = round % 3;
    if (kind == 0) {
      // Random bytes behind a valid header: side information and main data
      // of any shape, and a cut anywhere.
      uint32_t h = kHeaders[rng() % 6];
      for (int s = 24; s >= 0; s -= 8) input.push_back(static_cast<uint8_t>(h >> s));
      size_t n = rng() % 1500;
      for (size_t i = 0; i < n; ++i) input.push_back(static_cast<uint8_t>(rng()));
    } else {
      // A run of frames from a seed with a few bytes changed (headers kept
      // mostly intact so the mutations reach the decoder) or cut short.
      const std::vector<uint8_t>& s = seeds[rng() % seeds.size()];
      size_t from = rng() % (s.size() / 2);
      size_t length = 200 + rng() % 4000;
      if (from + length > s.size()) length = s.size() - from;
      input.assign(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(from + length));
      int flips = 1 + static_cast<int>(rng() % (kind == 1 ? 4 : 40));
      for (int f = 0; f < flips && !input.empty(); ++f) {
        size_t at = rng() % input.size();
        if (input[at] == 0xFF && kind == 1) continue;  // keep syncs in the light mutations
        input[at] = static_cast<uint8_t>(rng());
      }
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  LLVMFuzzerTestOneInput(nullptr, 0);
}
