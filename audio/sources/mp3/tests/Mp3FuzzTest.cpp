// Deterministic short runs of the fuzz targets. The frame decoder: seeded
// random frames behind valid headers of all three layers, layer I frames
// built with legal allocations and scale factors, and mutated and cut runs of
// frames of generated layer II and III streams. The module: crafted, mutated
// and truncated streams through probing (CanHandle) and then playback and
// scanning through the framework. Under the sanitizers any out-of-bounds
// read fails the test. Every round seeds its own generator, so one round
// reruns alone (ZB2_MP3_FUZZ_ROUND=<n>, ZB2_MP3_PROBE_ROUND=<n>); the frame
// decoder's digest of the rounds this suite makes up alone is pinned.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "Mp3Fixtures.h"
#include "audio/sources/mp3/Mp3Decoder.h"
#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/sources/mp3/tests/Mp3BitWriter.h"
#include "audio/sources/mp3/tests/Mp3ChainTest.h"
#include "audio/sources/mp3/tests/Mp3Fuzz.h"
#include "audio/sources/mp3/tests/Mp3TestReader.h"
#include "testsupport/TestSupport.h"

namespace {

// One layer I frame of the header's length: allocations 0 to 14 (shared
// past the joint-stereo bound), scale factors 0 to 62, then random bytes.
std::vector<uint8_t> Layer1Frame(uint32_t word, const MpegFrameHeader& h, std::mt19937& rng) {
  Mp3BitWriter bits;
  bits.Put(word, 32);
  if (h.crc) bits.Put(rng() & 0xFFFF, 16);
  const int bound = h.mode == 1 ? (h.modeExtension + 1) * 4 : 32;
  int alloc[2][32] = {};
  for (int sb = 0; sb < 32; ++sb)
    for (int ch = 0; ch < (sb < bound ? h.channels : 1); ++ch) {
      alloc[ch][sb] = int(rng() % 15);
      bits.Put(uint32_t(alloc[ch][sb]), 4);
    }
  for (int sb = 0; sb < 32; ++sb)
    for (int ch = 0; ch < h.channels; ++ch)
      if (alloc[sb < bound ? ch : 0][sb]) bits.Put(rng() % 63, 6);
  std::vector<uint8_t> frame = bits.Bytes();
  while (frame.size() < size_t(h.FrameLength())) frame.push_back(uint8_t(rng()));
  frame.resize(size_t(h.FrameLength()));
  return frame;
}

// Seeds: short streams of every version and layer the encoders make.
struct SeedFile {
  const char* name;
  int rate, channels;
  const char* encoder;
};

std::vector<std::vector<uint8_t>> MakeSeeds(const std::vector<SeedFile>& files) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const SeedFile& f : files) {
    std::string path = Mp3MakeFile(f.name, f.rate, f.channels, f.encoder, 0.8);
    EXPECT_FALSE(path.empty()) << f.name;
    seeds.push_back(Mp3ReadFile(path));
  }
  return seeds;
}

// Layer III (MPEG-1 joint and mono, MPEG-2, MPEG-2.5, CRC), layer II (MPEG-1
// stereo, joint with each bound, mono with CRC, MPEG-2) and layer I (MPEG-1
// stereo, joint, mono with CRC, MPEG-2).
const uint32_t kHeaders[] = {0xFFFB9044u, 0xFFFB90C4u, 0xFFF3A064u, 0xFFE31044u, 0xFFFBE000u,
                             0xFFF21040u, 0xFFFDA404u, 0xFFFD9444u, 0xFFFDC474u, 0xFFFC50C0u,
                             0xFFF58804u, 0xFFFF9004u, 0xFFFFE064u, 0xFFFE30C0u, 0xFFF7A004u};
constexpr size_t kHeaderCount = sizeof(kHeaders) / sizeof(kHeaders[0]);
constexpr int kFirstLayer1Header = 11;

constexpr uint32_t kFrameSeed = 1234567;
constexpr int kFrameRounds = 800;
// The digest of the rounds made of the test's own bytes (kinds 0 and 3),
// computed once; the rounds made from encoded seeds are left out, so an
// encoder of another version cannot move it.
constexpr uint32_t kFrameDigest = 0xB587CD86u;

// The input of one round of the frame decoder's run; `own` tells that it is
// made of the test's own bytes alone.
std::vector<uint8_t> FrameRoundInput(int round, const std::vector<std::vector<uint8_t>>& seeds, bool* own) {
  std::mt19937 rng(testsupport::RoundSeed(kFrameSeed, round));
  std::vector<uint8_t> input;
  const int kind = round % 4;
  *own = kind == 0 || kind == 3;
  if (kind == 3) {
    // Layer I frames whose allocations and scale factors are legal, so the
    // random sample codes reach requantisation and synthesis; several in a
    // row carry the synthesis history, the last one cut anywhere.
    const uint32_t h = kHeaders[kFirstLayer1Header + rng() % 4];
    MpegFrameHeader header;
    EXPECT_TRUE(header.Parse(h));
    int frames = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < frames; ++f) {
      std::vector<uint8_t> frame = Layer1Frame(h, header, rng);
      input.insert(input.end(), frame.begin(), frame.end());
    }
    input.resize(input.size() - rng() % 64);
  } else if (kind == 0) {
    // Random bytes behind a valid header: side information and main data
    // of any shape, and a cut anywhere.
    uint32_t h = kHeaders[rng() % kHeaderCount];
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
  return input;
}

}  // namespace

