// The audio mixer: chains built with a PCM source and a mixer input as
// endpoint, one recording endpoint behind the mixer; switching between inputs,
// the gap of silence, silence per format, timed events, the chain face, and a
// stalled read that must not hold up the player thread.
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "audio/system/AudioMixer.h"
#include "testsupport/audio/AudioTestSupport.h"
#include "testsupport/audio/PcmSource.h"
#include "testsupport/audio/RecordingEndpoint.h"

namespace audiotest {
namespace {

using testsupport::PcmSource;
using testsupport::PcmStream;
using Recorder = testsupport::RecordingEndpoint;

const AudioFormatFields kCd = {FORMAT_PcmAudio, 44100, 2, 16, 0, 1};

class MixerTest : public BoundTest {
 protected:
  void SetUp() override {
    BoundTest::SetUp();
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioMixer, reinterpret_cast<void**>(&mixer),
                                           nullptr));
    recorder = new Recorder;
    recorder->AddRef();
    ASSERT_EQ(0, mixer->SetOutput(recorder));
  }
  void TearDown() override {
    for (Line& l : lines) {
      l.chain->Teardown();
      l.chain->Release();
      l.input->Release();
      l.source->Release();
    }
    lines.clear();
    if (mixer) mixer->Release();
    if (recorder) recorder->Release();
    BoundTest::TearDown();
  }

  struct Line {
    PcmSource* source;
    IAudioModule* input;
    IAudioChain* chain;
  };
  // A chain from a new PCM source into a new mixer input.
  Line& AddLine(const AudioFormatFields& format, int packets, uint32_t bytes, uint8_t fill) {
    Line l{new PcmSource({format, bytes, fill}, packets), nullptr, EmptyChain()};
    l.source->AddRef();
    EXPECT_EQ(0, mixer->CreateInput(&l.input));
    EXPECT_EQ(0, l.chain->AddStreamReader(l.source));
    EXPECT_EQ(0, l.chain->SetEndpoint(l.input));
    EXPECT_EQ(0, l.chain->Build(W(u"test://stream"), 100));
    lines.push_back(l);
    return lines.back();
  }
  // Bytes equal to value from `from` for `count` bytes.
  bool Filled(size_t from, size_t count, uint8_t value) {
    if (from + count > recorder->data.size()) return false;
    for (size_t i = from; i < from + count; ++i)
      if (recorder->data[i] != value) return false;
    return true;
  }

  IAudioMixer* mixer = nullptr;
  Recorder* recorder = nullptr;
  std::deque<Line> lines;
};

TEST_F(MixerTest, TwoChainsFollowWithTheGapOfSilenceAndNoDeviceStop) {
  ASSERT_EQ(0, mixer->SetParameter(0.5));
  Line& a = AddLine(kCd, 3, 4000, 0x11);
  Line& b = AddLine(kCd, 2, 4000, 0x22);
  ASSERT_EQ(0, a.chain->Play(0.0));
  ASSERT_EQ(0, b.chain->Prebuffer(0.0));

  EXPECT_EQ(Ms(kMsNoMorePackets), recorder->PullAll());

  // 0.5 s at 44100 Hz = 22050 frames of 4 bytes, in packets of at most 4096.
  const size_t silence = 22050 * 4;
  ASSERT_EQ(12000 + silence + 8000, recorder->data.size());
  EXPECT_TRUE(Filled(0, 12000, 0x11));
  EXPECT_TRUE(Filled(12000, silence, 0x00));
  EXPECT_TRUE(Filled(12000 + silence, 8000, 0x22));
  size_t silencePackets = 0;
  for (size_t i = 3; i < recorder->sizes.size() - 2; ++i, ++silencePackets) {
    EXPECT_LE(recorder->sizes[i], 4096u);
    EXPECT_EQ(kPacketAfterSeek, recorder->flags[i]);
  }
  EXPECT_EQ(22u, silencePackets);  // 21 of 1024 frames, one of 546
  // Only the second stream's last packet ends the endpoint's stream.
  EXPECT_EQ(0u, recorder->flags[2] & kPacketLast);
  EXPECT_EQ(kPacketLast, recorder->flags.back() & kPacketLast);
  // Prebuffer and play for the first chain, play for the second: never a stop.
  EXPECT_EQ((std::vector<int32_t>{kStatePrebuffering, kStatePlaying, kStatePlaying}), recorder->states);
  EXPECT_EQ(0, recorder->flushes);
}

