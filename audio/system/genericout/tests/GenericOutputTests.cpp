// The generic output over a recording device: state changes, flushing seeks,
// the one-shot repeat, timed events, fades and the property rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/system/genericout/GenericOutput.h"
#include "platform/Time.h"
#include "testsupport/Bounded.h"
#include "testsupport/audio/FakeOutputParts.h"
#include "testsupport/audio/RecordingListener.h"

namespace {

using testsupport::FakeChain;
using testsupport::FakeDevice;
using testsupport::FakePin;
using testsupport::RecordingListener;

class GenericOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chain.merged.pin = &pin;
    out = CreateGenericOutput();
    out->AddRef();
    out->SetDevice(&device);
    out->SetChain(&chain);
    IAudioInputPin* in = nullptr;
    ASSERT_EQ(0, out->GetInput(&in, 0));
    ASSERT_EQ(0, in->Connect(&pin));
    ASSERT_EQ(0, out->RegisterCallback(listener.Get(), kListenerContext));
  }
  void TearDown() override {
    out->StateChange(kStateStopped);
    EXPECT_EQ(kOk, out->UnregisterCallback(listener.Get(), kListenerContext));
    out->Release();
    EXPECT_EQ(0, device.refs.load());
  }
  double StreamTime() {
    double t = -1;
    EXPECT_EQ(0, out->GetDouble(W(u"streamtime"), &t));
    return t;
  }

  FakeDevice device;
  FakePin pin;
  FakeChain chain;
  static constexpr intptr_t kListenerContext = 1;
  QorPtr<RecordingListener> listener = RecordingListener::Make();
  GenericOutput* out = nullptr;
};

TEST_F(GenericOutputTest, PlayOpensTheDeviceThenStartsIt) {
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  EXPECT_DOUBLE_EQ(1.2, device.openSeconds);
  EXPECT_EQ(1, device.Count("Open"));
  EXPECT_EQ(1, device.Count("Play"));
  device.PlayTo(500);
  ASSERT_TRUE(listener->WaitFor(kNotifyFirstAudio));
  EXPECT_NEAR(0.5, StreamTime(), 1e-9);
  ASSERT_EQ(0, out->StateChange(kStateStopped));
  EXPECT_EQ(1, device.Count("Pause"));
  EXPECT_GE(device.Count("Close"), 1);
  EXPECT_EQ(1, listener->Count(kNotifyFirstAudio));
}

// The byte counts as reals (unlisted) are the integers' counts, without their 2^31 limit.
TEST_F(GenericOutputTest, ByteCountsAreAlsoAnsweredAsReals) {
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  device.PlayTo(2500);
  for (const char16_t* name : {u"heardbytes", u"throughbytes"}) {
    int32_t integer = -1;
    double real = -1;
    ASSERT_EQ(0, out->GetInt(W(name), &integer));
    ASSERT_EQ(0, out->GetDouble(W(name), &real));
    EXPECT_GT(integer, 0);
    EXPECT_EQ(double(integer), real);
  }
  double heard = 0;
  ASSERT_EQ(0, out->GetDouble(W(u"heardbytes"), &heard));
  EXPECT_EQ(2500.0, heard);
  PropertyList rows;
  ASSERT_EQ(0, out->EnumProperties(&rows));
  EXPECT_EQ(12, rows.Count());
}

TEST_F(GenericOutputTest, SeekWithFlushRestartsStreamTimeAtTheTarget) {
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  device.PlayTo(2500);
  EXPECT_NEAR(2.5, StreamTime(), 1e-9);
  pin.SeekTo(50, 1);
  ASSERT_EQ(0, out->Seek(50.0, 1, true));
  ASSERT_TRUE(listener->WaitFor(kNotifyFlushed));
  device.WaitPasses(3);
  EXPECT_GE(device.Count("Flush"), 1);
  EXPECT_EQ(2, device.Count("Play"));  // the flushed device restarts at its next write
  EXPECT_NEAR(50.0, StreamTime(), 1e-9);
  uint64_t base;
  {
    std::lock_guard<std::mutex> g(device.lock);
    base = device.position;
  }
  device.PlayTo(base + 1500);
  EXPECT_NEAR(51.5, StreamTime(), 1e-9);
}

