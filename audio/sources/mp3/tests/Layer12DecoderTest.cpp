// Layers I and II: decoding against the reference decoder within the full
// accuracy bound (layer II files from twolame, layer I streams from the small
// encoder below), and the frame-level rules: sample counts, the joint-stereo
// bound, rejected frames and decoding without output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

#include "Mp3Fixtures.h"
#include "audio/sources/mp3/MpegDecoder.h"

namespace {

class BitWriter {
 public:
  // `bits` may exceed 32 for a run of zeros.
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (m_bit == 0) m_bytes.push_back(0);
      if (i < 32 && ((value >> i) & 1)) m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_bit);
      m_bit = (m_bit + 1) & 7;
    }
  }
  std::vector<uint8_t>& Bytes() { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
  int m_bit = 0;
};

// A layer I stream: per subband a sine in the subband domain (an arbitrary
// but valid signal), quantised with a fixed allocation (more bits in the low
// subbands) and a scale factor per frame that follows a slow envelope.
// version 0 MPEG-1 / 1 MPEG-2; rateIndex and bitrateIndex as in the header.
std::vector<uint8_t> EncodeLayerI(int version, int rateIndex, int bitrateIndex, int mode, int modeExtension, bool crc,
                                  int frames) {
  MpegFrameHeader h;
  uint32_t word = 0xFFE00000u | (version == 0 ? 3u : 2u) << 19 | 3u << 17 | (crc ? 0u : 1u) << 16 |
                  uint32_t(bitrateIndex) << 12 | uint32_t(rateIndex) << 10 | uint32_t(mode) << 6 |
                  uint32_t(modeExtension) << 4;
  EXPECT_TRUE(h.Parse(word));
  const int length = h.FrameLength();
  const int channels = h.channels;
  const int bound = mode == 1 ? (modeExtension + 1) * 4 : 32;
  std::vector<uint8_t> out;
  for (int f = 0; f < frames; ++f) {
    BitWriter w;
    w.Put(word, 32);
    if (crc) w.Put(0, 16);
    // Budget the allocation to the frame: 4 bits + 6 scale bits + 12 * nb per
    // subband and channel must fit.
    int alloc[32];
    int budget = (length - 4 - (crc ? 2 : 0)) * 8;
    for (int sb = 0; sb < 32; ++sb) {
      int wanted = sb < 4 ? 11 : sb < 12 ? 6 : sb < 24 ? 3 : sb < 30 ? 1 : 0;
      int need = 4 * (sb < bound ? channels : 1);
      budget -= need;
      alloc[sb] = 0;
      for (int a = wanted; a > 0; --a) {
        int cost = (6 + 12 * (a + 1)) * channels - (sb < bound ? 0 : 12 * (a + 1) * (channels - 1));
        if (cost + 4 * 32 <= budget) {
          alloc[sb] = a;
          budget -= cost;
          break;
        }
      }
    }
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) w.Put(uint32_t(alloc[sb]), 4);
    int scf[2][32];
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < channels; ++ch) {
        scf[ch][sb] = 21 + (sb % 7) + ch * 2 + (f / 3) % 9;  // quiet enough not to clip
        if (alloc[sb]) w.Put(uint32_t(scf[ch][sb]), 6);
      }
    for (int block = 0; block < 12; ++block)
      for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
          int a = alloc[sb];
          if (!a) continue;
          int nb = a + 1;
          double t = f * 12 + block;
          double v = 0.9 * std::sin(t * (0.05 + 0.013 * sb) + ch * 1.3 + sb);
          // Inverse of value = 2s/M - 1 + 1/M: s = ((v + 1) M - 1) / 2.
          double m = double((1 << nb) - 1);
          long s = std::lround(((v + 1.0) * m - 1.0) / 2.0);
          if (s < 0) s = 0;
          if (s > long(m) - 1) s = long(m) - 1;
          w.Put(uint32_t(s), nb);
        }
    std::vector<uint8_t>& bytes = w.Bytes();
    bytes.resize(static_cast<size_t>(length), 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

std::string WriteFixture(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = Mp3FixtureDir() + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  return path;
}

void ExpectFullAccuracy(const std::string& path, int rate, int channels) {
  const double kRmsLimit = std::pow(2.0, -15) / std::sqrt(12.0);
  const double kMaxLimit = std::pow(2.0, -14);
  DecodedAudio ref = Mp3ReferenceDecode(path);
  ASSERT_EQ(ref.rate, rate);
  ASSERT_EQ(ref.channels, channels);
  ASSERT_GT(ref.samples.size(), 4096u);
  std::vector<uint8_t> bytes = Mp3ReadFile(path);
  for (MpegFastPath variant : {MpegFastPath::Sse, MpegFastPath::Plain}) {
    SCOPED_TRACE(variant == MpegFastPath::Sse ? "sse" : "plain");
    DecodedAudio own = Mp3OwnDecode(bytes, variant);
    ASSERT_EQ(own.rate, rate);
    ASSERT_EQ(own.channels, channels);
    EXPECT_EQ(own.failures, 0);
    Mp3Difference diff = Mp3Compare(ref, own);
    EXPECT_EQ(diff.lag, 0);
    EXPECT_GT(diff.compared, long(ref.samples.size()) / channels * 9 / 10);
    EXPECT_LT(diff.rms, kRmsLimit) << "worst " << diff.worst;
    EXPECT_LE(diff.worst, kMaxLimit) << "rms " << diff.rms;
  }
}

}  // namespace

