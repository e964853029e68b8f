// Frame headers, sync and timing: the header check and frame lengths by a
// table of header words, the frame search over garbage, Xing headers and the
// timing arithmetic, and walks over generated layer II and layer III files.
#include <gtest/gtest.h>

#include <vector>

#include "Mp3Fixtures.h"
#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/sources/mp3/MpegTiming.h"
#include "audio/sources/mp3/XingHeader.h"

namespace {

// version bits (3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5), layer bits (3 I, 2 II, 1 III).
uint32_t Word(int versionBits, int layerBits, int bitrateIndex, int rateIndex, int padding = 0, int mode = 0,
              bool crc = false) {
  return 0xFFE00000u | uint32_t(versionBits) << 19 | uint32_t(layerBits) << 17 | uint32_t(crc ? 0 : 1) << 16 |
         uint32_t(bitrateIndex) << 12 | uint32_t(rateIndex) << 10 | uint32_t(padding) << 9 | uint32_t(mode) << 6;
}

void Put(std::vector<uint8_t>& b, uint32_t w) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(w >> s));
}

struct HeaderCase {
  uint32_t word;
  bool valid;
  int version, layer, rate, bitrate, length, samples;
  float durationMs;
};

const HeaderCase kHeaders[] = {
    {Word(3, 1, 9, 0), true, 0, 2, 44100, 128000, 417, 1152, 26.122449f},
    {Word(3, 1, 9, 0, 1), true, 0, 2, 44100, 128000, 418, 1152, 26.122449f},
    {Word(3, 1, 14, 1), true, 0, 2, 48000, 320000, 960, 1152, 24.0f},
    {Word(3, 1, 1, 2, 0, 3), true, 0, 2, 32000, 32000, 144, 1152, 36.0f},
    {Word(2, 1, 8, 0), true, 1, 2, 22050, 64000, 208, 576, 26.122449f},
    {Word(2, 1, 1, 1, 0, 3), true, 1, 2, 24000, 8000, 24, 576, 24.0f},  // 24 bytes hold header and side info
    {Word(0, 1, 1, 2, 0, 3), true, 2, 2, 8000, 8000, 72, 576, 72.0f},
    {Word(3, 2, 10, 1), true, 0, 1, 48000, 192000, 576, 1152, 24.0f},
    {Word(3, 3, 1, 0), true, 0, 0, 44100, 32000, 32, 384, 8.707483f},
    {Word(3, 3, 1, 0, 1), true, 0, 0, 44100, 32000, 36, 384, 8.707483f},  // layer I pads by 4 bytes
    {Word(2, 2, 8, 2), true, 1, 1, 16000, 64000, 576, 1152, 72.0f},
    {Word(3, 1, 0, 0), false, 0, 0, 0, 0, 0, 0, 0.0f},   // free format
    {Word(3, 1, 15, 0), false, 0, 0, 0, 0, 0, 0, 0.0f},  // bitrate index 15
    {Word(3, 1, 9, 3), false, 0, 0, 0, 0, 0, 0, 0.0f},   // sampling-rate index 3
    {Word(0, 2, 9, 0), false, 0, 0, 0, 0, 0, 0, 0.0f},   // MPEG-2.5 layer II
    {Word(0, 3, 9, 0), false, 0, 0, 0, 0, 0, 0, 0.0f},   // MPEG-2.5 layer I
    {Word(1, 1, 9, 0), false, 0, 0, 0, 0, 0, 0, 0.0f},   // reserved version
    {Word(3, 0, 9, 0), false, 0, 0, 0, 0, 0, 0, 0.0f},   // reserved layer
    {0xFFFFFF00u, false, 0, 0, 0, 0, 0, 0, 0.0f},
    {0x7FFA9000u, false, 0, 0, 0, 0, 0, 0, 0.0f},  // no sync
};

}  // namespace

TEST(MpegFrameHeader, CheckFieldsAndLengthsByTable) {
  for (const HeaderCase& c : kHeaders) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    MpegFrameHeader h;
    ASSERT_EQ(MpegFrameHeader::Check(c.word), c.valid);
    ASSERT_EQ(h.Parse(c.word), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.layer, c.layer);
    EXPECT_EQ(h.SampleRate(), c.rate);
    EXPECT_EQ(h.Bitrate(), c.bitrate);
    EXPECT_EQ(h.FrameLength(), c.length);
    EXPECT_EQ(h.SamplesPerFrame(), c.samples);
    EXPECT_FLOAT_EQ(h.DurationMs(), c.durationMs);
    EXPECT_TRUE(h.IsUsableLength());
  }
}

