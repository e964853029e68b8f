// Layer III decoding on hand-built frames and stage inputs: rejected side
// information, the bit reservoir, cut-off frames, Huffman count1 limits,
// stereo processing and the antialias butterflies.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/sources/mp3/Layer3Reconstruction.h"
#include "audio/sources/mp3/Layer3Spectrum.h"
#include "audio/sources/mp3/MpegDecoder.h"
#include "audio/sources/mp3/tests/Mp3BitWriter.h"

namespace {

struct Granule {
  int part23 = 0, bigValues = 0, globalGain = 210, sfc = 0;
  int windowSwitching = 0, blockType = 0;
};

// An MPEG-1 44.1 kHz 128 kbit/s frame (417 bytes): mono (mode 3) or joint
// stereo (mode 1, extension `ext`); main data all zero.
std::vector<uint8_t> Frame(int mode, int ext, int mainDataBegin, const Granule (&g)[2][2]) {
  int channels = mode == 3 ? 1 : 2;
  Mp3BitWriter w;
  w.Put(0xFFFB9000u | uint32_t(mode) << 6 | uint32_t(ext) << 4, 32);
  w.Put(uint32_t(mainDataBegin), 9);
  w.Put(0, channels == 1 ? 5 : 3);
  w.Put(0, 4 * channels);  // scfsi
  for (int gr = 0; gr < 2; ++gr)
    for (int ch = 0; ch < channels; ++ch) {
      const Granule& x = g[gr][ch];
      w.Put(uint32_t(x.part23), 12);
      w.Put(uint32_t(x.bigValues), 9);
      w.Put(uint32_t(x.globalGain), 8);
      w.Put(uint32_t(x.sfc), 4);
      w.Put(uint32_t(x.windowSwitching), 1);
      if (x.windowSwitching) {
        w.Put(uint32_t(x.blockType), 2);
        w.Put(0, 1 + 10 + 9);
      } else {
        w.Put(0, 15 + 4 + 3);
      }
      w.Put(0, 3);
    }
  std::vector<uint8_t> frame = w.Bytes();
  frame.resize(417, 0);
  return frame;
}

const Granule kSilent[2][2] = {};

}  // namespace

TEST(Layer3Decoder, RejectsBadFramesAndSideInformation) {
  struct RejectCase {
    const char* what;
    int mode;
    Granule g[2][2];
  };
  Granule big;
  big.bigValues = 289;
  Granule switchedNormal;
  switchedNormal.windowSwitching = 1;
  Granule start, stop;
  start.windowSwitching = stop.windowSwitching = 1;
  start.blockType = 1;
  stop.blockType = 3;
  const RejectCase kCases[] = {
      {"big_values 289", 3, {{big, {}}, {{}, {}}}},
      {"window switching with block type 0", 3, {{{}, {}}, {switchedNormal, {}}}},
      {"joint stereo channels of different block types", 1, {{start, stop}, {{}, {}}}},
  };
  auto decoder = std::make_unique<MpegDecoder>();
  std::vector<float> pcm(MpegDecoder::kMaxSamples);
  for (const RejectCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> f = Frame(c.mode, 0, 0, c.g);
    EXPECT_EQ(decoder->DecodeFrame(f.data(), f.size(), pcm.data(), true), kFrameRejected);
  }
  // The same block types in both channels are fine.
  Granule same[2][2] = {{start, start}, {stop, stop}};
  std::vector<uint8_t> ok = Frame(1, 2, 0, same);
  EXPECT_EQ(decoder->DecodeFrame(ok.data(), ok.size(), pcm.data(), true), 2304);
  // A layer II frame goes to the layer II decoder (silence here); no whole
  // header is rejected.
  std::vector<uint8_t> layer2 = {0xFF, 0xFD, 0x90, 0x00};
  layer2.resize(417, 0);
  EXPECT_EQ(decoder->DecodeFrame(layer2.data(), layer2.size(), pcm.data(), true), 2304);
  EXPECT_EQ(decoder->Header().layer, 1);
  EXPECT_EQ(decoder->DecodeFrame(ok.data(), 3, pcm.data(), true), kFrameRejected);
  EXPECT_EQ(decoder->DecodeFrame(nullptr, 0, pcm.data(), true), kFrameRejected);
}

