// The audio tap, made as the media chain makes it (the visual handler's class, IID_VisualFilter):
// packets pass unchanged, PCM is stored by instance at the endpoint's byte position (64-bit, from
// the real or the integer "throughbytes"), only while prebuffering or playing, older audio is pruned
// without underflow at the start, and an instance heard out leaves the store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/system/contract/ICallbackSink.h"
#include "audio/system/modulebase/MediaSystemErrors.h"
#include "framework/foundation/TextCompare.h"
#include "testsupport/audio/AudioTestSupport.h"
#include "testsupport/audio/PositionChain.h"
#include "testsupport/audio/QueuedPacketPin.h"
#include "visual/IVisualFilter.h"
#include "visual/IVisualHandler.h"

namespace {

using testsupport::PositionChain;
using testsupport::QueuedPacketPin;

AudioFormatFields Pcm(int rate, int channels, int bits, bool isFloat = false) {
  return {FORMAT_PcmAudio, rate, channels, bits, uint8_t(isFloat), uint8_t(1)};
}

// frames frames in which every sample of frame i reduces to the 8-bit value i % 100 (channel 1)
// and its negation (channel 2 and beyond).
std::vector<uint8_t> Frames(const AudioFormatFields& f, uint32_t frames, uint32_t from = 0) {
  const int bytes = f.bitsPerSample / 8;
  std::vector<uint8_t> out(size_t(frames) * size_t(f.channels) * size_t(bytes));
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < f.channels; ++c) {
      const int v = int((from + i) % 100) * (c == 0 ? 1 : -1);
      uint8_t* p = out.data() + (size_t(i) * size_t(f.channels) + size_t(c)) * size_t(bytes);
      if (f.isFloat) {
        const float s = float(v) / 127.0f;
        std::memcpy(p, &s, 4);
      } else {
        const int64_t s = int64_t(v) * (int64_t(1) << (8 * (bytes - 1)));
        for (int b = 0; b < bytes; ++b) p[b] = uint8_t(uint64_t(s) >> (8 * b));
      }
    }
  }
  return out;
}

class VisualFilterTest : public audiotest::BoundTest {
 protected:
  void SetUp() override {
    BoundTest::SetUp();
    m_pool = testsupport::PacketPool();
    ASSERT_NE(nullptr, m_pool);
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualHandler,
                                             reinterpret_cast<void**>(&m_handler), nullptr));
    ASSERT_EQ(kOk, m_handler->GetAudioStore(&m_store));
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualFilter, reinterpret_cast<void**>(&m_tap),
                                             nullptr));
    IAudioInputPin* in = nullptr;
    ASSERT_EQ(kOk, m_tap->GetInput(&in, 0));
    ASSERT_EQ(kOk, in->Connect(&m_pin));
    ASSERT_EQ(kOk, m_tap->GetOutput(&m_out, 0));
    ASSERT_EQ(kOk, m_tap->SetChain(&m_chain));
    ASSERT_EQ(kOk, m_tap->StateChange(kStatePlaying));
  }
  void TearDown() override {
    if (m_tap) m_tap->Release();
    if (m_handler) m_handler->Release();
    if (m_pool) m_pool->Release();
    BoundTest::TearDown();
  }
  // Queues one packet of the instance and pulls it through the tap; the tap's answer.
  int Pass(const AudioFormatFields& f, const std::vector<uint8_t>& bytes, uint32_t instance,
           AudioPacket** passed = nullptr) {
    AudioPacket* packet = testsupport::MakePcmPacket(m_pool, f, bytes.data(), bytes.size());
    packet->instanceId = instance;
    m_pin.Push(packet);
    AudioPacket* out = nullptr;
    const int rc = m_out->GetPacket(&out);
    if (passed) *passed = out;
    if (out) {
      EXPECT_EQ(packet, out) << "the same packet passes";
      EXPECT_EQ(0, std::memcmp(out->data, bytes.data(), bytes.size())) << "unchanged";
      out->Release();
    }
    return rc;
  }
  std::vector<int8_t> Stored(uint32_t instance, uint32_t channel, uint64_t position, uint32_t count,
                             int32_t* answer = nullptr) {
    std::vector<int8_t> samples(count);
    const int32_t rc = m_store->ReadSamples(instance, channel, position, count, samples.data());
    if (answer) *answer = rc;
    return rc == VIS_SAMPLES_OK ? samples : std::vector<int8_t>();
  }

  IPacketAllocator* m_pool = nullptr;
  IVisualHandler* m_handler = nullptr;
  IVisAudioStore* m_store = nullptr;
  IAudioModule* m_tap = nullptr;
  IAudioOutputPin* m_out = nullptr;
  QueuedPacketPin m_pin;
  PositionChain m_chain;
};