TEST_F(GenericOutputTest, RepeatIsOneShotAndHandsTheReaderItsInstanceId) {
  pin.seconds = 3;
  pin.open = false;
  device.autoplay = true;
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  ASSERT_EQ(0, out->SetInt(W(u"repeat"), 7));
  int32_t armed = 0;
  ASSERT_EQ(0, out->GetInt(W(u"repeat"), &armed));
  EXPECT_EQ(1, armed);
  pin.Open();
  ASSERT_TRUE(listener->WaitFor(kNotifyEnded));
  EXPECT_EQ(std::vector<double>{0.0}, chain.seeks);
  EXPECT_EQ(std::vector<int32_t>{7}, chain.merged.instanceIds);
  EXPECT_EQ(1, listener->Count(kNotifyRepeated));
  EXPECT_EQ(1, listener->Count(kNotifyLastWritten));
  EXPECT_EQ(1, device.Count("Drain"));
  std::vector<int32_t> codes = listener->Codes();
  EXPECT_EQ(kNotifyEnded, codes.back());
}

// A stream that played out and runs again (a playlist entry repeated in its
// own chain, or another stream after it) raises the id-change events of what
// differs from what was heard last; a run stopped midway starts afresh.
TEST_F(GenericOutputTest, ARunAfterTheEndRaisesTheIdChangesOfWhatDiffers) {
  struct {
    const char* title;
    bool playOut;
    uint32_t streamId, instanceId;
    int streamChanges, instanceChanges;
  } cases[] = {
      {"the same stream again under a new instance", true, 1, 2, 0, 1},
      {"another stream", true, 5, 3, 1, 1},
      {"a run stopped midway", false, 7, 4, 0, 0},
  };
  pin.seconds = 2;
  device.autoplay = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    listener->Clear();
    pin.SeekTo(0, 1);
    pin.streamId = 1;
    // A run to stop midway is long enough that no busy machine lets it end
    // first (the device plays as fast as it is written).
    if (!c.playOut) pin.seconds = 1000000;
    ASSERT_EQ(0, out->StateChange(kStatePlaying));
    if (c.playOut) {
      ASSERT_TRUE(listener->WaitFor(kNotifyEnded));
    } else {
      ASSERT_TRUE(listener->WaitFor(kNotifyFirstAudio));
    }
    ASSERT_EQ(0, out->StateChange(kStateStopped));
    listener->Clear();
    pin.seconds = 2;
    pin.SeekTo(0, c.instanceId);
    pin.streamId = c.streamId;
    ASSERT_EQ(0, out->StateChange(kStatePlaying));
    ASSERT_TRUE(listener->WaitFor(kNotifyEnded));
    EXPECT_EQ(1, listener->Count(kNotifyFirstAudio));
    EXPECT_EQ(c.streamChanges, listener->Count(kNotifyStreamIdChanged));
    EXPECT_EQ(c.instanceChanges, listener->Count(kNotifyInstanceIdChanged));
    ASSERT_EQ(0, out->StateChange(kStateStopped));
  }
}

// A device that is full (here one whose Write would wait for room, so the
// thread is not paced by 1 ms rounds for a non-blocking device) is looked at
// again after a pause, not in a busy loop until it frees a block.
TEST_F(GenericOutputTest, AFullDeviceIsNotPolledInABusyLoop) {
  device.blocking = true;
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  device.WaitPasses(5);  // the buffer is full now: nothing plays
  uint64_t before;
  {
    std::lock_guard<std::mutex> g(device.lock);
    before = device.passes;
  }
  platform::SleepMs(200);
  uint64_t passes;
  {
    std::lock_guard<std::mutex> g(device.lock);
    passes = device.passes - before;
  }
  // At most one pass per millisecond (a busy loop makes many thousands).
  EXPECT_LE(passes, 250u);
}