TEST(MpegFrameHeader, FieldsSideInfoAndReference) {
  MpegFrameHeader h;
  ASSERT_TRUE(h.Parse(Word(3, 1, 9, 0, 0, 1, true) | 0x20 | 0x0C | 0x1));  // joint, ext 2, copyright, original
  EXPECT_TRUE(h.crc);
  EXPECT_EQ(h.mode, 1);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.modeExtension, 2);
  EXPECT_TRUE(h.copyright && h.original);
  EXPECT_EQ(h.emphasis, 1);
  EXPECT_EQ(h.SideInfoLength(), 32);
  EXPECT_EQ(h.DataLength(), 417 - 4 - 2 - 32);
  ASSERT_TRUE(h.Parse(Word(3, 1, 9, 0) | 0x2));  // reserved emphasis 2 keeps the field
  EXPECT_EQ(h.emphasis, 1);
  ASSERT_TRUE(h.Parse(Word(2, 1, 8, 0, 0, 3)));
  EXPECT_EQ(h.SideInfoLength(), 9);

  uint32_t ref = Word(3, 1, 9, 0);
  EXPECT_TRUE(MpegFrameHeader::Check(Word(3, 1, 11, 0, 1, 3, true), ref));  // bitrate, padding, mode, CRC may change
  EXPECT_FALSE(MpegFrameHeader::Check(Word(3, 1, 9, 1), ref));              // sampling rate may not
  EXPECT_FALSE(MpegFrameHeader::Check(Word(3, 2, 9, 0), ref));              // nor the layer
  EXPECT_FALSE(MpegFrameHeader::Check(Word(2, 1, 9, 0), ref));              // nor the version
}

TEST(MpegFrameHeader, FindFrameSkipsGarbageAndFalseSyncs) {
  const uint32_t w = Word(3, 1, 9, 0);                                  // 417 bytes
  std::vector<uint8_t> b = {0x00, 0x12, 0xFF, 0xFB, 0x90, 0x00, 0x33};  // a false sync at 2
  size_t first = b.size();
  for (int f = 0; f < 3; ++f) {
    Put(b, w);
    b.resize(b.size() + 413, 0);
  }
  MpegFrameHeader h;
  EXPECT_EQ(MpegFindFrame(b.data(), b.size(), 0, 0, &h), int64_t(first));
  EXPECT_EQ(h.FrameLength(), 417);
  EXPECT_EQ(MpegFindFrame(b.data(), b.size(), first + 1, w, &h), int64_t(first + 417));
  // The last frame has nothing after it and is accepted.
  EXPECT_EQ(MpegFindFrame(b.data(), b.size(), first + 418, w, &h), int64_t(first + 834));
  EXPECT_EQ(MpegFindFrame(b.data(), b.size(), first + 835, w, &h), kNoFrameFound);
  // A reference of another sampling rate finds nothing; a free-format stream yields no frame.
  EXPECT_EQ(MpegFindFrame(b.data(), b.size(), 0, Word(3, 1, 9, 1), &h), kNoFrameFound);
  std::vector<uint8_t> freeFormat;
  for (int f = 0; f < 4; ++f) {
    Put(freeFormat, Word(3, 1, 0, 0));
    freeFormat.resize(freeFormat.size() + 300, 0);
  }
  EXPECT_EQ(MpegFindFrame(freeFormat.data(), freeFormat.size(), 0, 0, &h), kNoFrameFound);
  EXPECT_EQ(MpegFindFrame(nullptr, 0, 0, 0, &h), kNoFrameFound);
}