TEST(Mp3Fuzz, SeededRandomAndMutatedFrames) {
  const std::vector<std::vector<uint8_t>> seeds = MakeSeeds({
      {"fuzz_m1_joint", 44100, 2, "lame --quiet -V 3 -m j --resample 44.1"},
      {"fuzz_m2_mono", 22050, 1, "lame --quiet -b 32 -m m --resample 22.05"},
      {"fuzz_m25_stereo", 8000, 2, "lame --quiet -b 16 -m s --resample 8"},
      {"fuzz_l2_joint", 48000, 2, "twolame --quiet -b 192 -m j"},
      {"fuzz_l2_mono_crc", 32000, 1, "twolame --quiet -b 56 -m m --protect"},
      {"fuzz_l2_m2_stereo", 24000, 2, "twolame --quiet -b 64 -m s"},
  });
  ASSERT_FALSE(HasFailure());
  // Whole seeds first: they must run clean as they are.
  for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());

  const testsupport::SeededRounds rounds = testsupport::RoundsToRun("ZB2_MP3_FUZZ_ROUND", kFrameRounds);
  uint32_t digest = testsupport::kChecksumStart;
  for (int round = rounds.first; round < rounds.last; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round << " (ZB2_MP3_FUZZ_ROUND=" << round << " reruns it)");
    bool own = false;
    const std::vector<uint8_t> input = FrameRoundInput(round, seeds, &own);
    const uint32_t run = Mp3FuzzRun(input.data(), input.size());
    if (own) digest = testsupport::MixChecksum(digest, run);
  }
  if (rounds.all) {
    EXPECT_EQ(kFrameDigest, digest) << "0x" << std::hex << digest;
  }
  LLVMFuzzerTestOneInput(nullptr, 0);
}

namespace {

// The module's probing and playback over arbitrary bytes: each input is a
// file behind a fresh test reader and decoder; probing runs in state 4, and
// an input the probe accepts is also played (up to 64 packets, 16-bit or
// float by turns) and scanned quickly.
class Mp3ModuleFuzz : public Mp3ChainTest {
 protected:
  // Answers whether the probe accepted the input.
  bool Run(const std::vector<uint8_t>& bytes, PcmOutput choice) {
    NewDecoder();
    OpenFile(WriteBytes("input.bin", bytes));
    uint32_t s1 = 0, s2 = 0;
    Probe(&s1, &s2);
    const bool accepted = s1 != 0;
    if (accepted) {
      Start(choice);
      AudioPacket* holder = nullptr;
      for (int n = 0; n < 64 && output->GetPacket(&holder) == 0 && !(holder->flags & kPacketLast); ++n) {
      }
      if (holder) holder->Release();
      decoder->Scan(1);
    }
    decoder->StateChange(kStateStopped);
    return accepted;
  }
};

constexpr uint32_t kProbeSeed = 7654321;
constexpr int kProbeRounds = 90;

// The input of one round of the module's run.
std::vector<uint8_t> ProbeRoundInput(int round, const std::vector<std::vector<uint8_t>>& seeds) {
  std::mt19937 rng(testsupport::RoundSeed(kProbeSeed, round));
  const std::vector<uint8_t>& s = seeds[rng() % seeds.size()];
  std::vector<uint8_t> input;
  switch (round % 3) {
    case 0:  // truncated anywhere, the start kept (the Xing frame, a header cut in two)
      input.assign(s.begin(), s.begin() + long(rng() % s.size()));
      break;
    case 1: {  // a stretch with bytes changed, headers and the Xing fields included
      size_t from = rng() % (s.size() / 2);
      input.assign(s.begin() + long(from), s.end());
      if (rng() % 2) input.insert(input.begin(), s.begin(), s.begin() + 600);
      for (int f = 0, flips = 1 + int(rng() % 24); f < flips; ++f) input[rng() % input.size()] = uint8_t(rng());
      break;
    }
    default: {  // garbage with sync words and stray copies of headers in it
      input.resize(200 + rng() % 6000);
      for (uint8_t& b : input) b = uint8_t(rng());
      for (int k = 0, n = int(rng() % 40); k < n; ++k) {
        size_t at = rng() % (input.size() - 4);
        size_t src = rng() % (s.size() - 4);
        std::copy(s.begin() + long(src), s.begin() + long(src + 4), input.begin() + long(at));
        input[at] = 0xFF;
        input[at + 1] |= 0xE0;
      }
      break;
    }
  }
  return input;
}

}  // namespace

TEST_F(Mp3ModuleFuzz, CraftedMutatedAndTruncatedStreamsThroughProbing) {
  const std::vector<std::vector<uint8_t>> seeds = MakeSeeds({
      {"probe_l3_vbr", 44100, 2, "lame --quiet -V 4 -m j --resample 44.1"},
      {"probe_l3_m2", 22050, 1, "lame --quiet -b 32 -m m --resample 22.05"},
      {"probe_l2_joint", 48000, 2, "twolame --quiet -b 160 -m j"},
  });
  ASSERT_FALSE(HasFailure());
  int accepted = 0;
  for (const auto& s : seeds) accepted += Run(s, PcmOutput::k16Bit);
  EXPECT_EQ(3, accepted) << "the whole seeds probe as MPEG audio";

  const testsupport::SeededRounds rounds = testsupport::RoundsToRun("ZB2_MP3_PROBE_ROUND", kProbeRounds);
  for (int round = rounds.first; round < rounds.last; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round << " (ZB2_MP3_PROBE_ROUND=" << round << " reruns it)");
    Run(ProbeRoundInput(round, seeds), round & 1 ? PcmOutput::kFloat : PcmOutput::k16Bit);
  }
  Run({}, PcmOutput::k16Bit);
}
