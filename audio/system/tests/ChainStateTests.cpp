// Chain states, merged settings, notifications and timed events, on chains
// of scripted modules.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "testsupport/Latch.h"
#include "testsupport/audio/AudioTestSupport.h"

namespace {

using audiotest::BoundTest;
using audiotest::Listener;

class ChainStateTest : public BoundTest {
 protected:
  // The endpoint of a built line: a scripted one or the audio system's dummy output.
  enum class Endpoint { kScripted, kDummyOutput };
  // reader r, decoder d, endpoint e (or the dummy output) built for a wav url.
  IAudioChain* Built(const std::string& decoder = "name=d", const std::string& endpoint = "name=e",
                     Endpoint kind = Endpoint::kScripted) {
    IAudioChain* chain = EmptyChain();
    IAudioModule* r = Make(CLSID_TestReader, "name=r");
    IAudioModule* d = Make(CLSID_TestDecoder, decoder);
    IAudioModule* e = nullptr;
    if (kind == Endpoint::kDummyOutput)
      EXPECT_EQ(0, QorClient::CreateInstance(CLSID_AudioSystem, IID_DummyOutput, reinterpret_cast<void**>(&e), nullptr));
    else
      e = Make(CLSID_TestEndpoint, endpoint);
    chain->AddStreamReader(r);
    chain->AddDecoder(d);
    chain->SetEndpoint(e);
    endpointModule = e;
    EXPECT_EQ(0, chain->Build(W(u"file:///a.wav"), 0));
    r->Release();
    d->Release();
    e->Release();
    log.Clear();
    return chain;
  }
  // A PCM-delivering reader straight into endpoint e.
  IAudioChain* PcmLine(const std::string& reader) {
    IAudioChain* chain = EmptyChain();
    IAudioModule* r = Make(CLSID_TestReader, reader);
    IAudioModule* e = Make(CLSID_TestEndpoint, "name=e");
    chain->AddStreamReader(r);
    chain->SetEndpoint(e);
    endpointModule = e;
    EXPECT_EQ(0, chain->Build(W(u"x"), 0));
    r->Release();
    e->Release();
    log.Clear();
    return chain;
  }
  IAudioModule* endpointModule = nullptr;  // held by the chain
};

// A chain's end tells each module it has left while the module still lives, so one that listens to
// the chain lets go of it before a notification in flight could reach it being destroyed.
TEST_F(ChainStateTest, TheEndTellsEachModuleItLeftBeforeItGoes) {
  IAudioChain* chain = PcmLine("name=r out=pcm");
  chain->Release();
  EXPECT_EQ((std::vector<std::string>{"e.SetChain(null)", "e.Destroyed", "r.SetChain(null)", "r.Destroyed"}),
            log.Calls({"SetChain", "Destroyed"}));
}

TEST_F(ChainStateTest, StoppingAndPausingStartAtTheEndpoint) {
  struct {
    int32_t state;
    std::vector<std::string> order;
  } cases[] = {
      {kStateStopped, {"e.StateChange(1)", "d.StateChange(1)", "r.StateChange(1)"}},
      {kStatePaused, {"e.StateChange(2)", "d.StateChange(2)", "r.StateChange(2)"}},
      {kStatePrebuffering, {"r.StateChange(3)", "d.StateChange(3)", "e.StateChange(3)"}},
      {kStatePlaying, {"r.StateChange(5)", "d.StateChange(5)", "e.StateChange(5)"}},
  };
  IAudioChain* chain = Built();
  for (const auto& c : cases) {
    log.Clear();
    EXPECT_EQ(0, chain->SetState(c.state));
    EXPECT_EQ(c.order, log.Calls({"StateChange"}));
  }
  chain->Release();
}

TEST_F(ChainStateTest, ARefusingModuleLeavesTheChainsStateUnchanged) {
  IAudioChain* chain = Built("name=d fail=StateChange5:-9");
  EXPECT_EQ(-9, chain->SetState(kStatePlaying));
  EXPECT_EQ((std::vector<std::string>{"r.StateChange(5)", "d.StateChange(5)=-9"}), log.Calls({"StateChange"}));
  // Still stopped: a scan is refused as in state 1.
  EXPECT_EQ(MediaSystemError(kMsWrongState), chain->Scan(1));
  EXPECT_EQ(0, chain->SetState(kStatePrebuffering));
  EXPECT_EQ(0, chain->Scan(1));
  chain->Release();
}

TEST_F(ChainStateTest, IncompleteLinesAndWrongStates) {
  IAudioChain* chain = EmptyChain();
  const int incomplete = MediaSystemError(kMsIncompleteChain);
  const int wrongState = MediaSystemError(kMsWrongState);
  EXPECT_EQ(incomplete, chain->SetState(kStatePlaying));
  EXPECT_EQ(incomplete, chain->Seek(1.0, 1, false));
  EXPECT_EQ(incomplete, chain->Flush());
  EXPECT_EQ(wrongState, chain->Scan(1));  // the state is tested first
  EXPECT_EQ(incomplete, chain->SetStreamIds(1, 2));
  IAudioModule* m = nullptr;
  EXPECT_EQ(kErrNotFound, chain->GetNextModule(&m));
  chain->Release();

  chain = Built();
  EXPECT_EQ(wrongState, chain->Seek(1.0, 1, true));
  EXPECT_EQ(wrongState, chain->Flush());
  ASSERT_EQ(0, chain->SetState(kStatePlaying));
  EXPECT_EQ(0, chain->Seek(1.0, 1, true));
  EXPECT_EQ((std::vector<std::string>{"e.Seek(flush)", "d.Seek(flush)", "r.Seek(flush)"}), log.Calls({"Seek"}));
  EXPECT_EQ(0, chain->Scan(2));
  EXPECT_EQ((std::vector<std::string>{"r.Scan(2)", "d.Scan(2)", "e.Scan(2)"}), log.Calls({"Scan"}));
  chain->Release();
}

TEST_F(ChainStateTest, Candidates) {
  IAudioChain* chain = EmptyChain();
  IAudioModule* d = Make(CLSID_TestDecoder, "name=d");
  EXPECT_EQ(0, chain->AddDecoder(d));
  EXPECT_EQ(0, chain->AddDecoder(d));
  EXPECT_EQ(3, d->AddRef());  // the caller's, the chain's one, this
  d->Release();
  EXPECT_EQ(kErrNotFound, chain->SetEndpoint(d));
  EXPECT_EQ(kErrInvalidParameter, chain->SetEndpoint(nullptr));
  EXPECT_EQ(0, chain->ClearCandidates());
  EXPECT_EQ(2, d->AddRef());
  d->Release();
  d->Release();
  chain->Release();
}

TEST_F(ChainStateTest, MergedSettings) {
  IAudioChain* chain = Built();
  IModuleSettings* merged = chain->GetMergedSettings();
  TString<unsigned short> name;
  EXPECT_EQ(0, merged->GetString(W(u"modulename"), &name));
  EXPECT_TRUE(name.Equals(W(u"e")));  // the endpoint is asked first
  PropertyList rows;
  ASSERT_EQ(0, merged->EnumProperties(&rows));
  ASSERT_EQ(1, rows.Count());  // module information left out, "buffersize" once
  EXPECT_TRUE(rows[0].name.Equals(W(u"buffersize")));
  EXPECT_TRUE(rows[0].help.Equals(W(u"reader")));
  int32_t v = 0;
  EXPECT_EQ(kErrNotFound, merged->GetInt(W(u"nothing"), &v));
  EXPECT_EQ(0, merged->SetInt(W(u"volume"), 3));
  EXPECT_EQ((std::vector<std::string>{"e.SetInt(volume,3)", "d.SetInt(volume,3)", "r.SetInt(volume,3)"}),
            log.Calls({"SetInt"}));
  log.Clear();
  EXPECT_EQ(0, chain->SetStreamIds(7, 9));
  EXPECT_EQ((std::vector<std::string>{"r.SetInt(streamid,7)", "r.SetInt(instanceid,9)"}), log.Calls({"SetInt"}));
  // QueryInterface: the merged face for IModuleProperties, nothing for IModuleSettings.
  void* face = nullptr;
  EXPECT_EQ(0, chain->QueryInterface(IID_ModuleProperties, &face, false, nullptr));
  EXPECT_EQ(static_cast<IModuleProperties*>(merged), face);
  EXPECT_EQ(kErrUnknown, chain->QueryInterface(IID_ModuleSettings, &face, false, nullptr));
  EXPECT_EQ(nullptr, face);
  EXPECT_EQ(0, chain->QueryInterface(IID_ExtensionHost, &face, false, nullptr));
  IVolumeControl* volume = nullptr;
  EXPECT_EQ(kErrNotFound, chain->FindVolumeControl(&volume));
  chain->Release();
}

TEST_F(ChainStateTest, SetStreamIdsStopsAtTheFirstRefusal) {
  IAudioChain* chain = PcmLine("name=r out=pcm fail=SetInt:-21");
  EXPECT_EQ(-21, chain->SetStreamIds(1, 2));
  EXPECT_EQ((std::vector<std::string>{"r.SetInt(streamid,1)=-21"}), log.Calls({"SetInt"}));
  chain->Release();
}

TEST_F(ChainStateTest, NotificationsArriveInOrderOnTheChainsThread) {
  IAudioChain* chain = Built();
  QorPtr<Listener> listener = Listener::Make();
  EXPECT_EQ(0, chain->RegisterCallback(listener.Get(), 42));
  EXPECT_EQ(kErrAlreadyExists, chain->RegisterCallback(listener.Get(), 42));
  EXPECT_EQ(kErrNotFound, chain->UnregisterCallback(listener.Get(), 43));
  IScriptedModule* endpoint = Script(endpointModule);
  constexpr int kRounds = 200;
  uint32_t raiser = 0;
  std::thread playback([&] {
    raiser = platform::CurrentThreadId();
    for (int i = 0; i < kRounds; ++i) endpoint->Raise(1 + i % 6, i);
  });
  playback.join();
  std::vector<Listener::Event> events = listener->WaitForCount(kRounds);
  ASSERT_EQ(size_t(kRounds), events.size());
  for (int i = 0; i < kRounds; ++i) {
    EXPECT_EQ(1 + i % 6, events[i].code);
    EXPECT_EQ(i, events[i].value);
    EXPECT_EQ(42, events[i].context);
    EXPECT_EQ(events[0].thread, events[i].thread);
  }
  EXPECT_NE(raiser, events[0].thread);
  EXPECT_NE(platform::CurrentThreadId(), events[0].thread);
  EXPECT_EQ(0, chain->UnregisterCallback(listener.Get(), 42));
  chain->Release();
}

TEST_F(ChainStateTest, TimedEvents) {
  IAudioChain* chain = Built();
  ITimedEvents* timed = nullptr;
  ASSERT_EQ(0, chain->QueryInterface(IID_TimedEvents, reinterpret_cast<void**>(&timed), false, nullptr));
  QorPtr<Listener> listener = Listener::Make();
  QorPtr<Listener> other = Listener::Make();
  ASSERT_EQ(0, chain->RegisterCallback(other.Get(), 1));
  EXPECT_EQ(0, timed->AddTimedEvent(listener.Get(), 5, 1.5, 77));
  EXPECT_EQ(0, timed->AddTimedEvent(listener.Get(), 5, -2.0, 78));
  EXPECT_EQ(0, timed->RemoveTimedEvent(listener.Get(), 5, -2.0, 78));
  EXPECT_EQ(kErrNotFound, timed->RemoveTimedEvent(listener.Get(), 5, -2.0, 78));
  EXPECT_EQ(1, Script(endpointModule)->FireTimedEvents());
  Script(endpointModule)->Raise(kNotifyEnded, 0);  // queued after the timed event
  std::vector<Listener::Event> mine = listener->WaitForCount(1);
  EXPECT_EQ(kNotifyTimedEvent, mine[0].code);
  EXPECT_EQ(77, mine[0].context);
  std::vector<Listener::Event> others = other->WaitForCount(1);
  EXPECT_EQ(kNotifyEnded, others[0].code);  // code 7 went to the event's sink only
  chain->UnregisterCallback(other.Get(), 1);
  chain->Release();

  // No module with timed events: refused, and nothing kept.
  chain = EmptyChain();
  ASSERT_EQ(0, chain->QueryInterface(IID_TimedEvents, reinterpret_cast<void**>(&timed), false, nullptr));
  EXPECT_EQ(kErrNotFound, timed->AddTimedEvent(listener.Get(), 1, 1.0, 1));
  EXPECT_EQ(kErrNotFound, timed->RemoveTimedEvent(listener.Get(), 1, 1.0, 1));
  chain->Release();
}

TEST_F(ChainStateTest, ReleasingTheChainFromAListener) {
  IAudioChain* chain = Built();
  QorPtr<Listener> listener = Listener::Make();
  ASSERT_EQ(0, chain->RegisterCallback(listener.Get(), 0));
  IScriptedModule* endpoint = Script(endpointModule);
  listener->onNotify = [&] { chain->Release(); };  // the last reference, on the event thread
  endpoint->Raise(kNotifyEnded, 0);
  const uint32_t thread = listener->WaitForCount(1)[0].thread;
  listener->WaitForReleases(1);
  // The thread ends by itself; the library must not be unloaded under it.
  const std::string task = "/proc/self/task/" + std::to_string(thread);
  while (std::filesystem::exists(task)) platform::SleepMs(1);
}

// The lifetime rule on the chain's event thread: an unregistration made
// while the listener is inside its Notify waits for the call (and for the
// thread's count of the listener) to end; no call starts after it returned,
// so the listener may go at once, though notifications are still queued.
TEST_F(ChainStateTest, AListenerMayGoAsSoonAsItIsUnregistered) {
  IAudioChain* chain = Built();
  IScriptedModule* endpoint = Script(endpointModule);
  QorPtr<Listener> listener = Listener::Make();
  QorPtr<Listener> after = Listener::Make();
  testsupport::Latch entered, release;
  std::atomic<bool> removed{false};
  std::atomic<int> calls{0};
  listener->onNotify = [&] {
    EXPECT_FALSE(removed.load()) << "a call began after the unregistration returned";
    if (calls++ > 0) return;
    entered.Open();
    release.Wait();
  };
  ASSERT_EQ(0, chain->RegisterCallback(listener.Get(), 1));
  for (int value = 1; value <= 3; ++value) endpoint->Raise(kNotifyStreamIdChanged, value);
  entered.Wait();  // the first is held; the others wait in the queue
  std::thread remover([&] {
    EXPECT_EQ(0, chain->UnregisterCallback(listener.Get(), 1));
    removed = true;
  });
  // The unregistration cannot end while Notify runs; the pause only gives one
  // that did not wait the time to show it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(removed.load());
  release.Open();
  remover.join();
  // What the event thread reached before the unregistration took the entry
  // (the remover may start late) was delivered whole.
  EXPECT_EQ(size_t(calls.load()), listener->Codes().size());
  listener.Reset();  // destroyed here: any later touch is a use after free
  ASSERT_EQ(0, chain->RegisterCallback(after.Get(), 2));
  endpoint->Raise(kNotifyEnded, 0);
  ASSERT_TRUE(after->WaitFor(kNotifyEnded));  // the queue has passed every notification before it
  EXPECT_EQ(0, chain->UnregisterCallback(after.Get(), 2));
  chain->Release();
}

TEST_F(ChainStateTest, DummyOutputPrebuffersAtOnce) {
  IAudioChain* chain = Built("name=d", "", Endpoint::kDummyOutput);
  EXPECT_EQ((std::vector<std::string>{"r", "d", "DummyOutput"}), Line(chain));
  EXPECT_EQ(0, chain->Play(0.75));
  double level = 0;
  EXPECT_EQ(0, chain->GetMergedSettings()->GetDouble(W(u"bufferlevel"), &level));
  EXPECT_EQ(1.0, level);
  IVolumeControl* volume = nullptr;
  ASSERT_EQ(0, chain->FindVolumeControl(&volume));
  volume->Release();
  chain->Release();
}

TEST_F(ChainStateTest, PrebufferEndsOnAStop) {
  IAudioChain* chain = Built("name=d", "name=e level=0");
  std::thread stopper([&] {
    log.WaitFor("e.GetDouble(bufferlevel)");  // the wait has begun
    chain->SetState(kStateStopped);
  });
  EXPECT_EQ(0, chain->Prebuffer(0.75));
  stopper.join();
  chain->Release();
}

TEST_F(ChainStateTest, PacketsFlowFromAPcmSource) {
  IAudioChain* chain = PcmLine("name=r out=pcm");
  EXPECT_EQ(3000, Script(endpointModule)->Pull(3));
  chain->Release();
}

}  // namespace