TEST_F(MixerTest, TheFirstStreamEndsOnlyIntoAnInputThatIsPrebufferingOrPlaying) {
  struct Case {
    int32_t secondState;
    bool switches;
  };
  const Case cases[] = {
      {kStateStopped, false},
      {kStatePaused, false},
      {kStateFormatDetection, false},
      {kStatePrebuffering, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondState);
    TearDown();
    SetUp();
    Line& a = AddLine(kCd, 1, 400, 0x11);
    Line& b = AddLine(kCd, 1, 400, 0x22);
    ASSERT_EQ(0, a.chain->Play(0.0));
    ASSERT_EQ(0, b.input->StateChange(c.secondState));  // not the first: the endpoint hears nothing
    recorder->PullAll();
    EXPECT_EQ(c.switches ? 800u : 400u, recorder->data.size());
    EXPECT_EQ(c.switches ? 0u : kPacketLast, recorder->flags[0] & kPacketLast);
    EXPECT_EQ(c.switches ? 3u : 2u, recorder->states.size());
  }
}

TEST_F(MixerTest, ALaterInputToldToPlayDropsTheFirstAndFlushesTheEndpoint) {
  Line& a = AddLine(kCd, 5, 400, 0x11);
  Line& b = AddLine(kCd, 1, 400, 0x22);
  ASSERT_EQ(0, a.chain->Play(0.0));
  ASSERT_EQ(0, b.chain->SetState(kStatePlaying));
  EXPECT_EQ(1, recorder->flushes);
  EXPECT_EQ((std::vector<int32_t>{kStatePrebuffering, kStatePlaying, kStatePlaying}), recorder->states);
  recorder->PullAll();
  ASSERT_EQ(400u, recorder->data.size());
  EXPECT_TRUE(Filled(0, 400, 0x22));
  // The dropped chain no longer reaches the endpoint.
  a.chain->Teardown();
  EXPECT_EQ(3u, recorder->states.size());
}

TEST_F(MixerTest, EndOfStreamGoesToTheFirstInputsListenersAndStartsAWaitingInput) {
  QorPtr<Listener> listener = Listener::Make();
  Line& a = AddLine(kCd, 1, 400, 0x11);
  ASSERT_EQ(0, a.chain->RegisterCallback(listener.Get(), 42));
  ASSERT_EQ(0, a.chain->Play(0.0));
  recorder->Raise(kNotifyEnded);
  std::vector<Listener::Event> events = listener->WaitForCount(1);
  EXPECT_EQ(kNotifyEnded, events[0].code);
  EXPECT_EQ(42, events[0].context);
  EXPECT_EQ(2u, recorder->states.size());  // nothing else happens with one input

  Line& b = AddLine(kCd, 1, 400, 0x22);
  ASSERT_EQ(0, b.chain->Prebuffer(0.0));
  recorder->Raise(kNotifyEnded);
  listener->WaitForCount(2);
  EXPECT_EQ((std::vector<int32_t>{kStatePrebuffering, kStatePlaying, kStatePlaying}), recorder->states);
  recorder->PullAll();
  EXPECT_TRUE(Filled(0, 400, 0x22));
  ASSERT_EQ(0, a.chain->UnregisterCallback(listener.Get(), 42));
}

