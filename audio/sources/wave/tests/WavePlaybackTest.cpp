// End to end: wave files made by sox play through a chain the audio system
// builds from its registered candidates (the file reader of zb2_audio_io.so,
// the decoder of zb2_audio_wave.so) into the generic output with the waveOut
// device, which writes to the paced file sink. What the sink heard must be
// the reference decoding of the file, followed only by the drain's silence.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/sources/wave/tests/WaveMedia.h"
#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/RecordingListener.h"
#include "testsupport/audio/SinkPlaybackTest.h"

namespace {

// Longer than the endpoint's buffer (1.2 s by default), so the device is
// playing when the stream ends (a stream shorter than the buffer is played
// out too: OggPlaybackTest.cpp).
constexpr double kSeconds = 1.6;

class WavePlayback : public audiotest::SinkPlaybackTest {
 protected:
  // Plays the file to its end; what the sink holds.
  std::vector<uint8_t> Play(const std::string& path, double seconds) {
    chain = system->CreateChain(false);
    EXPECT_NE(nullptr, chain);
    IAudioModule* endpoint = nullptr;
    EXPECT_EQ(0, QorClient::CreateInstance(CLSID_WaveOutOutput, IID_AudioModule, reinterpret_cast<void**>(&endpoint),
                                           nullptr));
    EXPECT_EQ(0, chain->SetEndpoint(endpoint));
    endpoint->Release();
    EXPECT_EQ(0, chain->Build(testsupport::Wide("file://" + path).Data(), 1000));
    Listen();
    EXPECT_EQ(0, chain->Play(0.5));
    const auto stall = std::chrono::duration<double>(2 * seconds + 5);
    EXPECT_TRUE(listener->WaitFor(kNotifyEnded, std::chrono::duration_cast<std::chrono::steady_clock::duration>(stall)))
        << "the stream did not end within 2x its duration + 5 s";
    EXPECT_EQ(0, listener->Count(kNotifyReadFailed));
    return WaveReadFile(sink);
  }

};

// Every byte after the reference is silence.
void ExpectSilenceFrom(const std::vector<uint8_t>& played, size_t from) {
  for (size_t i = from; i < played.size(); ++i) ASSERT_EQ(0, played[i]) << i;
}

TEST_F(WavePlayback, PcmFilePlaysItsDataChunk) {
  const std::string path = WaveMakeFile("play_pcm16", 44100, 2, "-e signed-integer -b 16", kSeconds);
  const std::vector<uint8_t> data = WaveReadChunks(WaveReadFile(path)).data;
  const std::vector<uint8_t> played = Play(path, kSeconds);
  ASSERT_GE(played.size(), data.size());
  EXPECT_EQ(0, std::memcmp(played.data(), data.data(), data.size()));
  ExpectSilenceFrom(played, data.size());
}

TEST_F(WavePlayback, ImaAdpcmFilePlaysAsSoxDecodesIt) {
  const std::string path = WaveMakeFile("play_ima", 22050, 2, "-e ima-adpcm", kSeconds);
  const std::vector<int16_t> sox = WaveSoxDecode16(path);
  const std::vector<uint8_t> played = Play(path, kSeconds);
  ASSERT_GE(played.size(), sox.size() * 2);
  EXPECT_EQ(0, std::memcmp(played.data(), sox.data(), sox.size() * 2));
}

}  // namespace