TEST_F(GenericOutputTest, ChangingStateDisarmsTheRepeat) {
  ASSERT_EQ(0, out->SetInt(W(u"repeat"), 7));
  ASSERT_EQ(0, out->StateChange(kStatePrebuffering));
  int32_t armed = 1;
  ASSERT_EQ(0, out->GetInt(W(u"repeat"), &armed));
  EXPECT_EQ(0, armed);
}

TEST_F(GenericOutputTest, NegativeTimedEventFallsDueBeforeTheEnd) {
  pin.seconds = 200;
  chain.merged.totalTime = 200.0;
  ASSERT_EQ(0, out->AddTimedEvent(listener.Get(), 1, -5.0, 42));
  EXPECT_EQ(kErrAlreadyExists, out->AddTimedEvent(listener.Get(), 1, 3.0, 42));
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  device.PlayTo(194500);
  EXPECT_EQ(0, listener->Count(kNotifyTimedEvent));
  device.PlayTo(195000);
  ASSERT_TRUE(listener->WaitFor(kNotifyTimedEvent));
  EXPECT_NEAR(195.0, StreamTime(), 1e-9);
  EXPECT_EQ(std::vector<intptr_t>{42}, listener->TimedContexts());
}

TEST_F(GenericOutputTest, PendingTimedEventsAreDeliveredAtTheEnd) {
  pin.seconds = 2;
  device.autoplay = true;
  ASSERT_EQ(0, out->AddTimedEvent(listener.Get(), 99, 1.0, 5));  // an instance never heard
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  ASSERT_TRUE(listener->WaitFor(kNotifyEnded));
  EXPECT_EQ(std::vector<intptr_t>{5}, listener->TimedContexts());
}

TEST_F(GenericOutputTest, FadeLowersTheDeviceVolumeLinearly) {
  ASSERT_EQ(0, out->SetVolume(0.8));
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  ASSERT_EQ(0, out->Fade(1.0, 0.0, 2.0));
  EXPECT_NEAR(0.8, device.Volume(), 1e-9);
  const struct {
    uint64_t heardMs;
    double gain;
  } steps[] = {{500, 0.75}, {1000, 0.5}, {1500, 0.25}, {2000, 0.0}, {3000, 0.0}};
  for (const auto& s : steps) {
    device.PlayTo(s.heardMs);
    EXPECT_NEAR(s.gain * 0.8, device.Volume(), 1e-9) << s.heardMs;
  }
  double v = 0;
  out->GetVolume(&v);
  EXPECT_DOUBLE_EQ(0.8, v);
}

// The end of the stream holds the playback thread in the device's Drain
// while the device plays out its buffer (here the whole stream): a fade
// running across it still follows what is heard, down to its end value.
TEST_F(GenericOutputTest, AFadeKeepsMovingWhileTheDeviceDrains) {
  pin.seconds = 3;  // 3000 bytes, less than the buffer: all written before anything is heard
  pin.open = false;
  device.drainWaits = true;
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  ASSERT_EQ(0, out->Fade(1.0, 0.0, 3.0));
  pin.Open();
  ASSERT_TRUE(listener->WaitFor(kNotifyLastWritten));
  const struct {
    uint64_t heardMs;
    double gain;
  } steps[] = {{750, 0.75}, {1500, 0.5}, {2250, 0.25}, {2990, 0.01 / 3}};
  for (const auto& s : steps) {
    device.PlayTo(s.heardMs);
    EXPECT_NEAR(s.gain, device.Volume(), 1e-9) << s.heardMs;
  }
  {
    // All of it heard: the drain ends (and no pass follows).
    std::lock_guard<std::mutex> g(device.lock);
    device.position = device.written;
  }
  ASSERT_TRUE(listener->WaitFor(kNotifyEnded));
  EXPECT_EQ(0.0, device.Volume());
}