TEST(MpegFrameHeader, XingHeaderAndTiming) {
  // A stereo MPEG-1 frame with a Xing tag at 36: frames, bytes, table, scale.
  std::vector<uint8_t> b;
  Put(b, Word(3, 1, 9, 0));
  b.resize(36, 0);
  for (char ch : std::string("Xing")) b.push_back(static_cast<uint8_t>(ch));
  Put(b, 0xF);
  Put(b, 1000);
  Put(b, 417000);
  b.resize(b.size() + 100, 0);
  Put(b, 78);
  b.resize(512, 0);
  XingHeader xing;
  ASSERT_TRUE(xing.Parse(b.data(), b.size()));
  EXPECT_EQ(xing.frames, 1000u);
  EXPECT_EQ(xing.bytes, 417000u);
  EXPECT_EQ(xing.vbrScale, 78);
  EXPECT_EQ(xing.averageBitrate, 127706u);  // 417 * 44100 / 144, truncated
  EXPECT_FALSE(xing.Parse(b.data(), 511));  // fewer than 512 bytes
  b[37] = 'a';                              // "Xang" is no tag
  EXPECT_FALSE(xing.Parse(b.data(), b.size()));
  b[36] = 'I', b[37] = 'n', b[38] = 'f', b[39] = 'o';
  EXPECT_TRUE(xing.Parse(b.data(), b.size()));

  MpegTiming timing;
  XingHeader none;
  EXPECT_EQ(timing.SeekToTime(0, none, 1000), MpegTiming::kNoPosition);  // no frame yet
  MpegFrameHeader h;
  ASSERT_TRUE(h.Parse(Word(3, 1, 9, 0)));
  for (int i = 0; i < 10; ++i) timing.AddFrame(h);
  EXPECT_FALSE(timing.IsVbr());
  EXPECT_EQ(timing.AverageKbps(none), 128u);
  EXPECT_NEAR(timing.DecodeTimeMs(), 261.22449, 1e-3);
  // 100 frames of 417 bytes remain: 100 * 26.122449 = 2612 ms, plus the 261 decoded.
  EXPECT_EQ(timing.TotalTimeMs(none, 4170 + 41700, 4170), 2873u);
  EXPECT_EQ(timing.TotalTimeMs(none, 0, 0), 0u);  // unknown length
  EXPECT_EQ(timing.TotalTimeMs(none, -1, 0), 0u);
  EXPECT_EQ(timing.TotalTimeMs(xing, 0, 0), 26122u);  // Xing: 1000 frames whatever the length
  // Seek to 1 s: frame 1000 / 26.122449 - 1 = 37, at 37 * 417 bytes.
  EXPECT_EQ(timing.SeekToTime(1000, none, 100000), 37 * 417);
  EXPECT_EQ(timing.DecodeTimeMs(), 1000.0);
  EXPECT_EQ(timing.SeekToTime(10, none, 100000), 0);  // inside the first frame: the start
  EXPECT_EQ(timing.SeekToTime(0, none, 100000), 0);
  EXPECT_EQ(timing.DecodeTimeMs(), 0.0);
  EXPECT_EQ(timing.SeekToTime(5000, none, 0), 0);  // unknown length: no move
  ASSERT_TRUE(h.Parse(Word(3, 1, 10, 0)));
  timing.AddFrame(h);
  EXPECT_TRUE(timing.IsVbr());
}

TEST(MpegFrameHeader, WalksGeneratedStreams) {
  struct StreamCase {
    const char* name;
    int rate, channels;
    const char* encoder;
    int layer;
  };
  const StreamCase kStreams[] = {
      {"walk_l2_48k", 48000, 2, "twolame --quiet -b 192", 1},
      {"walk_l2_24k", 24000, 1, "twolame --quiet -b 64 -m m", 1},
      {"walk_l3_vbr", 44100, 2, "lame --quiet -V 4 --resample 44.1", 2},
  };
  for (const StreamCase& s : kStreams) {
    SCOPED_TRACE(s.name);
    std::string path = Mp3MakeFile(s.name, s.rate, s.channels, s.encoder, 1.2);
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes = Mp3ReadFile(path);
    size_t at = 0;
    uint32_t reference = 0;
    int frames = 0;
    MpegTiming timing;
    for (;;) {
      MpegFrameHeader h;
      int64_t found = MpegFindFrame(bytes.data(), bytes.size(), at, reference, &h);
      if (found < 0) break;
      // Frames follow each other without gaps.
      if (frames > 0) {
        ASSERT_EQ(size_t(found), at);
      }
      ASSERT_EQ(h.layer, s.layer);
      ASSERT_EQ(h.SampleRate(), s.rate);
      ASSERT_EQ(h.channels, s.channels);
      reference = MpegFrameHeader::WordAt(bytes.data() + found);
      at = size_t(found) + size_t(h.FrameLength());
      timing.AddFrame(h);
      ++frames;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_NEAR(timing.DecodeTimeMs(), 1200.0, 100.0);
    if (s.layer == 2) {
      XingHeader xing;
      ASSERT_TRUE(xing.Parse(bytes.data(), bytes.size()));
      EXPECT_NEAR(double(xing.frames), double(frames), 1.0);
      EXPECT_TRUE(timing.IsVbr());
    }
  }
}