TEST(Layer3Decoder, ReservoirUnderflowNoOutputAndCutOffFrames) {
  auto decoder = std::make_unique<MpegDecoder>();
  std::vector<int16_t> pcm(MpegDecoder::kMaxSamples, 99);
  // After a reset a frame that reaches 10 bytes back finds nothing (0); the
  // next one finds its bytes in the first frame's data.
  std::vector<uint8_t> back = Frame(3, 0, 10, kSilent);
  EXPECT_EQ(decoder->DecodeFrame(back.data(), back.size(), pcm.data(), false), 0);
  EXPECT_EQ(decoder->DecodeFrame(back.data(), back.size(), pcm.data(), false), 1152);
  for (int i = 0; i < 1152; ++i) ASSERT_EQ(pcm[i], 0) << i;  // a silent frame is silent
  EXPECT_EQ(decoder->DecodeFrame(back.data(), back.size(), nullptr, false), 1);
  decoder->Reset();
  EXPECT_EQ(decoder->DecodeFrame(back.data(), back.size(), nullptr, false), 0);
  EXPECT_EQ(decoder->Header().SampleRate(), 44100);

  // Granules that use the whole main data (2 x 1584 bits of 396 bytes): cut
  // off after 100 bytes, the frame is decoded from zeros and answered -2.
  Granule full[2][2];
  full[0][0].part23 = full[1][0].part23 = 396 * 8 / 2;
  std::vector<uint8_t> f = Frame(3, 0, 0, full);
  decoder->Reset();
  EXPECT_EQ(decoder->DecodeFrame(f.data(), f.size(), pcm.data(), false), 1152);
  decoder->Reset();
  EXPECT_EQ(decoder->DecodeFrame(f.data(), 100, pcm.data(), false), kFrameCutOff);
}

TEST(Layer3Decoder, Count1StopsAtLine576AndDropsACrossingQuadruple) {
  // All-zero bits in count1 table B are quadruples (1, 1, 1, 1), 4 code
  // bits and 4 sign bits each; a global gain of 210 without scale factors
  // requantises them to 1.0.
  std::vector<uint8_t> zeros(1024, 0);
  Layer3GranuleInfo g;
  g.count1Table = 1;
  g.globalGain = 210;
  const Layer3ScaleFactors sf;
  const Layer3BandTable& bands = Layer3Bands(0, 0);
  std::vector<float> xr(576, -7.0f);
  BitReader r(zeros.data(), zeros.size());
  EXPECT_EQ(Layer3DecodeSpectrum(r, 4000, g, sf, bands, xr.data()), 576);  // bits remain, lines do not
  EXPECT_EQ(r.Position(), 4000u);
  for (float v : xr) ASSERT_EQ(v, 1.0f);
  BitReader r2(zeros.data(), zeros.size());
  EXPECT_EQ(Layer3DecodeSpectrum(r2, 12, g, sf, bands, xr.data()), 4);  // the second quadruple crosses bit 12
  EXPECT_EQ(r2.Position(), 12u);
  for (int i = 0; i < 576; ++i) ASSERT_EQ(xr[i], i < 4 ? 1.0f : 0.0f) << i;
  EXPECT_TRUE(Layer3HuffmanTablesValid());
}

TEST(Layer3Decoder, StereoProcessingByTable) {
  struct StereoCase {
    const char* what;
    int version, ext, position, maxPosition;
    bool intensityScale;
    float left, right;  // expected for left 0.5, right 0.25 (mid/side) or 0 (intensity)
  };
  const float k = 0.70710677f;
  const StereoCase kCases[] = {
      {"mid/side", 0, 2, 0, 0, false, (0.5f + 0.25f) * k, (0.5f - 0.25f) * k},
      {"MPEG-1 intensity position 7 is not coded", 0, 1, 7, 0, false, 0.5f, 0.0f},
      {"MPEG-1 intensity position 7 with mid/side", 0, 3, 7, 0, false, 0.5f * k, 0.5f * k},
      {"MPEG-1 intensity position 0 puts all right", 0, 1, 0, 0, false, 0.0f, 0.5f},
      {"MPEG-1 intensity position 3 halves", 0, 1, 3, 0, false, 0.25f, 0.25f},
      {"MPEG-2 largest position is not coded", 1, 1, 3, 3, false, 0.5f, 0.0f},
      {"MPEG-2 odd position lowers the left", 1, 1, 1, 3, false, 0.5f * std::pow(2.0f, -0.25f), 0.5f},
      {"MPEG-2 even position lowers the right", 1, 1, 2, 7, true, 0.5f, 0.5f * 0.70710677f},
  };
  for (const StereoCase& c : kCases) {
    SCOPED_TRACE(c.what);
    MpegFrameHeader h;
    ASSERT_TRUE(h.Parse(c.version == 0 ? 0xFFFB9040u : 0xFFF39040u));
    h.modeExtension = c.ext;
    Layer3GranuleInfo g;
    Layer3ScaleFactors sf;
    for (int b = 0; b < 23; ++b) {
      sf.longBand[b] = static_cast<uint8_t>(c.position);
      sf.longMaxPosition[b] = static_cast<uint8_t>(c.maxPosition);
    }
    sf.intensityScale = c.intensityScale;
    const Layer3BandTable& bands = Layer3Bands(c.version, 0);
    std::vector<float> l(576, 0.5f), r(576, (c.ext & 1) ? 0.0f : 0.25f);
    int countL = 576, countR = (c.ext & 1) ? 0 : 576;
    Layer3Stereo(h, g, sf, bands, l.data(), r.data(), &countL, &countR);
    EXPECT_FLOAT_EQ(l[100], c.left);
    EXPECT_FLOAT_EQ(r[100], c.right);
    EXPECT_EQ(countL, 576);
    EXPECT_EQ(countR, 576);
  }
}

