// End to end: a wave file made by sox plays through a chain the audio system
// builds (the file reader, the wave decoder) into the DirectSound endpoint,
// whose generic output paces itself by the ring's free space, into the paced
// file sink. What the sink heard is the file's samples, in order, followed
// only by the silence the ring runs on over after the drain.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "audio/outputs/dsound/IDirectSoundOutput.h"
#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/RecordingListener.h"
#include "testsupport/audio/SinkPlaybackTest.h"

namespace {

class DirectSoundPlayback : public audiotest::SinkPlaybackTest {};

TEST_F(DirectSoundPlayback, AWaveFilePlaysItsSamplesThroughTheRing) {
  testsupport::ScopedTempDir media;
  const std::string path = media / "tone.wav";
  // Longer than the ring (1.2 s), so it wraps round more than once.
  ASSERT_EQ(0, std::system(("sox -n -r 44100 -c 2 -b 16 '" + path + "' synth 3 sine 440 sine 661 gain -6").c_str()));
  const std::string file = testsupport::ReadFileBytes(path);
  ASSERT_GT(file.size(), 44u);
  const std::string samples = file.substr(44);

  chain = system->CreateChain(false);
  ASSERT_NE(nullptr, chain);
  IAudioModule* endpoint = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_DirectSoundOutput, IID_AudioModule, reinterpret_cast<void**>(&endpoint),
                                         nullptr));
  EXPECT_EQ(0, chain->SetEndpoint(endpoint));
  endpoint->Release();
  ASSERT_EQ(0, chain->Build(testsupport::Wide("file://" + path).Data(), 1000));
  Listen();
  ASSERT_EQ(0, chain->Play(0.5));
  EXPECT_TRUE(listener->WaitFor(kNotifyEnded, std::chrono::seconds(30)));
  chain->SetState(kStateStopped);
  ReleaseChain();

  std::string played = testsupport::ReadFileBytes(sink);
  ASSERT_GE(played.size(), samples.size());
  EXPECT_TRUE(played.compare(0, samples.size(), samples) == 0) << "the sink did not hear the file's samples";
  EXPECT_EQ(std::string::npos, played.find_first_not_of('\0', samples.size()));
}

}  // namespace
