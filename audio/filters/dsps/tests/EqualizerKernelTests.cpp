// The wavefront routine against its plain twin: the same seeded bands and
// packets (any band count, packets shorter than the wavefront, every
// single-precision format, histories carried from packet to packet) must give
// the same bytes and the same histories, to the bit. A checksum of every
// output is pinned, so a change of the arithmetic shows at once; one round
// reruns alone with ZB2_EQ_ROUND=<n>.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/filters/dsps/EqualizerKernel.h"
#include "audio/filters/dsps/tests/DspTestSupport.h"
#include "testsupport/TestSupport.h"

namespace {

constexpr uint32_t kSeed = 0x5EED0E0u;
constexpr int kRounds = 300;
// The checksum of every round's outputs (all rounds run).
constexpr uint32_t kChecksum = 0xC655C517u;

struct Round {
  AudioFormatFields format;
  BandList bands;
  std::vector<std::vector<uint8_t>> packets;
};

Round MakeRound(int round) {
  std::mt19937 random(testsupport::RoundSeed(kSeed, round));
  const std::vector<AudioFormatFields> formats = {
      dsptest::Pcm(44100, 1, 8, false, true),  dsptest::Pcm(22050, 2, 8, false, false),
      dsptest::Pcm(48000, 2, 16, false, true), dsptest::Pcm(44100, 3, 16, false, false),
      dsptest::Pcm(44100, 2, 32, true),        dsptest::Pcm(96000, 1, 32, true)};
  Round r;
  r.format = formats[random() % formats.size()];
  const int count = 1 + int(random() % (round % 10 == 0 ? kMaxBands : 40));
  r.bands = DefaultLayout(count, double(r.format.sampleRate) / 2.0);
  std::uniform_real_distribution<double> gain(-1.0, 1.0);
  for (EqualizerBand& b : r.bands) {
    b.SetGain(random() % 4 == 0 ? 0.0 : gain(random));
    ComputeCoefficients(b, r.format, 4.0 * std::atan2(1.0, 1.0));
  }
  const int packets = 1 + int(random() % 4);
  for (int p = 0; p < packets; ++p) {
    const int frames = random() % 3 == 0 ? int(random() % 8) : 1 + int(random() % 1500);
    // One draw a statement: the order of a call's arguments is the compiler's.
    const double level = random() % 2 ? 0.2 : 0.999;
    const uint32_t seed = random();
    r.packets.push_back(dsptest::Noise(r.format, frames, seed, level));
  }
  return r;
}

ActiveBands Active(BandList& bands) {
  ActiveBands active;
  for (EqualizerBand& b : bands)
    if (b.IsActive()) active.band[active.count++] = &b;
  return active;
}

TEST(EqualizerKernel, WavefrontAgreesWithThePlainTwinToTheBit) {
  const testsupport::SeededRounds rounds = testsupport::RoundsToRun("ZB2_EQ_ROUND", kRounds);
  uint32_t checksum = testsupport::kChecksumStart;
  static WavefrontLanes lanes;
  for (int round = rounds.first; round < rounds.last; ++round) {
    Round plain = MakeRound(round);
    Round sse = MakeRound(round);
    ActiveBands plainBands = Active(plain.bands), sseBands = Active(sse.bands);
    for (size_t p = 0; p < plain.packets.size(); ++p) {
      std::vector<uint8_t>& a = plain.packets[p];
      std::vector<uint8_t>& b = sse.packets[p];
      EqualizeInPlace(a.data(), uint32_t(a.size()), plain.format, plainBands, EqualizerFastPath::Plain, lanes);
      EqualizeInPlace(b.data(), uint32_t(b.size()), sse.format, sseBands, EqualizerFastPath::Sse, lanes);
      ASSERT_EQ(a, b) << "round " << round << " packet " << p << " (" << plain.bands.size() << " bands, "
                      << dsptest::FormatName(plain.format) << ")";
      for (size_t i = 0; i + 4 <= a.size(); i += 4) {
        uint32_t word = 0;
        std::memcpy(&word, a.data() + i, 4);
        checksum = testsupport::MixChecksum(checksum, word);
      }
    }
    for (size_t i = 0; i < plain.bands.size(); ++i)
      for (size_t c = 0; c < plain.bands[i].history.size(); ++c) {
        const BandHistory& x = plain.bands[i].history[c];
        const BandHistory& y = sse.bands[i].history[c];
        ASSERT_TRUE(x.fx1 == y.fx1 && x.fx2 == y.fx2 && x.fy1 == y.fy1 && x.fy2 == y.fy2)
            << "round " << round << " band " << i << " channel " << c;
      }
  }
  if (rounds.all) {
    EXPECT_EQ(kChecksum, checksum) << std::hex << checksum;
  }
}

}  // namespace
