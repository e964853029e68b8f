// The fast filterbanks (SSE, and AVX2 where the processor runs it) against
// their plain twins: seeded randomized rounds of every level with the same
// inputs, compared within single-precision rounding, with a checksum of the
// plain results pinned and any one round rerun alone
// (ZB2_FILTERBANK_ROUND=<n>); and the output edge cases of the synthesis at
// every level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Mp3Fixtures.h"
#include "audio/sources/mp3/HybridFilterbank.h"
#include "audio/sources/mp3/SynthesisFilterbank.h"
#include "testsupport/TestSupport.h"

namespace {

// Single-precision rounding: a few ulps of the larger magnitude involved.
void ExpectClose(float a, float b, float scale, const char* what, int index) {
  ASSERT_LE(std::fabs(a - b), 1e-6f * (scale > 1.0f ? scale : 1.0f)) << what << " at " << index;
}

constexpr uint32_t kSeed = 20240611;
constexpr int kRounds = 100;
// A round starts from fresh filterbanks and runs four granules, two per
// channel, so the overlap and the synthesis history carry across block
// layouts within it.
constexpr int kGranulesPerRound = 4;
// The checksum of the plain synthesis output of all rounds with this seed
// (computed once): a change of the plain twins' results shows here first.
constexpr uint32_t kPlainChecksum = 0x407D5127u;

// Every level this processor runs, the plain twin first.
std::vector<MpegFastPath> AllLevels() { return Mp3TestLevels(); }

// The fast levels, each checked against the plain twin.
std::vector<MpegFastPath> FastLevels() {
  std::vector<MpegFastPath> levels = AllLevels();
  levels.erase(levels.begin());
  return levels;
}

// One level's filterbanks: a hybrid, a synthesis per channel used for one
// channel at a time, and one for both channels interleaved.
struct Filterbanks {
  explicit Filterbanks(MpegFastPath level)
      : hybrid(level), mono{SynthesisFilterbank(level), SynthesisFilterbank(level)}, stereo(level) {}
  HybridFilterbank hybrid;
  SynthesisFilterbank mono[2];
  SynthesisFilterbank stereo;
};

// One round: every level of both filterbanks on the same seeded granules.
void RunRound(int round, uint32_t* checksum) {
  std::mt19937 rng(testsupport::RoundSeed(kSeed, round));
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  const std::vector<MpegFastPath> levels = AllLevels();
  std::vector<std::unique_ptr<Filterbanks>> banks;
  for (MpegFastPath level : levels) banks.push_back(std::make_unique<Filterbanks>(level));
  std::vector<float> lines(576), out(576), plainOut(576), previous(576, 0.0f);
  std::vector<float> pcm(576), plainPcm(576), stereo(576 * 2), plainStereo(576 * 2);
  std::vector<int16_t> stereo16(576 * 2), plainStereo16(576 * 2);
  for (int granule = 0; granule < kGranulesPerRound; ++granule) {
    const int ch = granule & 1;
    // Every block layout, with spectra that end anywhere.
    int blockType = static_cast<int>(rng() % 4);
    bool windowSwitching = blockType != 0;
    bool mixed = blockType == 2 && rng() % 2 == 0;
    int count = static_cast<int>(rng() % 577);
    float gain = rng() % 7 == 0 ? 40.0f : 0.05f;  // some granules overdrive the output
    for (int i = 0; i < 576; ++i) lines[i] = i < count ? value(rng) * gain : 0.0f;
    const HybridLayout layout{blockType, windowSwitching, mixed};
    int slots = 1 + static_cast<int>(rng() % 18);
    const bool floatOutput = granule % 2 == 0;
    for (size_t b = 0; b < banks.size(); ++b) {
      SCOPED_TRACE(MpegFastPathName(levels[b]));
      // The hybrid of each level on the same lines.
      banks[b]->hybrid.Transform(ch, lines.data(), count, b == 0 ? plainOut.data() : out.data(), layout);
      for (int i = 0; b > 0 && i < 576; ++i) ExpectClose(plainOut[i], out[i], gain * 8, "hybrid", i);
      // The synthesis gets the plain hybrid output at every level, so each
      // comparison isolates one filterbank: this channel alone, then both
      // channels interleaved (with the previous granule's output as the
      // other channel), float and 16-bit by turns.
      banks[b]->mono[ch].Synthesize(plainOut.data(), nullptr, slots, b == 0 ? plainPcm.data() : pcm.data(), true);
      for (int i = 0; b > 0 && i < slots * 32; ++i) ExpectClose(plainPcm[i], pcm[i], 1.0f, "synthesis", i);
      void* both = floatOutput ? static_cast<void*>(b == 0 ? plainStereo.data() : stereo.data())
                               : static_cast<void*>(b == 0 ? plainStereo16.data() : stereo16.data());
      banks[b]->stereo.Synthesize(plainOut.data(), previous.data(), slots, both, floatOutput);
      for (int i = 0; b > 0 && floatOutput && i < slots * 64; ++i)
        ExpectClose(plainStereo[i], stereo[i], 1.0f, "stereo synthesis", i);
      for (int i = 0; b > 0 && !floatOutput && i < slots * 64; ++i)
        ASSERT_LE(std::abs(plainStereo16[i] - stereo16[i]), 1) << "16-bit stereo synthesis at " << i;
    }
    for (int i = 0; i < slots * 32; ++i)
      *checksum = testsupport::MixChecksum(*checksum, uint32_t(std::lrint(plainPcm[i] * 1e5f)));
    previous = plainOut;
  }
}

}  // namespace