// The top band (long 21, short 12) has no scale factor: it takes the
// position of the band below it, except in MPEG-2/2.5 when that band lies
// below the intensity region; then it takes the default position 0.
TEST(Layer3Decoder, TopBandTakesThePositionBelowItOrTheDefault) {
  struct TopCase {
    const char* what;
    int version;
    bool shortBlock;
    bool belowBusy;  // the right channel has a line in long band 20 (short band 11, window 0)
    int belowPosition;
    float left, right;  // of the top band (window 0), for left 0.5 and right 0 there
  };
  const float io = std::pow(2.0f, -0.25f);
  const TopCase kCases[] = {
      {"MPEG-2 long, band 20 intensity-coded", 1, false, false, 1, 0.5f * io, 0.5f},
      {"MPEG-2 long, band 20 coded normally", 1, false, true, 1, 0.5f, 0.5f},
      {"MPEG-2 short, band 11 intensity-coded", 1, true, false, 2, 0.5f, 0.5f * io},
      {"MPEG-2 short, band 11 coded normally", 1, true, true, 2, 0.5f, 0.5f},
      {"MPEG-1 long, band 20 coded normally", 0, false, true, 3, 0.25f, 0.25f},
      {"MPEG-1 short, band 11 coded normally", 0, true, true, 0, 0.0f, 0.5f},
  };
  for (const TopCase& c : kCases) {
    SCOPED_TRACE(c.what);
    MpegFrameHeader h;
    ASSERT_TRUE(h.Parse(c.version == 0 ? 0xFFFB9050u : 0xFFF39050u));  // joint stereo, intensity
    Layer3GranuleInfo g;
    g.windowSwitching = c.shortBlock;
    g.blockType = c.shortBlock ? 2 : 0;
    Layer3ScaleFactors sf;
    for (int b = 0; b < 23; ++b) sf.longMaxPosition[b] = 7;
    for (int b = 0; b < 13; ++b) sf.shortMaxPosition[b] = 7;
    sf.longBand[20] = uint8_t(c.belowPosition);
    for (int w = 0; w < 3; ++w) sf.shortBand[11][w] = uint8_t(c.belowPosition);
    const Layer3BandTable& bands = Layer3Bands(c.version, 0);
    std::vector<float> l(576, 0.5f), r(576, 0.0f);
    int top = bands.longStart[21];
    if (c.shortBlock) top = 3 * bands.shortStart[12];  // window 0's first line of band 12
    if (c.belowBusy) r[c.shortBlock ? 3 * bands.shortStart[11] : bands.longStart[20]] = 0.25f;
    int countL = 576, countR = 576;
    Layer3Stereo(h, g, sf, bands, l.data(), r.data(), &countL, &countR);
    EXPECT_FLOAT_EQ(l[top], c.left);
    EXPECT_FLOAT_EQ(r[top], c.right);
  }
}

TEST(Layer3Decoder, AntialiasButterfliesByBlockLayout) {
  struct AliasCase {
    const char* what;
    int blockType;
    bool mixed;
    bool crossesFirst, crossesSecond;  // boundary 1 (line 17 -> 18), boundary 2 (35 -> 36)
  };
  const AliasCase kCases[] = {
      {"long", 0, false, true, true},
      {"mixed", 2, true, true, false},
      {"short", 2, false, false, false},
  };
  for (const AliasCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Layer3GranuleInfo g;
    g.windowSwitching = c.blockType != 0;
    g.blockType = c.blockType;
    g.mixedBlock = c.mixed;
    std::vector<float> xr(576, 0.0f);
    xr[17] = 1.0f;
    xr[35] = 1.0f;
    Layer3Antialias(g, xr.data(), 36);
    EXPECT_EQ(xr[18] != 0.0f, c.crossesFirst);
    EXPECT_EQ(xr[36] != 0.0f, c.crossesSecond);
  }
}
