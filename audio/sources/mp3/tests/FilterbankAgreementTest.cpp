// The SSE filterbanks against their plain twins: seeded randomized rounds of
// both variants with the same inputs, compared within single-precision
// rounding, with a checksum of the plain results pinned and any one round
// rerun alone (ZB2_FILTERBANK_ROUND=<n>); and the output edge cases of the
// synthesis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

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

// One round: both variants of both filterbanks on the same seeded granules.
void RunRound(int round, uint32_t* checksum) {
  std::mt19937 rng(testsupport::RoundSeed(kSeed, round));
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  HybridFilterbank hybridPlain(MpegFastPath::Plain), hybridSse(MpegFastPath::Sse);
  SynthesisFilterbank synthPlain(MpegFastPath::Plain), synthSse(MpegFastPath::Sse);
  std::vector<float> lines(576), outPlain(576), outSse(576);
  std::vector<float> pcmPlain(576 * 2), pcmSse(576 * 2);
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
    hybridPlain.Transform(ch, lines.data(), count, outPlain.data(), layout);
    hybridSse.Transform(ch, lines.data(), count, outSse.data(), layout);
    for (int i = 0; i < 576; ++i) ExpectClose(outPlain[i], outSse[i], gain * 8, "hybrid", i);
    // The synthesis gets the plain hybrid output in both variants, so each
    // comparison isolates one filterbank.
    int slots = 1 + static_cast<int>(rng() % 18);
    synthPlain.Synthesize(ch, outPlain.data(), slots, pcmPlain.data() + ch, 2, true);
    synthSse.Synthesize(ch, outPlain.data(), slots, pcmSse.data() + ch, 2, true);
    for (int i = 0; i < slots * 32; ++i) {
      ExpectClose(pcmPlain[2 * i + ch], pcmSse[2 * i + ch], 1.0f, "synthesis", i);
      *checksum = testsupport::MixChecksum(*checksum, uint32_t(std::lrint(pcmPlain[2 * i + ch] * 1e5f)));
    }
  }
}

}  // namespace

TEST(FilterbankAgreement, SseMatchesPlainOnSeededRandomInput) {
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

TEST(FilterbankAgreement, IntegerOutputOfBothVariantsAgrees) {
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  SynthesisFilterbank synthPlain(MpegFastPath::Plain), synthSse(MpegFastPath::Sse);
  std::vector<float> in(576);
  std::vector<int16_t> intPlain(576), intSse(576);
  for (float& v : in) v = value(rng) * 0.3f;
  synthPlain.Synthesize(0, in.data(), 18, intPlain.data(), 1, false);
  synthSse.Synthesize(0, in.data(), 18, intSse.data(), 1, false);
  for (int i = 0; i < 576; ++i) ASSERT_LE(std::abs(intPlain[i] - intSse[i]), 1) << i;
}

// Full scale 1.0 is 2^15 in 16-bit output: each integer sample is the float
// sample (clamped to -1 .. 1) times 32768, rounded, saturated to 32767.
TEST(FilterbankAgreement, IntegerOutputIsTheFloatOutputTimes32768) {
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (MpegFastPath variant : {MpegFastPath::Plain, MpegFastPath::Sse}) {
    SynthesisFilterbank floats(variant), ints(variant);
    std::vector<float> in(576), pcm(576);
    std::vector<int16_t> pcm16(576);
    for (int granule = 0; granule < 8; ++granule) {
      // Loud granules, some beyond full scale.
      for (float& v : in) v = value(rng) * (granule % 3 == 2 ? 2.0f : 0.6f);
      floats.Synthesize(0, in.data(), 18, pcm.data(), 1, true);
      ints.Synthesize(0, in.data(), 18, pcm16.data(), 1, false);
      for (int i = 0; i < 576; ++i) {
        const float scaled = pcm[i] * 32768.0f;
        ASSERT_EQ(pcm16[i], int16_t(std::lrint(scaled > 32767.0f ? 32767.0f : scaled))) << granule << " " << i;
      }
    }
  }
}

TEST(FilterbankAgreement, SynthesisEdgeCases) {
  for (MpegFastPath variant : {MpegFastPath::Plain, MpegFastPath::Sse}) {
    SynthesisFilterbank synth(variant);
    std::vector<float> in(576, 0.0f), pcm(576, 1.0f);
    std::vector<int16_t> ints(576, 7);
    synth.Synthesize(0, in.data(), 18, pcm.data(), 1, true);
    synth.Synthesize(1, in.data(), 18, ints.data(), 1, false);
    for (int i = 0; i < 576; ++i) {
      ASSERT_EQ(pcm[i], 0.0f);
      ASSERT_EQ(ints[i], 0);
    }
    // A constant in subband 0 far above full scale saturates: the output
    // settles at +1.0 / 32767 (positive input) and -1.0 / -32768 (negative).
    for (float sign : {1.0f, -1.0f}) {
      synth.Reset();
      for (int t = 0; t < 18; ++t) in[t * 32] = 50.0f * sign;
      synth.Synthesize(0, in.data(), 18, pcm.data(), 1, true);
      synth.Reset();
      synth.Synthesize(0, in.data(), 18, ints.data(), 1, false);
      EXPECT_EQ(pcm[575], sign > 0 ? 1.0f : -1.0f);
      EXPECT_EQ(ints[575], sign > 0 ? 32767 : -32768);
    }
  }
}

TEST(FilterbankAgreement, HybridAddsOverlapThenSilence) {
  for (MpegFastPath variant : {MpegFastPath::Plain, MpegFastPath::Sse}) {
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