TEST_F(MixerTest, SilenceHasTheRestValueOfEachFormat) {
  struct Case {
    int32_t bits;
    int32_t channels;
    bool isFloat;
    bool isSigned;
    std::vector<uint8_t> frame;  // one frame of silence; empty: refused
  };
  const Case cases[] = {
      {8, 1, false, false, {0x80}},
      {8, 2, false, true, {0x00, 0x00}},
      {16, 2, false, false, {0x00, 0x80, 0x00, 0x80}},
      {16, 1, false, true, {0x00, 0x00}},
      {24, 1, false, true, {0x00, 0x00, 0x00}},
      {32, 1, true, true, {0x00, 0x00, 0x00, 0x00}},
      {24, 1, false, false, {}},
      {32, 1, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, signed " << c.isSigned << ", float " << c.isFloat);
    TearDown();
    SetUp();
    const AudioFormatFields format = {FORMAT_PcmAudio, 8000, c.channels, c.bits, uint8_t(c.isFloat),
                                      uint8_t(c.isSigned)};
    const uint32_t frameBytes = uint32_t(c.bits * c.channels / 8);
    ASSERT_EQ(0, mixer->SetParameter(0.001));  // 8 frames at 8000 Hz
    Line& a = AddLine(format, 1, 4 * frameBytes, 0x11);
    Line& b = AddLine(format, 1, 4 * frameBytes, 0x22);
    ASSERT_EQ(0, a.chain->Play(0.0));
    ASSERT_EQ(0, b.chain->Prebuffer(0.0));
    const int rc = recorder->PullAll();
    if (c.frame.empty()) {
      EXPECT_EQ(Ms(kMsUnsupportedForFormat), rc);
      EXPECT_EQ(4 * frameBytes, recorder->data.size());
      continue;
    }
    ASSERT_EQ((4 + 8 + 4) * frameBytes, recorder->data.size());
    for (uint32_t f = 0; f < 8; ++f)
      EXPECT_EQ(0, std::memcmp(recorder->data.data() + (4 + f) * frameBytes, c.frame.data(), frameBytes));
  }
}

TEST_F(MixerTest, AStalledReadHoldsUpNoOtherCaller) {
  Line& a = AddLine(kCd, 3, 400, 0x11);
  Line& b = AddLine(kCd, 1, 400, 0x22);
  a.source->StallAt(1);
  ASSERT_EQ(0, a.chain->Play(0.0));
  std::thread playback([&] { recorder->PullAll(); });
  a.source->WaitUntilStalled();

  // With the playback thread inside the first chain's read, the player thread
  // still reaches the mixer: each of these takes its lock.
  EXPECT_EQ(0, mixer->SetParameter(0.25));
  IAudioModule* third = nullptr;
  ASSERT_EQ(0, mixer->CreateInput(&third));
  ASSERT_EQ(0, b.chain->SetState(kStatePlaying));  // drops the stalled chain and flushes
  EXPECT_EQ(1, recorder->flushes);

  a.source->ReleaseStall();
  playback.join();
  // The packet the stalled read brought back belonged to a stream no longer
  // heard: after the first chain's first packet comes the second chain.
  ASSERT_EQ(800u, recorder->data.size());
  EXPECT_TRUE(Filled(0, 400, 0x11));
  EXPECT_TRUE(Filled(400, 400, 0x22));
  third->Release();
}

TEST_F(MixerTest, TimedEventsReachTheEndpointWhileTheirInputIsHeard) {
  QorPtr<Listener> listener = Listener::Make();
  Line& a = AddLine(kCd, 2, 400, 0x11);
  ITimedEvents* timed = nullptr;
  ASSERT_EQ(0, a.chain->QueryInterface(IID_TimedEvents, reinterpret_cast<void**>(&timed), false, nullptr));
  ASSERT_EQ(0, timed->AddTimedEvent(listener.Get(), 7, 1.5, 99));
  EXPECT_EQ(0, recorder->TimedCount());  // kept by the input until it is heard
  ASSERT_EQ(0, a.chain->Play(0.0));
  recorder->PullAll();
  EXPECT_EQ(1, recorder->TimedCount());
  recorder->FireTimedEvents();
  std::vector<Listener::Event> events = listener->WaitForCount(1);
  EXPECT_EQ(kNotifyTimedEvent, events[0].code);
  EXPECT_EQ(99, events[0].context);
}

TEST_F(MixerTest, TheEndpointsChainIsTheMixersChainFace) {
  Line& a = AddLine(kCd, 1, 400, 0x11);
  IAudioChain* face = recorder->Chain();
  ASSERT_NE(nullptr, face);
  ASSERT_NE(static_cast<IAudioChain*>(a.chain), face);

  // Mixer, endpoint, then the end.
  void* own = nullptr;
  ASSERT_EQ(0, mixer->QueryInterface(IID_AudioModule, &own, false, nullptr));
  IAudioModule* m = nullptr;
  ASSERT_EQ(0, face->GetNextModule(&m));
  EXPECT_EQ(own, m);
  ASSERT_EQ(0, face->GetNextModule(&m));
  EXPECT_EQ(static_cast<IAudioModule*>(recorder), m);
  ASSERT_EQ(0, face->GetNextModule(&m));
  EXPECT_EQ(nullptr, m);
  IAudioModule* other = a.input;
  EXPECT_EQ(kErrNotFound, face->GetNextModule(&other));

  EXPECT_EQ(kErrUnimplemented, face->Build(W(u"x"), 0));
  EXPECT_EQ(kErrUnimplemented, face->SetStreamIds(1, 2));
  EXPECT_EQ(0, face->ClearCandidates());
  void* none = nullptr;
  EXPECT_EQ(kErrUnknown, mixer->QueryInterface(IID_TimedEvents, &none, false, nullptr));
  // The merged settings answer through the first input's chain, then the endpoint.
  IModuleSettings* merged = face->GetMergedSettings();
  ASSERT_NE(nullptr, merged);
  double level = 0;
  EXPECT_EQ(kErrNotFound, merged->GetDouble(W(u"nosuchvalue"), &level));
  EXPECT_EQ(kErrUnimplemented, merged->LoadSettings(nullptr));

  EXPECT_EQ(0, face->SetState(kStatePrebuffering));  // the first input's chain
  EXPECT_EQ(kStatePrebuffering, recorder->states.back());
  EXPECT_EQ(0, mixer->RemoveAllInputs());
  EXPECT_EQ(kErrNotInitialized, face->SetState(kStatePlaying));
  EXPECT_EQ(kErrNotInitialized, face->Flush());
  EXPECT_EQ(kErrUnknown, mixer->Reserved());
}

TEST_F(MixerTest, InputsLiveWhileListedAndOutliveTheirMixer) {
  // The caller's count alone is not what keeps a listed input alive.
  IAudioModule* input = nullptr;
  ASSERT_EQ(0, mixer->CreateInput(&input));
  input->Release();
  void* source = nullptr;
  ASSERT_EQ(0, mixer->QueryInterface(IID_CallbackSource, &source, false, nullptr));
  EXPECT_EQ(kErrNotFound, static_cast<ICallbackSource*>(source)->UnregisterCallback(nullptr, 0));
  EXPECT_EQ(0, mixer->RemoveAllInputs());
  EXPECT_EQ(kErrUnknown, mixer->QueryInterface(IID_CallbackSource, &source, false, nullptr));

  // An input still held after its mixer is gone answers on its own.
  ASSERT_EQ(0, mixer->CreateInput(&input));
  mixer->Release();
  mixer = nullptr;
  EXPECT_EQ(kStateStopped, recorder->states.back());  // the mixer stopped its endpoint
  EXPECT_EQ(0, input->StateChange(kStatePlaying));
  EXPECT_EQ(Ms(kMsNoEndpoint), input->Flush());
  input->Release();
}

}  // namespace
}  // namespace audiotest
