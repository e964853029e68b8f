// The fuzz target of the wave header reader and converter, run inside the
// suite over a fixed set of seeded mutations of valid files of every stored
// format (and their truncations), with a digest of the runs pinned.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "audio/sources/wave/tests/WaveFuzz.h"
#include "audio/sources/wave/tests/WaveMedia.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

constexpr int kRounds = 600;
constexpr uint32_t kSeed = 0x3A7E5EED;
// The digest of all rounds; a change in the reader, the converter or the seeds shows here.
constexpr uint32_t kExpectedDigest = 2422143333u;

// Seeds: short files of each stored format (sox), so mutations land in real
// headers and real blocks.
std::vector<std::vector<uint8_t>> Seeds() {
  const struct {
    const char* name;
    int rate;
    int channels;
    const char* encoding;
  } kSeeds[] = {
      {"seed_pcm16", 8000, 2, "-e signed-integer -b 16"},
      {"seed_pcm24", 8000, 2, "-e signed-integer -b 24"},
      {"seed_float", 8000, 1, "-e floating-point -b 32"},
      {"seed_alaw", 8000, 1, "-e a-law"},
      {"seed_ima", 8000, 2, "-e ima-adpcm"},
      {"seed_ms", 8000, 2, "-e ms-adpcm"},
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& s : kSeeds)
    seeds.push_back(WaveReadFile(WaveMakeFile(s.name, s.rate, s.channels, s.encoding, 0.05)));
  return seeds;
}

}  // namespace

// Inputs that made the reader or the converter misbehave once, kept beside
// the target (and its corpus seeds in a long run).
TEST(WaveFuzz, KeptRegressionInputs) {
  const std::vector<std::string> kept = testsupport::ReadFilesIn(ZB_SOURCE_DIR "/audio/sources/wave/tests/data/wave-fuzz");
  ASSERT_FALSE(kept.empty());
  for (const std::string& bytes : kept) WaveFuzzRun(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(WaveFuzz, SeededMutationsOfEveryStoredFormat) {
  const std::vector<std::vector<uint8_t>> seeds = Seeds();
  for (const auto& seed : seeds) ASSERT_GT(seed.size(), 100u);
  const testsupport::SeededRounds rounds = testsupport::RoundsToRun("ZB2_WAVE_FUZZ_ROUND", kRounds);
  uint32_t digest = testsupport::kChecksumStart;
  for (int round = rounds.first; round < rounds.last; ++round) {
    std::mt19937 random(testsupport::RoundSeed(kSeed, round));
    std::vector<uint8_t> bytes = seeds[size_t(round) % seeds.size()];
    // Mostly the header's bytes (the first 80), sometimes anywhere; now and then cut short.
    const int edits = 1 + int(random() % 6);
    for (int e = 0; e < edits; ++e) {
      const size_t limit = (random() % 4) ? std::min<size_t>(80, bytes.size()) : bytes.size();
      const size_t at = random() % limit;
      switch (random() % 3) {
        case 0:
          bytes[at] ^= uint8_t(1u << (random() % 8));
          break;
        case 1:
          bytes[at] = uint8_t(random());
          break;
        default:
          bytes[at] = (random() % 2) ? 0x00 : 0xFF;
          break;
      }
    }
    if (random() % 5 == 0) bytes.resize(random() % bytes.size());
    const uint32_t run = WaveFuzzRun(bytes.data(), bytes.size());
    digest = testsupport::MixChecksum(digest, run);
  }
  RecordProperty("digest", std::to_string(digest));
  if (rounds.all) {
    EXPECT_EQ(kExpectedDigest, digest) << "a change in what the reader or converter make of the inputs";
  }
}