TEST(Layer12Accuracy, TwolameLayerIIFilesDecodeWithinFullAccuracy) {
  struct Case {
    const char* name;
    int rate;
    int channels;
    const char* options;
  };
  // Rates and bit rates chosen to reach every allocation table: 48 kHz low
  // (8 subbands) and high (27), 44.1 kHz 56-80 (27) and 96+ (30), 32 kHz low
  // (12) and high (30), and the low-sampling-rate table.
  const Case kCases[] = {
      {"l2_48k_384_stereo", 48000, 2, "-b 384 -m s"}, {"l2_48k_64_mono", 48000, 1, "-b 48 -m m"},
      {"l2_44k_128_joint", 44100, 2, "-b 128 -m j"},  {"l2_44k_192_dual_crc", 44100, 2, "-b 192 -m d -p"},
      {"l2_32k_64_stereo", 32000, 2, "-b 64 -m s"},   {"l2_32k_192_mono", 32000, 1, "-b 192 -m m"},
      {"l2_24k_96_joint", 24000, 2, "-b 96 -m j"},    {"l2_22k_64_stereo", 22050, 2, "-b 64 -m s"},
      {"l2_16k_32_mono", 16000, 1, "-b 32 -m m"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = Mp3MakeFile(c.name, c.rate, c.channels, std::string("twolame --quiet ") + c.options);
    ASSERT_FALSE(path.empty());
    ExpectFullAccuracy(path, c.rate, c.channels);
  }
}

TEST(Layer12Accuracy, LayerIStreamsDecodeWithinFullAccuracy) {
  struct Case {
    const char* name;
    int version, rateIndex, bitrateIndex, mode, modeExtension;
    bool crc;
    int rate, channels;
  };
  const Case kCases[] = {
      {"l1_48k_384_stereo", 0, 1, 12, 0, 0, false, 48000, 2}, {"l1_44k_192_joint0", 0, 0, 6, 1, 0, true, 44100, 2},
      {"l1_32k_448_joint2", 0, 2, 14, 1, 2, false, 32000, 2}, {"l1_44k_128_mono", 0, 0, 4, 3, 0, false, 44100, 1},
      {"l1_m2_24k_256_dual", 1, 1, 14, 2, 0, true, 24000, 2}, {"l1_m2_16k_64_mono", 1, 2, 4, 3, 0, false, 16000, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = WriteFixture(std::string(c.name) + ".mp1", EncodeLayerI(c.version, c.rateIndex, c.bitrateIndex,
                                                                               c.mode, c.modeExtension, c.crc, 120));
    ExpectFullAccuracy(path, c.rate, c.channels);
  }
}

TEST(Layer12Decoder, FrameRules) {
  auto decoder = std::make_unique<MpegDecoder>();
  std::vector<float> pcm(MpegDecoder::kMaxSamples);
  // Sample counts: a single-channel layer I frame gives 384 values, a
  // two-channel layer II frame (silence) 2304.
  std::vector<uint8_t> mono = EncodeLayerI(0, 0, 4, 3, 0, false, 1);
  EXPECT_EQ(decoder->DecodeFrame(mono.data(), mono.size(), pcm.data(), true), 384);
  std::vector<uint8_t> layer2 = {0xFF, 0xFD, 0x90, 0x00};
  layer2.resize(417, 0);
  EXPECT_EQ(decoder->DecodeFrame(layer2.data(), layer2.size(), pcm.data(), true), 2304);
  // Without an output buffer a frame is taken: 1.
  EXPECT_EQ(decoder->DecodeFrame(layer2.data(), layer2.size(), nullptr, true), 1);
  EXPECT_EQ(decoder->DecodeFrame(mono.data(), mono.size(), nullptr, true), 1);

  // Rejected frames: layer I allocation 15, layer I scale factor 63, layer II
  // scale factor 63.
  std::vector<uint8_t> badAlloc = mono;
  badAlloc[4] = 0xF0;
  EXPECT_EQ(decoder->DecodeFrame(badAlloc.data(), badAlloc.size(), pcm.data(), true), kFrameRejected);
  std::vector<uint8_t> badScale(mono.size(), 0);
  std::copy(mono.begin(), mono.begin() + 4, badScale.begin());
  badScale[4] = 0x10;   // subband 0: allocation 1; the rest 0
  badScale[20] = 0xFC;  // its scale factor (bits 128..133): 63
  EXPECT_EQ(decoder->DecodeFrame(badScale.data(), badScale.size(), pcm.data(), true), kFrameRejected);
  badScale[20] = 0xF8;  // 62 is the smallest factor
  EXPECT_EQ(decoder->DecodeFrame(badScale.data(), badScale.size(), pcm.data(), true), 384);
  // Layer II, 160 kbit/s stereo at 44.1 kHz (80 kbit/s per channel: the
  // table of 27 subbands, nbal 4 for 0-10, 3 for 11-22, 2 for 23-26, so
  // 2 x 88 allocation bits): subband 0 left allocation 1, the other fields 0;
  // then scfsi (2 bits) 2 = one factor, which is 63.
  std::vector<uint8_t> bad2 = layer2;
  BitWriter w;
  w.Put(0x1, 4);
  w.Put(0, 2 * 88 - 4);
  w.Put(2, 2);
  w.Put(63, 6);
  std::copy(w.Bytes().begin(), w.Bytes().end(), bad2.begin() + 4);
  EXPECT_EQ(decoder->DecodeFrame(bad2.data(), bad2.size(), pcm.data(), true), kFrameRejected);
  bad2 = layer2;
  w = BitWriter();
  w.Put(0x1, 4);
  w.Put(0, 2 * 88 - 4);
  w.Put(2, 2);
  w.Put(10, 6);
  std::copy(w.Bytes().begin(), w.Bytes().end(), bad2.begin() + 4);
  EXPECT_EQ(decoder->DecodeFrame(bad2.data(), bad2.size(), pcm.data(), true), 2304);
}

TEST(Layer12Decoder, JointStereoSharesAllocationAndSamplesFromTheBound) {
  // Mode extension 0: subbands from 4 on carry one allocation and one sample
  // for both channels; with equal scale factors both channels come out equal
  // when subbands 0-3 are silent. Left and right factors differ in this
  // encoder, so compare shapes: right / left is one constant ratio.
  std::vector<uint8_t> joint = EncodeLayerI(0, 1, 12, 1, 0, false, 1);
  // Silence subbands 0-3 (their allocation fields are the first 8 x 4 bits):
  // rebuild with zero allocation there by hand.
  BitWriter w;
  w.Put(MpegFrameHeader::WordAt(joint.data()), 32);
  for (int sb = 0; sb < 4; ++sb) w.Put(0, 8);
  for (int sb = 4; sb < 32; ++sb) w.Put(sb < 12 ? 5 : 0, 4);
  for (int sb = 4; sb < 12; ++sb) {
    w.Put(10, 6);  // left
    w.Put(13, 6);  // right: 2^-1 of the left factor
  }
  for (int block = 0; block < 12; ++block)
    for (int sb = 4; sb < 12; ++sb) w.Put(uint32_t((block * 7 + sb * 5) % 63), 6);
  std::vector<uint8_t> frame = w.Bytes();
  frame.resize(joint.size(), 0);
  auto decoder = std::make_unique<MpegDecoder>(MpegFastPath::Plain);
  std::vector<float> pcm(MpegDecoder::kMaxSamples);
  ASSERT_EQ(decoder->DecodeFrame(frame.data(), frame.size(), pcm.data(), true), 768);
  double energy = 0;
  for (int i = 0; i < 384; ++i) {
    EXPECT_NEAR(pcm[2 * i + 1], 0.5f * pcm[2 * i], 1e-6) << i;
    energy += pcm[2 * i] * pcm[2 * i];
  }
  EXPECT_GT(energy, 1e-3);
}
