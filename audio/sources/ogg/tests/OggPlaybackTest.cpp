// End to end: Ogg Vorbis files play through a chain the audio system builds
// from its registered candidates (the file reader of zb2_audio_io.so, the
// decoder of zb2_audio_ogg.so) into the generic output with the waveOut
// device, which writes to the paced file sink. The sink must hear oggdec's
// decoding of the file, followed only by silence; a chained file switches
// the device to each link's format (the output's event 5, never event 4).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/sources/ogg/tests/OggMedia.h"
#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/RecordingListener.h"
#include "testsupport/audio/SinkPlaybackTest.h"

namespace {

// Each link longer than the endpoint's buffer (1.2 s by default), so the
// device is playing when a link ends.
constexpr double kLinkSeconds = 1.6;

class OggPlayback : public audiotest::SinkPlaybackTest {
 protected:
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
    EXPECT_EQ(0, listener->Count(kNotifyFormatRefused));
    return OggReadFile(sink);
  }
  void ExpectHeard(const std::vector<uint8_t>& played, const std::vector<uint8_t>& reference) {
    ASSERT_GE(played.size(), reference.size());
    EXPECT_EQ(0, std::memcmp(played.data(), reference.data(), reference.size()));
    for (size_t i = reference.size(); i < played.size(); ++i) ASSERT_EQ(0, played[i]) << i;
  }
};

TEST_F(OggPlayback, FilePlaysAsOggdecDecodesIt) {
  const std::string path = OggMakeFile("play", 44100, 2, kLinkSeconds);
  ExpectHeard(Play(path, kLinkSeconds), OggReferenceDecode(path));
}

// A stream shorter than the endpoint's buffer ends while the chain is still
// prebuffering: it is heard in full all the same, and the chain's start that
// follows finds nothing to fail on.
TEST_F(OggPlayback, FileShorterThanTheBufferIsHeardInFull) {
  constexpr double kShortSeconds = 0.3;
  const std::string path = OggMakeFile("play_short", 44100, 2, kShortSeconds);
  ExpectHeard(Play(path, kShortSeconds), OggReferenceDecode(path));
}

// The decoder's side of a chained stream is tested in OggDecoderTests.cpp
// (each packet of one link, event 5 at the link); here the device follows: the
// waveOut device plays the first link out, reopens for the second link's rate
// and sounds again.
TEST_F(OggPlayback, ChainedFileSwitchesTheDeviceAtTheLink) {
  const std::string first = OggMakeFile("play_first", 44100, 2, kLinkSeconds);
  const std::string second = OggMakeFile("play_second", 22050, 2, kLinkSeconds);
  const std::string path = OggChain("play_chained", {first, second});
  const std::vector<uint8_t> a = OggReferenceDecode(first), b = OggReferenceDecode(second);
  const std::vector<uint8_t> played = Play(path, 2 * kLinkSeconds);
  // The first link, the drain's silence up to its last block, then the second link.
  ASSERT_GE(played.size(), a.size() + b.size());
  EXPECT_EQ(0, std::memcmp(played.data(), a.data(), a.size()));
  size_t at = a.size();
  while (at < played.size() && played[at] == 0 && std::memcmp(&played[at], b.data(), 64) != 0) ++at;
  ASSERT_LE(at + b.size(), played.size());
  EXPECT_EQ(0, std::memcmp(&played[at], b.data(), b.size()));
  // Event 5 three times: the decoder's two links, and the output's change of
  // the device at the link (the device opened in the first link's format).
  EXPECT_EQ(3, listener->Count(kNotifyFormatChanged));
}

}  // namespace