TEST_F(GenericOutputTest, ArgumentAndStateRules) {
  const int wrongState = MediaSystemError(kMsWrongState);
  EXPECT_EQ(kErrOutOfRange, out->SetDouble(W(u"bufferlength"), 0.02));
  EXPECT_EQ(kErrOutOfRange, out->SetDouble(W(u"bufferlength"), 10.5));
  EXPECT_EQ(0, out->SetDouble(W(u"bufferlength"), 0.025));
  double length = 0;
  out->GetDouble(W(u"bufferlength"), &length);
  EXPECT_DOUBLE_EQ(0.025, length);
  EXPECT_EQ(kErrInvalidParameter, out->SetVolume(1.5));
  EXPECT_EQ(kErrInvalidParameter, out->SetBalance(-1.5));
  EXPECT_EQ(kErrInvalidParameter, out->Fade(0.0, 1.0, 0.0));
  EXPECT_EQ(kErrInvalidParameter, out->Fade(0.0, 1.0, 61.0));
  EXPECT_EQ(wrongState, out->Fade(0.0, 1.0, 1.0));
  EXPECT_EQ(wrongState, out->Seek(1.0, 1, true));
  EXPECT_EQ(MediaSystemError(kMsUnknownState), out->StateChange(9));
  for (const char16_t* name :
       {u"bufferlevel", u"maxbufferlag", u"throughtime", u"streamtime", u"throughbytes", u"heardbytes"}) {
    double d;
    EXPECT_EQ(wrongState, out->GetDouble(W(name), &d));
  }
  for (const char16_t* name : {u"channels", u"samplerate", u"buffersize", u"throughbytes", u"heardbytes",
                               u"currentstreamid", u"currentinstanceid"}) {
    int32_t i;
    EXPECT_EQ(wrongState, out->GetInt(W(name), &i));
  }
  PropertyList rows;
  ASSERT_EQ(0, out->EnumProperties(&rows));
  ASSERT_EQ(12, rows.Count());
  EXPECT_EQ(kPropSettable | kPropDouble, rows[0].flags);
  EXPECT_EQ(kPropSettable | kPropInt, rows[11].flags);
}

TEST_F(GenericOutputTest, BufferLevelIsFullOnceTheEndIsReached) {
  pin.seconds = 1;
  ASSERT_EQ(0, out->StateChange(kStatePrebuffering));
  ASSERT_TRUE(listener->WaitFor(kNotifyEnded));
  // The thread stopped itself; a fresh start plays again from a new open.
  ASSERT_EQ(0, out->StateChange(kStateStopped));
  pin.SeekTo(0, 1);
  pin.seconds = 1000000;
  ASSERT_EQ(0, out->StateChange(kStatePrebuffering));
  // The thread fills the device a pass at a time; the level is read after
  // each pass until the buffer is full (the device never plays, so it fills).
  double level = 0;
  for (int pass = 0; pass < 1000 && level <= 0.8; ++pass) {
    device.WaitPasses(1);
    ASSERT_EQ(0, out->GetDouble(W(u"bufferlevel"), &level));
  }
  EXPECT_GT(level, 0.8);
  EXPECT_EQ(2, device.Count("Open"));
}

// A chain whose start comes after its stream played out while it buffered
// (a file writer on a busy machine) starts nothing: a new thread would read
// past the end and fail. A stop, then a start, plays again.
TEST_F(GenericOutputTest, AStartAfterThePlayedOutStreamKeepsItStoppedUntilAStop) {
  pin.seconds = 1;
  ASSERT_EQ(0, out->StateChange(kStatePrebuffering));
  ASSERT_TRUE(listener->WaitFor(kNotifyEnded));
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  platform::SleepMs(50);
  EXPECT_EQ(0, listener->Count(kNotifyReadFailed));
  EXPECT_EQ(1, listener->Count(kNotifyEnded));
  EXPECT_EQ(1, device.Count("Open"));
  ASSERT_EQ(0, out->StateChange(kStateStopped));
  pin.SeekTo(0, 1);
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return listener->Count(kNotifyEnded) == 2; }));
  EXPECT_EQ(0, listener->Count(kNotifyReadFailed));
  EXPECT_EQ(2, device.Count("Open"));
}

