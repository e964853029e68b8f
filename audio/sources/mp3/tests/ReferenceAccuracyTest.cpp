// Full-accuracy decoding against the reference decoder: every generated file
// decodes (float output) with an RMS difference below 2^-15 / sqrt(12) of
// full scale and no sample off by more than 2^-14, in both variants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Mp3Fixtures.h"

namespace {

struct AccuracyCase {
  const char* name;
  int rate;
  int channels;
  const char* lame;  // options; --resample pins the output rate
};

const AccuracyCase kCases[] = {
    {"m1_44k_128_joint", 44100, 2, "-b 128 -m j --resample 44.1"},
    {"m1_44k_vbr_joint", 44100, 2, "-V 2 -m j --resample 44.1"},
    {"m1_48k_320_stereo", 48000, 2, "-b 320 -m s --resample 48"},
    {"m1_48k_192_dual", 48000, 2, "-b 192 -m d --resample 48"},
    {"m1_32k_64_mono", 32000, 1, "-b 64 -m m --resample 32"},
    {"m1_32k_vbr_stereo", 32000, 2, "-V 6 -m s --resample 32"},
    {"m1_44k_32_mono", 44100, 1, "-b 32 -m m --resample 44.1"},
    {"m2_22k_64_joint", 22050, 2, "-b 64 -m j --resample 22.05"},
    {"m2_24k_vbr_mono", 24000, 1, "-V 5 -m m --resample 24"},
    {"m2_16k_8_mono", 16000, 1, "-b 8 -m m --resample 16"},
    {"m2_24k_160_stereo", 24000, 2, "-b 160 -m s --resample 24"},
    {"m25_11k_32_stereo", 11025, 2, "-b 32 -m s --resample 11.025"},
    {"m25_12k_24_joint", 12000, 2, "-b 24 -m j --resample 12"},
    {"m25_8k_16_mono", 8000, 1, "-b 16 -m m --resample 8"},
    {"m25_8k_vbr_joint", 8000, 2, "-V 4 -m j --resample 8"},
};

}  // namespace

TEST(ReferenceAccuracy, GeneratedFilesDecodeWithinFullAccuracy) {
  const double kRmsLimit = std::pow(2.0, -15) / std::sqrt(12.0);
  const double kMaxLimit = std::pow(2.0, -14);
  for (const AccuracyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = Mp3MakeFile(c.name, c.rate, c.channels, std::string("lame --quiet ") + c.lame);
    ASSERT_FALSE(path.empty()) << "could not make " << c.name;
    DecodedAudio ref = Mp3ReferenceDecode(path);
    ASSERT_EQ(ref.rate, c.rate);
    ASSERT_EQ(ref.channels, c.channels);
    ASSERT_GT(ref.samples.size(), 4096u);
    std::vector<uint8_t> bytes = Mp3ReadFile(path);
    for (MpegFastPath variant : {MpegFastPath::Sse, MpegFastPath::Plain}) {
      SCOPED_TRACE(variant == MpegFastPath::Sse ? "sse" : "plain");
      DecodedAudio own = Mp3OwnDecode(bytes, variant);
      ASSERT_EQ(own.rate, c.rate);
      ASSERT_EQ(own.channels, c.channels);
      EXPECT_EQ(own.failures, 0);
      Mp3Difference diff = Mp3Compare(ref, own);
      EXPECT_EQ(diff.lag, 0) << "both decoders skip the same frames, so no delay is expected";
      long refFrames = static_cast<long>(ref.samples.size()) / c.channels;
      ASSERT_GT(diff.compared, refFrames * 9 / 10);
      EXPECT_LT(diff.rms, kRmsLimit) << "worst " << diff.worst;
      EXPECT_LE(diff.worst, kMaxLimit) << "rms " << diff.rms;
    }
  }
}
