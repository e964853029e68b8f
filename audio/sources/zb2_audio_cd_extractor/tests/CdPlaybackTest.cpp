// End to end: a track of a CD image plays through a chain the audio system
// builds from its registered readers (the CD reader of
// zb2_audio_cd_extractor.so, no decoder) into the generic output with the
// waveOut device, which writes to the paced file sink. The sink hears the
// track's sectors, then only silence: nothing of the next track.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/CdImageFixture.h"
#include "testsupport/audio/RecordingListener.h"
#include "testsupport/audio/SinkPlaybackTest.h"

namespace {

using testsupport::ScopedEnv;

class CdPlayback : public audiotest::SinkPlaybackTest {};

TEST_F(CdPlayback, TrackTwoIsHeardAndNothingOfTrackThree) {
  const testsupport::CdImageFixture image = testsupport::CdImageFixture::Make(dir.dir, {0.5, 1.5, 0.5});
  ASSERT_FALSE(image.cue.empty()) << "sox made no image";
  ScopedEnv cd("ZB2_CD_IMAGE", image.cue.c_str());
  ScopedEnv faults("ZB2_CD_FAULTS", nullptr);
  chain = system->CreateChain(false);
  ASSERT_NE(nullptr, chain);
  IAudioModule* endpoint = nullptr;
  ASSERT_EQ(
      0, QorClient::CreateInstance(CLSID_WaveOutOutput, IID_AudioModule, reinterpret_cast<void**>(&endpoint), nullptr));
  ASSERT_EQ(0, chain->SetEndpoint(endpoint));
  endpoint->Release();
  ASSERT_EQ(0, chain->Build(W(u"cdaudio://2"), 1000));
  Listen();
  ASSERT_EQ(0, chain->Play(0.5));
  EXPECT_TRUE(listener->WaitFor(kNotifyEnded, std::chrono::seconds(15)));
  EXPECT_EQ(0, listener->Count(kNotifyReadFailed));

  std::ifstream in(sink, std::ios::binary);
  const std::vector<uint8_t> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<uint8_t>& track = image.tracks[1];
  ASSERT_GE(played.size(), track.size());
  EXPECT_EQ(0, std::memcmp(played.data(), track.data(), track.size()));
  for (size_t i = track.size(); i < played.size(); ++i) ASSERT_EQ(0, played[i]) << i;
}

}  // namespace
