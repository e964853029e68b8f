// Full-accuracy decoding against the reference decoder: every stream of the
// table decodes, in 16-bit and in float output, with an RMS difference from
// the reference decoder's own output of the same form below 2^-15 / sqrt(12)
// of full scale and no sample off by more than 2^-14, in every fast-path
// level. The streams
// reach MPEG-1, MPEG-2 and MPEG-2.5, layers I to III, single channel, stereo,
// joint stereo (mid/side and intensity) and dual channel: layer III files
// from lame, layer II files from twolame, and layer I and intensity-coded
// layer III streams from the tests' own encoders (Mp3TestStreams.h).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Mp3Fixtures.h"
#include "audio/sources/mp3/tests/Mp3TestStreams.h"

namespace {

// The file a row decodes, and the file whose reference decoding it must
// match (the same one, but for streams whose sound the reference decoder
// reads otherwise: then a stream of the same sound in another form).
struct Stream {
  std::string path;
  std::string referencePath;
};

struct AccuracyCase {
  const char* name;
  int rate;
  int channels;
  std::function<Stream(const char* name, int rate, int channels)> make;
};

// A signal encoded by lame or twolame with the given options.
auto Encoded(const char* encoder, const char* options) {
  return [=](const char* name, int rate, int channels) {
    const std::string path = Mp3MakeFile(name, rate, channels, std::string(encoder) + " --quiet " + options);
    return Stream{path, path};
  };
}
auto Lame(const char* options) { return Encoded("lame", options); }
auto Twolame(const char* options) { return Encoded("twolame", options); }

// A layer I stream of 120 frames: version 0 MPEG-1 / 1 MPEG-2, the header's
// indexes and mode.
auto LayerI(int version, int rateIndex, int bitrateIndex, int mode, int modeExtension, bool crc) {
  return [=](const char* name, int, int) {
    const std::string path = Mp3WriteFixture(
        std::string(name) + ".mp1", EncodeLayerI(version, rateIndex, bitrateIndex, mode, modeExtension, crc, 120));
    return Stream{path, path};
  };
}

// An intensity-coded layer III stream. MPEG-2/2.5 long blocks have frames
// whose top band is intensity-coded alone while the band below it is coded
// normally; the reference decoder takes the band below's scale factor as the
// top band's position there, so its reference is the stream's explicit form
// (the top band coded in both channels), which has the sound of the default
// position.
auto Intensity(uint32_t header, int blockType, uint32_t seed) {
  return [=](const char* name, int, int) {
    IntensityStreamKind kind{header, blockType, 60, seed};
    const std::string path = Mp3WriteFixture(std::string(name) + ".mp3", MakeIntensityStream(kind));
    const bool mpeg1 = ((header >> 19) & 3) == 3;
    if (mpeg1 || blockType == 2) return Stream{path, path};
    kind.explicitTopBand = true;
    return Stream{path, Mp3WriteFixture(std::string(name) + "_explicit.mp3", MakeIntensityStream(kind))};
  };
}

const AccuracyCase kCases[] = {
    // Layer III from lame; --resample pins the output rate.
    {"m1_44k_128_joint", 44100, 2, Lame("-b 128 -m j --resample 44.1")},
    {"m1_44k_vbr_joint", 44100, 2, Lame("-V 2 -m j --resample 44.1")},
    {"m1_48k_320_stereo", 48000, 2, Lame("-b 320 -m s --resample 48")},
    {"m1_48k_192_dual", 48000, 2, Lame("-b 192 -m d --resample 48")},
    {"m1_32k_64_mono", 32000, 1, Lame("-b 64 -m m --resample 32")},
    {"m1_32k_vbr_stereo", 32000, 2, Lame("-V 6 -m s --resample 32")},
    {"m1_44k_32_mono", 44100, 1, Lame("-b 32 -m m --resample 44.1")},
    {"m2_22k_64_joint", 22050, 2, Lame("-b 64 -m j --resample 22.05")},
    {"m2_24k_vbr_mono", 24000, 1, Lame("-V 5 -m m --resample 24")},
    {"m2_16k_8_mono", 16000, 1, Lame("-b 8 -m m --resample 16")},
    {"m2_24k_160_stereo", 24000, 2, Lame("-b 160 -m s --resample 24")},
    {"m25_11k_32_stereo", 11025, 2, Lame("-b 32 -m s --resample 11.025")},
    {"m25_12k_24_joint", 12000, 2, Lame("-b 24 -m j --resample 12")},
    {"m25_8k_16_mono", 8000, 1, Lame("-b 16 -m m --resample 8")},
    {"m25_8k_vbr_joint", 8000, 2, Lame("-V 4 -m j --resample 8")},
    // Layer III with intensity stereo (joint stereo, mode extension 1 or 3).
    {"is_m1_48k_long", 48000, 2, Intensity(0xFFFBE450u, 0, 4)},
    {"is_m1_48k_short", 48000, 2, Intensity(0xFFFBE450u, 2, 5)},
    {"is_m2_24k_long", 24000, 2, Intensity(0xFFF3E450u, 0, 1)},
    {"is_ms_m2_24k_long", 24000, 2, Intensity(0xFFF3E470u, 0, 2)},
    {"is_m2_24k_short", 24000, 2, Intensity(0xFFF3E450u, 2, 3)},
    {"is_m25_12k_long", 12000, 2, Intensity(0xFFE3A450u, 0, 6)},
    // Layer II from twolame. Rates and bit rates chosen to reach every
    // allocation table: 48 kHz low (8 subbands) and high (27), 44.1 kHz 56-80
    // (27) and 96+ (30), 32 kHz low (12) and high (30), and the
    // low-sampling-rate table.
    {"l2_48k_384_stereo", 48000, 2, Twolame("-b 384 -m s")},
    {"l2_48k_64_mono", 48000, 1, Twolame("-b 48 -m m")},
    {"l2_44k_128_joint", 44100, 2, Twolame("-b 128 -m j")},
    {"l2_44k_192_dual_crc", 44100, 2, Twolame("-b 192 -m d -p")},
    {"l2_32k_64_stereo", 32000, 2, Twolame("-b 64 -m s")},
    {"l2_32k_192_mono", 32000, 1, Twolame("-b 192 -m m")},
    {"l2_24k_96_joint", 24000, 2, Twolame("-b 96 -m j")},
    {"l2_22k_64_stereo", 22050, 2, Twolame("-b 64 -m s")},
    {"l2_16k_32_mono", 16000, 1, Twolame("-b 32 -m m")},
    // Layer I from the tests' encoder.
    {"l1_48k_384_stereo", 48000, 2, LayerI(0, 1, 12, 0, 0, false)},
    {"l1_44k_192_joint0", 44100, 2, LayerI(0, 0, 6, 1, 0, true)},
    {"l1_32k_448_joint2", 32000, 2, LayerI(0, 2, 14, 1, 2, false)},
    {"l1_44k_128_mono", 44100, 1, LayerI(0, 0, 4, 3, 0, false)},
    {"l1_m2_24k_256_dual", 24000, 2, LayerI(1, 1, 14, 2, 0, true)},
    {"l1_m2_16k_64_mono", 16000, 1, LayerI(1, 2, 4, 3, 0, false)},
};

}  // namespace

