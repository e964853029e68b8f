// End to end: a generated PCM stream through a chain, the generic output, the
// waveOut device and the paced file sink, in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/system/contract/IAudioSystem.h"
#include "audio/system/genericout/IGenericOutput.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/PcmSignal.h"
#include "testsupport/audio/SinkPlaybackTest.h"
#include "zb_test_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

class PlaybackTest : public audiotest::SinkPlaybackTest {
 protected:
  // A chain from the PCM source to a waveOut endpoint made by class ID.
  void Build(const char16_t* url) {
    chain = system->CreateChain(false);
    ASSERT_NE(nullptr, chain);
    chain->ClearCandidates();
    IAudioModule* source = nullptr;
    IAudioModule* endpoint = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(pcmsignal::CLSID_PcmSource, IID_AudioModule,
                                           reinterpret_cast<void**>(&source), nullptr));
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_WaveOutOutput, IID_AudioModule, reinterpret_cast<void**>(&endpoint),
                                           nullptr));
    ASSERT_EQ(0, chain->AddStreamReader(source));
    ASSERT_EQ(0, chain->SetEndpoint(endpoint));
    source->Release();
    endpoint->Release();
    ASSERT_EQ(0, chain->Build(W(url), 100));
    Listen();
  }
  std::vector<uint8_t> Played() {
    std::ifstream in(sink, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(PlaybackTest, TenSecondsArriveByteForByteInRealTime) {
  Build(u"pcmsource://10");
  const Clock::time_point started = Clock::now();
  ASSERT_EQ(0, chain->Play(0.5));
  ASSERT_TRUE(listener->WaitFor(kNotifyEnded));
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // The sink is paced by the clock, so the stream cannot finish sooner than
  // real time allows; the upper bound only catches a stall (a loaded machine
  // may lag, and speed is measured by the benchmarks, not asserted here).
  RecordProperty("playback_seconds", std::to_string(seconds));
  EXPECT_GT(seconds, 9.5);
  EXPECT_LT(seconds, 20.0);

  const std::vector<uint8_t> played = Played();
  const uint64_t signal = 10ull * pcmsignal::kBytesPerSecond;
  ASSERT_GE(played.size(), signal);
  uint64_t firstWrong = signal;
  for (uint64_t i = 0; i < signal && firstWrong == signal; ++i)
    if (played[i] != pcmsignal::ByteAt(i)) firstWrong = i;
  EXPECT_EQ(signal, firstWrong);
  // The drain pads the last block with silence and nothing follows it.
  EXPECT_LT(played.size() - signal, 16384u);
  EXPECT_EQ(0u, played.size() % 16384);
  for (uint64_t i = signal; i < played.size(); ++i) ASSERT_EQ(0, played[i]) << i;
  const std::vector<int32_t> codes = listener->Codes();
  EXPECT_EQ(1, listener->Count(kNotifyFirstAudio));
  EXPECT_EQ(kNotifyEnded, codes.back());
}

TEST_F(PlaybackTest, StopReturnsWithinTheBufferLength) {
  Build(u"pcmsource://60");
  ASSERT_EQ(0, chain->Play(0.5));
  ASSERT_TRUE(listener->WaitFor(kNotifyFirstAudio));
  const Clock::time_point asked = Clock::now();
  ASSERT_EQ(0, chain->SetState(kStateStopped));
  const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
  EXPECT_LT(seconds, 1.2 + 0.05);  // "bufferlength" plus 50 ms
}

// Stopping while the thread is writing into the paused device, many times:
// every stop returns (the thread must see the stop before it refills the ring
// that the flush handed back).
TEST_F(PlaybackTest, EveryStopWhilePlayingReturns) {
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    Build(u"pcmsource://60");
    ASSERT_EQ(0, chain->Play(0.5));
    ASSERT_TRUE(listener->WaitFor(kNotifyFirstAudio));
    // Stops at different moments of the thread's work: some land while its
    // write waits for a block of the full ring.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * (i % 8)));
    ASSERT_EQ(0, chain->SetState(kStateStopped));
    ReleaseChain();
    listener->Clear();
  }
}

}  // namespace