std::vector<int8_t> Expected(uint32_t from, uint32_t count, int sign) {
  std::vector<int8_t> v;
  for (uint32_t i = 0; i < count; ++i) v.push_back(int8_t(int((from + i) % 100) * sign));
  return v;
}

TEST_F(VisualFilterTest, EveryPcmLayoutIsStoredAtTheEndpointsPosition) {
  const struct {
    const char* what;
    AudioFormatFields format;
  } cases[] = {{"16-bit stereo", Pcm(44100, 2, 16)},
               {"24-bit stereo", Pcm(48000, 2, 24)},
               {"32-bit mono", Pcm(44100, 1, 32)},
               {"float stereo", Pcm(96000, 2, 32, true)},
               {"8-bit unsigned mono", {FORMAT_PcmAudio, 8000, 1, 8, 0, 0}}};
  uint32_t instance = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AudioFormatFields& f = c.format;
    ++instance;
    const uint64_t frameBytes = uint64_t(f.channels * f.bitsPerSample / 8);
    m_chain.merged.through = 1000 * int64_t(frameBytes);
    if (f.bitsPerSample == 8) {
      // Unsigned 8-bit: the samples are offset by 0x80.
      std::vector<uint8_t> bytes = {0x80, 0xFF, 0x00, 0x81};
      ASSERT_EQ(kOk, Pass(f, bytes, instance));
      EXPECT_EQ((std::vector<int8_t>{0, 127, -128, 1}), Stored(instance, 0, 1000, 4));
      continue;
    }
    ASSERT_EQ(kOk, Pass(f, Frames(f, 300), instance));
    ASSERT_EQ(kOk, Pass(f, Frames(f, 300, 300), instance));
    int32_t channels = 0, rate = 0, bits = 0;
    bool isFloat = false;
    ASSERT_TRUE(m_store->GetFormat(instance, &channels, &rate, &bits, &isFloat));
    EXPECT_EQ(f.channels, channels);
    EXPECT_EQ(f.sampleRate, rate);
    EXPECT_EQ(f.bitsPerSample, bits);
    EXPECT_EQ(f.isFloat != 0, isFloat);
    // The first packet at the position of its writing; the second follows it, across the border.
    const uint64_t start = 1000 * frameBytes;
    EXPECT_EQ(Expected(0, 600, 1), Stored(instance, 0, start, 600));
    if (f.channels == 2) {
      EXPECT_EQ(Expected(250, 100, -1), Stored(instance, 1, start + 250 * frameBytes, 100));
    }
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(m_store->GetRange(instance, &first, &last));
    EXPECT_EQ(start, first);
    EXPECT_EQ(start + 300 * frameBytes, last);
    m_store->RemoveInstance(instance);
  }
}

TEST_F(VisualFilterTest, PositionsBeyondTheIntegerRangeComeFromTheRealCount) {
  const AudioFormatFields f = Pcm(44100, 2, 16);
  const struct {
    const char* what;
    bool answersReal;
    int64_t through;
    uint64_t stored;  // where the packet is stored
  } cases[] = {
      {"seven hours: past 2^32 bytes", true, int64_t(7) * 3600 * 176400, uint64_t(7) * 3600 * 176400},
      {"an endpoint of integers only", false, 123456, 123456},
  };
  uint32_t instance = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_chain.merged.answersReal = c.answersReal;
    m_chain.merged.through = c.through;
    ASSERT_EQ(kOk, Pass(f, Frames(f, 1000), ++instance));
    ASSERT_EQ(kOk, Pass(f, Frames(f, 1000, 1000), instance));
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(m_store->GetRange(instance, &first, &last));
    EXPECT_EQ(c.stored, first);
    EXPECT_EQ(c.stored + 4000, last);
    VisData block;
    ASSERT_EQ(1, m_store->ReadBlock(instance, 0, c.stored + 4000, VIS_FLAG_SPECTRUM, &block));
    EXPECT_EQ(Expected(1000 - 512, 512, 1), std::vector<int8_t>(block.waveform[0], block.waveform[0] + 512));
    EXPECT_EQ(uint32_t((c.stored + 4000 - 2048) * 1000 / 176400), block.time);
  }
}