TEST(FilterbankAgreement, FastLevelsMatchPlainOnSeededRandomInput) {
  const testsupport::SeededRounds rounds = testsupport::RoundsToRun("ZB2_FILTERBANK_ROUND", kRounds);
  uint32_t checksum = testsupport::kChecksumStart;
  for (int round = rounds.first; round < rounds.last; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round << " (ZB2_FILTERBANK_ROUND=" << round << " reruns it)");
    ASSERT_NO_FATAL_FAILURE(RunRound(round, &checksum));
  }
  if (rounds.all) {
    EXPECT_EQ(kPlainChecksum, checksum) << "0x" << std::hex << checksum;
  }
}

TEST(FilterbankAgreement, IntegerOutputOfEveryLevelAgrees) {
  for (MpegFastPath level : FastLevels()) {
    SCOPED_TRACE(MpegFastPathName(level));
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    SynthesisFilterbank synthPlain(MpegFastPath::Plain), synthFast(level);
    std::vector<float> in(576);
    std::vector<int16_t> intPlain(576), intFast(576);
    for (float& v : in) v = value(rng) * 0.3f;
    synthPlain.Synthesize(in.data(), nullptr, 18, intPlain.data(), false);
    synthFast.Synthesize(in.data(), nullptr, 18, intFast.data(), false);
    for (int i = 0; i < 576; ++i) ASSERT_LE(std::abs(intPlain[i] - intFast[i]), 1) << i;
  }
}

// Full scale 1.0 is 2^15 in 16-bit output: each integer sample is the float
// sample (clamped to -1 .. 1) times 32768, rounded, saturated to 32767.
TEST(FilterbankAgreement, IntegerOutputIsTheFloatOutputTimes32768) {
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (MpegFastPath variant : AllLevels()) {
    SCOPED_TRACE(MpegFastPathName(variant));
    SynthesisFilterbank floats(variant), ints(variant);
    std::vector<float> in(576), pcm(576);
    std::vector<int16_t> pcm16(576);
    for (int granule = 0; granule < 8; ++granule) {
      // Loud granules, some beyond full scale.
      for (float& v : in) v = value(rng) * (granule % 3 == 2 ? 2.0f : 0.6f);
      floats.Synthesize(in.data(), nullptr, 18, pcm.data(), true);
      ints.Synthesize(in.data(), nullptr, 18, pcm16.data(), false);
      for (int i = 0; i < 576; ++i) {
        const float scaled = pcm[i] * 32768.0f;
        ASSERT_EQ(pcm16[i], int16_t(std::lrint(scaled > 32767.0f ? 32767.0f : scaled))) << granule << " " << i;
      }
    }
  }
}

TEST(FilterbankAgreement, SynthesisEdgeCases) {
  for (MpegFastPath variant : AllLevels()) {
    SCOPED_TRACE(MpegFastPathName(variant));
    SynthesisFilterbank synth(variant);
    std::vector<float> in(576, 0.0f), pcm(576, 1.0f);
    std::vector<int16_t> ints(576, 7);
    synth.Synthesize(in.data(), nullptr, 18, pcm.data(), true);
    synth.Synthesize(in.data(), nullptr, 18, ints.data(), false);
    for (int i = 0; i < 576; ++i) {
      ASSERT_EQ(pcm[i], 0.0f);
      ASSERT_EQ(ints[i], 0);
    }
    // A constant in subband 0 far above full scale saturates: the output
    // settles at +1.0 / 32767 (positive input) and -1.0 / -32768 (negative).
    for (float sign : {1.0f, -1.0f}) {
      synth.Reset();
      for (int t = 0; t < 18; ++t) in[t * 32] = 50.0f * sign;
      synth.Synthesize(in.data(), nullptr, 18, pcm.data(), true);
      synth.Reset();
      synth.Synthesize(in.data(), nullptr, 18, ints.data(), false);
      EXPECT_EQ(pcm[575], sign > 0 ? 1.0f : -1.0f);
      EXPECT_EQ(ints[575], sign > 0 ? 32767 : -32768);
    }
  }
}

TEST(FilterbankAgreement, HybridAddsOverlapThenSilence) {
  for (MpegFastPath variant : AllLevels()) {
    SCOPED_TRACE(MpegFastPathName(variant));
    HybridFilterbank hybrid(variant);
    std::vector<float> lines(576, 0.0f), out(576, 1.0f);
    // After a reset the first granule adds a zero overlap: silence in, silence out.
    hybrid.Transform(0, lines.data(), 0, out.data(), HybridLayout{});
    for (float v : out) ASSERT_EQ(v, 0.0f);
    // One line: its granule leaves an overlap; the next silent granule gives
    // exactly that overlap, and the one after is silent again.
    lines[40] = 1.0f;
    hybrid.Transform(0, lines.data(), 41, out.data(), HybridLayout{});
    lines[40] = 0.0f;
    hybrid.Transform(0, lines.data(), 0, out.data(), HybridLayout{});
    double energy = 0;
    for (float v : out) energy += v * v;
    EXPECT_GT(energy, 0.01);
    hybrid.Transform(0, lines.data(), 0, out.data(), HybridLayout{});
    for (float v : out) ASSERT_EQ(v, 0.0f);
  }
}