TEST(ReferenceAccuracy, StreamsDecodeWithinFullAccuracy) {
  const double kRmsLimit = std::pow(2.0, -15) / std::sqrt(12.0);
  const double kMaxLimit = std::pow(2.0, -14);
  for (const AccuracyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const Stream stream = c.make(c.name, c.rate, c.channels);
    ASSERT_FALSE(stream.path.empty()) << "could not make " << c.name;
    const std::vector<uint8_t> bytes = Mp3ReadFile(stream.path);
    for (PcmOutput output : {PcmOutput::k16Bit, PcmOutput::kFloat}) {
      SCOPED_TRACE(output == PcmOutput::kFloat ? "float" : "16-bit");
      const DecodedAudio ref = Mp3ReferenceDecode(stream.referencePath, output);
      ASSERT_EQ(ref.rate, c.rate);
      ASSERT_EQ(ref.channels, c.channels);
      ASSERT_GT(ref.samples.size(), 4096u);
      for (MpegFastPath variant : Mp3TestLevels()) {
        SCOPED_TRACE(MpegFastPathName(variant));
        const DecodedAudio own = Mp3OwnDecode(bytes, variant, output);
        ASSERT_EQ(own.rate, c.rate);
        ASSERT_EQ(own.channels, c.channels);
        EXPECT_EQ(own.failures, 0);
        const Mp3Difference diff = Mp3Compare(ref, own);
        EXPECT_EQ(diff.lag, 0) << "both decoders skip the same frames, so no delay is expected";
        const long refFrames = static_cast<long>(ref.samples.size()) / c.channels;
        ASSERT_GT(diff.compared, refFrames * 9 / 10);
        EXPECT_LT(diff.rms, kRmsLimit) << "worst " << diff.worst;
        EXPECT_LE(diff.worst, kMaxLimit) << "rms " << diff.rms;
      }
    }
  }
}