// Every byte written is heard: a stream that ends while the output is still
// prebuffering (shorter than the chain's prebuffer level) starts the device
// and drains it before the stream ends.
TEST_F(GenericOutputTest, StreamEndingWhilePrebufferingIsPlayedOut) {
  pin.seconds = 1;
  ASSERT_EQ(0, out->StateChange(kStatePrebuffering));
  ASSERT_TRUE(listener->WaitFor(kNotifyEnded));
  std::vector<std::string> calls;
  {
    std::lock_guard<std::mutex> g(device.lock);
    calls = device.calls;
  }
  const auto play = std::find(calls.begin(), calls.end(), "Play");
  const auto drain = std::find(calls.begin(), calls.end(), "Drain");
  ASSERT_NE(calls.end(), drain);
  EXPECT_LT(play, drain) << "the device is started before it is drained";
  EXPECT_EQ(1, device.Count("Drain"));
  EXPECT_EQ(1, listener->Count(kNotifyLastWritten));
}

// A packet of another format changes the device's format, and the device
// sounds afterwards as it did before: started again while playing; while
// prebuffering started only to play out the old format's bytes, then stopped.
TEST_F(GenericOutputTest, FormatChangeLeavesTheDeviceAsItWas) {
  const struct {
    int32_t state;
    std::vector<std::string> around;  // the calls from the one before ChangeFormat to the one after it
  } cases[] = {
      {kStatePlaying, {"Play", "ChangeFormat", "Play"}},
      {kStatePrebuffering, {"Play", "ChangeFormat", "Pause"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    pin.SeekTo(0, 1);
    {
      // Shut until the state change has returned, so the device's own start
      // comes before the first packet.
      std::lock_guard<std::mutex> g(pin.lock);
      pin.open = false;
      pin.formatChangeAt = 2;
    }
    listener->Clear();
    {
      std::lock_guard<std::mutex> g(device.lock);
      device.calls.clear();
    }
    device.autoplay = true;
    ASSERT_EQ(0, out->StateChange(c.state));
    pin.Open();
    ASSERT_TRUE(listener->WaitFor(kNotifyFormatChanged));
    EXPECT_EQ(0, listener->Count(kNotifyFormatRefused));
    EXPECT_EQ(2 * testsupport::kRate, device.rate.load());
    {
      std::lock_guard<std::mutex> g(device.lock);
      const auto change = std::find(device.calls.begin(), device.calls.end(), "ChangeFormat");
      ASSERT_NE(device.calls.end(), change);
      ASSERT_NE(device.calls.begin(), change);
      ASSERT_NE(device.calls.end(), change + 1);
      EXPECT_EQ(c.around, std::vector<std::string>(change - 1, change + 2));
    }
    ASSERT_EQ(0, out->StateChange(kStateStopped));
  }
}

// A device that cannot take a packet's new format ends playback there: event
// 4 (never 5, nor the end of the stream), the device closed, and no further
// packet taken.
TEST_F(GenericOutputTest, ARefusedFormatChangeStopsPlayback) {
  device.refuseChange = true;
  device.autoplay = true;
  {
    std::lock_guard<std::mutex> g(pin.lock);
    pin.formatChangeAt = 2;
  }
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  ASSERT_TRUE(listener->WaitFor(kNotifyFormatRefused));
  EXPECT_EQ(1, listener->Count(kNotifyFormatRefused));
  EXPECT_EQ(0, listener->Count(kNotifyFormatChanged));
  EXPECT_EQ(0, listener->Count(kNotifyEnded));
  EXPECT_EQ(testsupport::kRate, device.rate.load());
  {
    std::lock_guard<std::mutex> g(device.lock);
    const auto change = std::find(device.calls.begin(), device.calls.end(), "ChangeFormat");
    ASSERT_NE(device.calls.end(), change);
    EXPECT_NE(device.calls.end(), std::find(change, device.calls.end(), "Close")) << "closed after the refusal";
  }
  std::lock_guard<std::mutex> g(pin.lock);
  EXPECT_EQ(3, pin.next) << "the packet of the new format was the last one taken";
}

TEST_F(GenericOutputTest, PauseFromPlayingParksTheThread) {
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  device.PlayTo(1000);
  ASSERT_EQ(0, out->StateChange(kStatePaused));
  ASSERT_EQ(0, out->StateChange(kStatePlaying));
  device.PlayTo(2000);
  EXPECT_NEAR(2.0, StreamTime(), 1e-9);
}

}  // namespace
