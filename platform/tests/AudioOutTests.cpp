// The block-queue audio device over the paced file sink, and over ALSA through its "file" plugin.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AudioOut.h"
#include "platform/Event.h"
#include "platform/Time.h"
#include "platform/tests/PlatformTestHelpers.h"
#include "testsupport/TestSupport.h"

using namespace platform;
using platform_test::ReadWholeFile;
using platform_test::WriteWholeFile;
using testsupport::ScopedEnv;
using testsupport::ScopedTempDir;

namespace {

template <class Cond>
void WaitUntil(Cond cond) {
  while (!cond()) SleepMs(1);
}

PcmFormat Format(uint32_t rate, uint16_t channels, uint16_t bits, bool isFloat = false, bool isSigned = true,
                 uint16_t blockAlign = 0) {
  PcmFormat f;
  f.sampleRate = rate;
  f.channels = channels;
  f.bitsPerSample = bits;
  f.isFloat = isFloat;
  f.isSigned = isSigned;
  f.blockAlign = blockAlign;
  return f;
}

// A seeded byte stream that no two offsets of a short period share, so misplaced bytes show.
std::string Signal(size_t length, uint32_t seed) {
  std::string s(length, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < length; ++i) {
    x = x * 1664525u + 1013904223u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// Blocks over pieces of one buffer, of the sizes given in turn (0 included), until it is covered.
std::vector<std::unique_ptr<AudioBlock>> Cut(const std::string& data, const std::vector<size_t>& sizes) {
  std::vector<std::unique_ptr<AudioBlock>> blocks;
  size_t at = 0;
  for (size_t k = 0; at < data.size() || blocks.empty(); ++k) {
    size_t n = std::min(sizes[k % sizes.size()], data.size() - at);
    auto b = std::make_unique<AudioBlock>();
    b->data = reinterpret_cast<const uint8_t*>(data.data()) + at;
    b->length = n;
    blocks.push_back(std::move(b));
    at += n;
  }
  return blocks;
}

// Writes every block, then waits on the event until all are done, checking each time that blocks
// become done strictly in order; then waits until the whole length has been heard. The blocks are
// read from the last one back while the device goes on marking them: once one is seen done, every
// earlier one, read after it, must be done too.
void PlayAll(BlockAudioDevice& dev, Event& done, std::vector<std::unique_ptr<AudioBlock>>& blocks, uint64_t total) {
  for (auto& b : blocks) ASSERT_TRUE(dev.Write(b.get()));
  for (;;) {
    size_t doneCount = 0;
    for (size_t k = blocks.size(); k-- > 0;) {
      const bool isDone = blocks[k]->done.load(std::memory_order_acquire);
      if (doneCount > 0) {
        ASSERT_TRUE(isDone) << "block " << k << " is pending after a later one was done";
      } else if (isDone) {
        doneCount = k + 1;
      }
    }
    if (doneCount == blocks.size()) break;
    done.Wait(100);
  }
  WaitUntil([&] { return dev.BytePosition() >= total; });
  EXPECT_EQ(dev.BytePosition(), total);
}

class FileSinkTest : public ::testing::Test {
 protected:
  FileSinkTest() : m_out(m_folder / "out.raw"), m_sink("ZB2_AUDIO_SINK", ("file:" + m_out).c_str()) {}
  // Opens 8000 Hz unsigned 8-bit mono (8000 bytes a second), queues the signal in blocks of
  // blockSize and waits until playing has begun.
  void StartSlow(BlockAudioDevice& dev, const std::string& signal, size_t blockSize,
                 std::vector<std::unique_ptr<AudioBlock>>* blocks) {
    *blocks = Cut(signal, {blockSize});
    ASSERT_EQ(dev.Open(0, Format(8000, 1, 8, false, false), &m_done), AudioOpenResult::Ok);
    for (auto& b : *blocks) ASSERT_TRUE(dev.Write(b.get()));
    WaitUntil([&] { return dev.BytePosition() > 0; });
  }

  ScopedTempDir m_folder;
  std::string m_out;
  ScopedEnv m_sink;
  Event m_done{EventReset::Auto};
};

}  // namespace

TEST(PcmFormatTest, ValidityAndFrameBytes) {
  struct Case {
    PcmFormat format;
    uint32_t frameBytes;  // 0: refused
  } cases[] = {
      {Format(44100, 2, 16), 4},
      {Format(8000, 1, 8, false, false), 1},      // unsigned 8-bit
      {Format(8000, 1, 8), 1},                    // signed 8-bit
      {Format(48000, 2, 24), 6},                  // packed
      {Format(48000, 2, 24, false, true, 8), 8},  // in 4-byte containers
      {Format(96000, 6, 32), 24},
      {Format(44100, 2, 32, true), 8},
      {Format(44100, 2, 16, true), 0},          // float of 16 bits
      {Format(44100, 2, 16, false, false), 0},  // unsigned 16-bit
      {Format(44100, 2, 12), 0},
      {Format(44100, 0, 16), 0},
      {Format(500, 2, 16), 0},
      {Format(44100, 2, 16, false, true, 6), 0},  // block align that does not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format.sampleRate << " Hz " << c.format.channels << " ch "
                                      << c.format.bitsPerSample << " bits align " << c.format.blockAlign);
    EXPECT_EQ(c.format.FrameBytes(), c.frameBytes);
    EXPECT_EQ(c.format.IsValid(), c.frameBytes != 0);
  }
  PcmFormat f = Format(44100, 2, 16);
  f.avgBytesPerSecond = 176400;
  EXPECT_TRUE(f.IsValid());
  EXPECT_EQ(f.BytesPerSecond(), 176400u);
  f.avgBytesPerSecond = 176000;
  EXPECT_FALSE(f.IsValid());
}

TEST(ScaleSamplesTest, EachSampleFormatOnLeftAndRight) {
  // Stereo frames of two samples; left gain 0x8000 (about half), right gain 0 (silence).
  struct Case {
    const char* what;
    PcmFormat format;
    std::vector<uint8_t> in, out;
  } cases[] = {
      {"u8", Format(8000, 2, 8, false, false), {0xFF, 0x10}, {0xBF, 0x80}},
      {"s8", Format(8000, 2, 8), {0x80, 0x7F}, {0xC0, 0x00}},
      {"s16", Format(8000, 2, 16), {0x00, 0x80, 0xFF, 0x7F}, {0x00, 0xC0, 0x00, 0x00}},
      {"s24 packed", Format(8000, 2, 24), {0x00, 0x00, 0x80, 0x01, 0x00, 0x00}, {0xC0, 0xFF, 0xBF, 0x00, 0x00, 0x00}},
      {"s24 in 4",
       Format(8000, 2, 24, false, true, 8),
       {0x00, 0x00, 0x80, 0xFF, 1, 0, 0, 0},
       {0xC0, 0xFF, 0xBF, 0xFF, 0, 0, 0, 0}},
      {"s32",
       Format(8000, 2, 32),
       {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F},
       {0x00, 0xC0, 0xFF, 0xBF, 0, 0, 0, 0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = c.in;
    ScaleSamples(bytes.data(), bytes.size(), c.format, 0x8000, 0);
    // The gain 0x8000 / 0xFFFF is a hair above one half: the most negative sample times it, truncated
    // toward zero, is an exact half up to 16 bits, and 2^-16 more than a half at 24 and 32 bits
    // (2^23 × 2^15 / 65535 = 4194368.001).
    EXPECT_EQ(bytes, c.out);
    bytes = c.in;
    ScaleSamples(bytes.data(), bytes.size(), c.format, 0xFFFF, 0xFFFF);
    EXPECT_EQ(bytes, c.in) << "unity changes nothing";
  }
  float in[3] = {1.0f, -0.5f, 0.25f};  // two channels and a trailing partial frame
  float f[3] = {1.0f, -0.5f, 0.25f};
  ScaleSamples(reinterpret_cast<uint8_t*>(f), 10, Format(8000, 2, 32, true), 0, 0xFFFF);
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[1], in[1]);
  EXPECT_EQ(f[2], in[2]) << "the partial frame is left alone";
}

TEST_F(FileSinkTest, ListsOneDeviceAndRefusesWhatItCannotOpen) {
  EXPECT_EQ(BlockAudioDevice::DeviceCount(), 1);
  std::string name;
  ASSERT_TRUE(BlockAudioDevice::DeviceName(0, &name));
  EXPECT_EQ(name, "file:" + m_out);
  EXPECT_FALSE(BlockAudioDevice::DeviceName(1, &name));
  EXPECT_EQ(BlockAudioDevice::Query(0, Format(44100, 2, 16)), AudioOpenResult::Ok);
  EXPECT_EQ(BlockAudioDevice::Query(0, Format(44100, 2, 12)), AudioOpenResult::BadFormat);
  EXPECT_EQ(BlockAudioDevice::Query(1, Format(44100, 2, 16)), AudioOpenResult::NoDevice);
  EXPECT_EQ(PathKind(m_out.c_str()), kPathMissing) << "a query touches no file";

  BlockAudioDevice dev;
  AudioBlock block;
  uint8_t byte = 0;
  block.data = &byte;
  block.length = 1;
  EXPECT_FALSE(dev.Write(&block)) << "not open";
  EXPECT_FALSE(dev.Pause());
  EXPECT_FALSE(dev.Reset());
  dev.Close();  // closing a closed device does nothing
  EXPECT_EQ(dev.Open(0, Format(44100, 2, 12), &m_done), AudioOpenResult::BadFormat);
  EXPECT_EQ(dev.Open(1, Format(44100, 2, 16), &m_done), AudioOpenResult::NoDevice);
  ASSERT_EQ(dev.Open(0, Format(44100, 2, 16), &m_done), AudioOpenResult::Ok);
  EXPECT_EQ(dev.Open(0, Format(44100, 2, 16), &m_done), AudioOpenResult::Failed) << "open already";
  EXPECT_FALSE(dev.Write(nullptr));
  AudioBlock noData;
  noData.length = 4;
  EXPECT_FALSE(dev.Write(&noData));
  dev.Close();
  EXPECT_FALSE(dev.IsOpen());
}

TEST_F(FileSinkTest, PlaysEveryBlockInOrderInRealTime) {
  // One second of 44100 Hz 16-bit stereo, in blocks that split frames and include an empty one.
  const std::string signal = Signal(176400, 1);
  auto blocks = Cut(signal, {16384, 3, 0, 7001, 16384, 1});
  BlockAudioDevice dev;
  ASSERT_EQ(dev.Open(0, Format(44100, 2, 16), &m_done), AudioOpenResult::Ok);
  int64_t start = PerformanceCounter();
  PlayAll(dev, m_done, blocks, signal.size());
  // Pacing makes it last about a second; only a loose upper bound, this machine may be busy.
  EXPECT_LT(PerformanceCounter() - start, 5 * PerformanceFrequency());
  dev.Close();
  EXPECT_TRUE(ReadWholeFile(m_out) == signal) << "the file holds exactly the blocks, in order";

  // A reopen appends.
  const std::string more = Signal(8000, 2);
  auto moreBlocks = Cut(more, {4096});
  ASSERT_EQ(dev.Open(0, Format(8000, 1, 8, false, false), &m_done), AudioOpenResult::Ok);
  PlayAll(dev, m_done, moreBlocks, more.size());
  dev.Close();
  EXPECT_TRUE(ReadWholeFile(m_out) == signal + more);
}

TEST_F(FileSinkTest, PauseHoldsRestartGoesOnResetReturnsEveryBlock) {
  // Four seconds queued: far more than plays during the test's steps.
  const std::string signal = Signal(32000, 3);
  BlockAudioDevice dev;
  std::vector<std::unique_ptr<AudioBlock>> blocks;
  ASSERT_NO_FATAL_FAILURE(StartSlow(dev, signal, 4000, &blocks));

  ASSERT_TRUE(dev.Pause());
  EXPECT_TRUE(dev.Pause()) << "a second pause changes nothing";
  uint64_t held = dev.BytePosition();
  SleepMs(50);
  EXPECT_EQ(dev.BytePosition(), held) << "the clock stands still while paused";
  ASSERT_TRUE(dev.Restart());
  EXPECT_TRUE(dev.Restart());
  WaitUntil([&] { return dev.BytePosition() > held; });
  EXPECT_FALSE(blocks.back()->done.load()) << "the last block is far from played";

  // Reset while paused: every block done at once, the position back at 0, still paused.
  ASSERT_TRUE(dev.Pause());
  uint64_t heard = dev.BytePosition();
  ASSERT_TRUE(dev.Reset());
  for (auto& b : blocks) EXPECT_TRUE(b->done.load(std::memory_order_acquire));
  EXPECT_TRUE(m_done.Wait(0)) << "the event tells of the returned blocks";
  EXPECT_EQ(dev.BytePosition(), 0u);

  const std::string after = Signal(800, 4);
  auto afterBlocks = Cut(after, {800});
  ASSERT_TRUE(dev.Write(afterBlocks[0].get()));
  SleepMs(30);
  EXPECT_EQ(dev.BytePosition(), 0u) << "paused through the reset";
  ASSERT_TRUE(dev.Restart());
  WaitUntil([&] { return afterBlocks[0]->done.load() && dev.BytePosition() == after.size(); });
  dev.Close();
  // What was heard before the reset, then the block after it; the dropped rest never sounded.
  EXPECT_TRUE(ReadWholeFile(m_out) == signal.substr(0, heard) + after);
}

TEST_F(FileSinkTest, ResetAndCloseReturnPromptlyWhileBusy) {
  // Ten seconds queued; Reset and Close must not wait for them (a loose bound: half of that).
  const std::string signal = Signal(80000, 5);
  BlockAudioDevice dev;
  std::vector<std::unique_ptr<AudioBlock>> blocks;
  ASSERT_NO_FATAL_FAILURE(StartSlow(dev, signal, 16384, &blocks));
  int64_t start = PerformanceCounter();
  ASSERT_TRUE(dev.Reset());
  for (auto& b : blocks) EXPECT_TRUE(b->done.load(std::memory_order_acquire));
  for (auto& b : blocks) ASSERT_TRUE(dev.Write(b.get()));
  dev.Close();
  for (auto& b : blocks) EXPECT_TRUE(b->done.load(std::memory_order_acquire)) << "Close returns them";
  EXPECT_LT(PerformanceCounter() - start, 5 * PerformanceFrequency());
  EXPECT_LT(ReadWholeFile(m_out).size(), signal.size());
}

TEST_F(FileSinkTest, VolumeScalesTheDevicesCopyOnly) {
  // 16-bit stereo: left at 0 (silence), right at unity.
  const std::string signal = Signal(8000 * 4 / 10, 6);
  auto blocks = Cut(signal, {1000});
  BlockAudioDevice dev;
  ASSERT_EQ(dev.Open(0, Format(8000, 2, 16), &m_done), AudioOpenResult::Ok);
  uint16_t left = 1, right = 1;
  dev.GetVolume(&left, &right);
  EXPECT_EQ(left, 0xFFFF);
  EXPECT_EQ(right, 0xFFFF);
  dev.SetVolume(0, 0xFFFF);
  dev.GetVolume(&left, &right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 0xFFFF);
  const std::string original = signal;
  PlayAll(dev, m_done, blocks, signal.size());
  dev.Close();
  EXPECT_TRUE(signal == original) << "the caller's blocks are untouched";
  std::string expected = signal;
  for (size_t i = 0; i < expected.size(); i += 4) expected[i] = expected[i + 1] = 0;
  EXPECT_TRUE(ReadWholeFile(m_out) == expected);
}

TEST(AlsaOutTest, OneSecondThroughTheFilePluginArrivesIdentical) {
  ScopedTempDir folder;
  const std::string out = folder / "out.raw";
  const std::string conf = folder / "asoundrc";
  ASSERT_TRUE(WriteWholeFile(conf,
                             "</usr/share/alsa/alsa.conf>\n"
                             "pcm.zbtest {\n"
                             "  type file\n"
                             "  slave.pcm \"null\"\n"
                             "  file \"" +
                                 out +
                                 "\"\n"
                                 "  format \"raw\"\n"
                                 "  hint { show on description \"Zimbrel test sink\" }\n"
                                 "}\n"));
  ScopedEnv config("ALSA_CONFIG_PATH", conf.c_str());
  ScopedEnv sink("ZB2_AUDIO_SINK", nullptr);
  if (PathKind("/usr/share/alsa/alsa.conf") != kPathFile) {
    GTEST_SKIP() << "ALSA's configuration /usr/share/alsa/alsa.conf is missing";
  }

  std::string name;
  ASSERT_TRUE(BlockAudioDevice::DeviceName(0, &name));
  EXPECT_EQ(name, "default");
  int device = -1;
  for (int i = 1; i < BlockAudioDevice::DeviceCount(); ++i) {
    if (BlockAudioDevice::DeviceName(i, &name) && name == "Zimbrel test sink") device = i;
  }
  if (device < 0) GTEST_SKIP() << "ALSA lists no \"zbtest\" device from the private configuration";

  PcmFormat format = Format(44100, 2, 16);
  BlockAudioDevice dev;
  Event done(EventReset::Auto);
  AudioOpenResult r = dev.Open(device, format, &done);
  if (r != AudioOpenResult::Ok) {
    GTEST_SKIP() << "ALSA's file or null plugin is not available here (open answered " << static_cast<int>(r) << ")";
  }
  const std::string signal = Signal(176400, 7);
  auto blocks = Cut(signal, {16384, 5});
  PlayAll(dev, done, blocks, signal.size());
  ASSERT_TRUE(dev.Pause());
  ASSERT_TRUE(dev.Restart());
  dev.Close();
  EXPECT_TRUE(ReadWholeFile(out) == signal) << "got " << ReadWholeFile(out).size() << " bytes";
}
