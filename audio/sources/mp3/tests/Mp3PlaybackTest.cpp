// End to end: an MP3 made by lame plays through a chain the audio system
// builds from its registered candidates (the file reader of zb2_audio_io.so,
// the decoder of zb2_audio_mp3.so) into the generic output with the waveOut
// device, which writes to the paced file sink. The captured 16-bit PCM must
// match the reference decoder's own 16-bit output of the same file within the
// accuracy bound; and the stream must take its own duration in wall time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Mp3Fixtures.h"
#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/RecordingListener.h"
#include "testsupport/audio/SinkPlaybackTest.h"
#include "zb_test_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// The fixture's listener hears the chain; its waits have a deadline so a
// stall fails the test instead of hanging it.
using Mp3Playback = audiotest::SinkPlaybackTest;

TEST_F(Mp3Playback, LameFilePlaysThroughTheChainAsTheReferenceDecodesIt) {
  const std::string path = Mp3MakeFile("play_44k_128_joint", 44100, 2, "lame --quiet -b 128 -m j --resample 44.1", 3.2);
  ASSERT_FALSE(path.empty());
  const DecodedAudio ref = Mp3ReferenceDecode(path, PcmOutput::k16Bit);
  ASSERT_EQ(44100, ref.rate);
  ASSERT_EQ(2, ref.channels);
  const double duration = double(ref.samples.size() / 2) / ref.rate;

  // The readers and decoders registered in their categories are the
  // candidates; only the endpoint is named.
  chain = system->CreateChain(false);
  ASSERT_NE(nullptr, chain);
  IAudioModule* endpoint = nullptr;
  ASSERT_EQ(
      0, QorClient::CreateInstance(CLSID_WaveOutOutput, IID_AudioModule, reinterpret_cast<void**>(&endpoint), nullptr));
  ASSERT_EQ(0, chain->SetEndpoint(endpoint));
  endpoint->Release();
  ASSERT_EQ(0, chain->Build(testsupport::Wide("file://" + path).Data(), 1000));
  Listen();

  const Clock::time_point started = Clock::now();
  ASSERT_EQ(0, chain->Play(0.5));
  const auto stall = std::chrono::duration<double>(2 * duration + 5);
  ASSERT_TRUE(listener->WaitUntil(kNotifyEnded, started + std::chrono::duration_cast<Clock::duration>(stall)))
      << "the stream did not end within 2x its duration + 5 s";
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // The sink is paced by the clock: the stream cannot end sooner than real
  // time allows. Speed is the benchmarks' business, not asserted here.
  RecordProperty("duration_seconds", std::to_string(duration));
  RecordProperty("playback_seconds", std::to_string(seconds));
  EXPECT_GT(seconds, 0.95 * duration);

  std::ifstream in(sink, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DecodedAudio played;
  played.rate = 44100;
  played.channels = 2;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const int16_t s = int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1]) << 8));
    played.samples.push_back(float(s) / 32768.0f);
  }
  ASSERT_GE(played.samples.size(), ref.samples.size()) << "every sample reaches the sink";
  const Mp3Difference diff = Mp3Compare(ref, played);
  RecordProperty("lag_frames", std::to_string(diff.lag));
  // lame's Info frame is metadata: no silence comes first.
  ASSERT_EQ(0, diff.lag);
  EXPECT_EQ(long(ref.samples.size() / 2), diff.compared);
  EXPECT_LT(diff.rms, std::pow(2.0, -15) / std::sqrt(12.0)) << "worst " << diff.worst;
  EXPECT_LE(diff.worst, std::pow(2.0, -14)) << "rms " << diff.rms;
  // What follows the stream is the drain's silence.
  for (size_t i = ref.samples.size() + 2 * size_t(diff.lag); i < played.samples.size(); ++i)
    ASSERT_EQ(0.0f, played.samples[i]) << i;
}

// A complete file of fewer frames than probing looks at (a short sound) is
// taken by the chain: lame's Info frame and the first 1, 3 or 7 audio frames
// of a file build a chain with the decoder, which plays to its end. (What the
// decoder makes of them is checked packet by packet in Mp3ModuleTest.cpp.)
TEST_F(Mp3Playback, ShortCompleteFilesBuildAChainAndPlayToTheEnd) {
  const std::string path = Mp3MakeFile("play_44k_128_short", 44100, 2, "lame --quiet -b 128 -m j --resample 44.1", 1.2);
  ASSERT_FALSE(path.empty());
  const std::vector<uint8_t> bytes = Mp3ReadFile(path);
  // Frame starts, the Info frame first.
  std::vector<size_t> starts;
  for (size_t at = 0;;) {
    MpegFrameHeader h;
    const int64_t found = MpegFindFrame(bytes.data(), bytes.size(), at, 0, &h);
    if (found == kNoFrameFound) break;
    starts.push_back(size_t(found));
    at = size_t(found) + size_t(h.FrameLength());
  }
  ASSERT_GT(starts.size(), 9u);
  for (int frames : {1, 3, 7}) {
    SCOPED_TRACE(testing::Message() << frames << " frames");
    const std::string shortPath =
        Mp3WriteFixture("play_short_" + std::to_string(frames) + ".mp3",
                        std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(starts[size_t(frames) + 1])));
    QorPtr<testsupport::RecordingListener> ended = testsupport::RecordingListener::Make();
    chain = system->CreateChain(false);
    ASSERT_NE(nullptr, chain);
    IAudioModule* endpoint = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_WaveOutOutput, IID_AudioModule, reinterpret_cast<void**>(&endpoint),
                                           nullptr));
    ASSERT_EQ(0, chain->SetEndpoint(endpoint));
    endpoint->Release();
    ASSERT_EQ(0, chain->Build(testsupport::Wide("file://" + shortPath).Data(), 1000)) << "the decoder takes the file";
    ASSERT_EQ(0, chain->RegisterCallback(ended.Get(), 1));
    ASSERT_EQ(0, chain->Play(0.5));
    EXPECT_TRUE(ended->WaitFor(kNotifyEnded, std::chrono::seconds(10)));
    chain->SetState(kStateStopped);
    chain->Release();
    chain = nullptr;
  }
}

}  // namespace