TEST_F(VisualFilterTest, OnlyAudioBeingPlayedIsStoredAndOnlyPcmPasses) {
  const AudioFormatFields f = Pcm(44100, 2, 16);
  for (int32_t state : {kStateStopped, kStatePaused}) {
    ASSERT_EQ(kOk, m_tap->StateChange(state));
    ASSERT_EQ(kOk, Pass(f, Frames(f, 100), 5));
    EXPECT_FALSE(m_store->GetFormat(5, nullptr, nullptr, nullptr, nullptr)) << "state " << state;
  }
  ASSERT_EQ(kOk, m_tap->StateChange(kStatePrebuffering));
  ASSERT_EQ(kOk, Pass(f, Frames(f, 100), 5));
  EXPECT_TRUE(m_store->GetFormat(5, nullptr, nullptr, nullptr, nullptr));
  // A packet that is not PCM (a byte stream) is refused.
  const AudioFormatFields mp3 = {FORMAT_ByteStream, 44100, 2, 0, 0, 0};
  uint8_t bytes[16] = {};
  AudioPacket* packet = testsupport::MakePcmPacket(m_pool, mp3, bytes, sizeof bytes);
  packet->instanceId = 5;
  m_pin.Push(packet);
  AudioPacket* out = nullptr;
  EXPECT_EQ(MediaSystemError(kMsIncompatibleFormat), m_out->GetPacket(&out));
  if (out) out->Release();
  // An upstream error is handed on.
  m_pin.failWith = kErrReadFailed;
  out = nullptr;
  EXPECT_EQ(kErrReadFailed, m_out->GetPacket(&out));
}

TEST_F(VisualFilterTest, AboutASecondBeforeThePositionHeardIsKeptFromTheStreamsStartOn) {
  const AudioFormatFields f = Pcm(1000, 1, 8);  // one byte a millisecond
  m_chain.merged.bufferBytes = 500;
  // At the start, through (what was written) is less than a second and the buffer: nothing is
  // old enough to go, not everything.
  for (int packet = 0; packet < 10; ++packet) {
    m_chain.merged.through = packet * 100;
    ASSERT_EQ(kOk, Pass(f, std::vector<uint8_t>(100, 0x90), 1));
  }
  uint64_t first = 1, last = 0;
  ASSERT_TRUE(m_store->GetRange(1, &first, &last));
  EXPECT_EQ(0u, first);
  EXPECT_EQ(900u, last);
  // At 2000 bytes written, what starts before 2000 - 1000 - 500 goes.
  m_chain.merged.through = 2000;
  ASSERT_EQ(kOk, Pass(f, std::vector<uint8_t>(100, 0x90), 1));
  ASSERT_TRUE(m_store->GetRange(1, &first, &last));
  EXPECT_EQ(500u, first);
  EXPECT_EQ(1000u, last);  // the store's own position goes on from the previous packet
}

TEST_F(VisualFilterTest, AnInstanceHeardOutLeavesTheStore) {
  const AudioFormatFields f = Pcm(44100, 2, 16);
  IModuleProperties* settings = nullptr;
  ASSERT_EQ(kOk, m_tap->QueryInterface(IID_ModuleProperties, reinterpret_cast<void**>(&settings), false, nullptr));
  int32_t visualId = -1;
  ASSERT_EQ(kOk, Pass(f, Frames(f, 100), 1));
  ASSERT_EQ(kOk, settings->GetInt(W(u"visualid"), &visualId));
  EXPECT_EQ(1, visualId);
  // The next stream is decoded while the first is still heard: both are kept.
  m_chain.merged.through = 400;
  ASSERT_EQ(kOk, Pass(f, Frames(f, 100), 2));
  ASSERT_EQ(kOk, settings->GetInt(W(u"visualid"), &visualId));
  EXPECT_EQ(2, visualId);
  EXPECT_TRUE(m_store->GetFormat(1, nullptr, nullptr, nullptr, nullptr));
  uint64_t first = 0;
  ASSERT_TRUE(m_store->GetRange(2, &first, nullptr));
  EXPECT_EQ(400u, first) << "a new instance starts where its first packet is written";
  // The endpoint moved on to the second: the first goes.
  ASSERT_NE(nullptr, m_chain.sink);
  ASSERT_EQ(kOk, m_chain.sink->Notify(&m_chain, kNotifyInstanceIdChanged, 0, 2));
  EXPECT_FALSE(m_store->GetFormat(1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(m_store->GetFormat(2, nullptr, nullptr, nullptr, nullptr));
  // The tap's module properties.
  TString<unsigned short> name;
  ASSERT_EQ(kOk, settings->GetString(W(u"modulename"), &name));
  EXPECT_EQ(0, CompareTextWithA(name, "Zimbrel2VisualFilter", TextCase::Exact));
  // Leaving the chain unregisters the sink.
  ASSERT_EQ(kOk, m_tap->SetChain(nullptr));
  EXPECT_EQ(nullptr, m_chain.sink);
  m_store->RemoveInstance(2);
}

}  // namespace
