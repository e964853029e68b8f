// Pieces the player suites share: a player on a recording media chain with a
// playlist of its own, and a listener that logs every event with its thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "audio/system/modulebase/MediaSystemErrors.h"
#include "core/player/PlayerEngine.h"
#include "core/player/PlayerErrors.h"
#include "core/tests/PlaylistTestSupport.h"
#include "framework/foundation/QorObject.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/core/RecordingMediaChain.h"

namespace playertest {

using playlisttest::Narrow;
using playlisttest::Wide;

// Every event as "Name" or "Name: text", and the threads they came on.
class EventLog final : public QorObject<EventLog, IPlayerListener> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  int OnEvent(IPlayer*, int32_t code, const TString<unsigned short>& text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string line = PlayerEventName(code);
    if (!text.IsEmpty()) line += ": " + Narrow(text);
    m_events.push_back(line);
    m_threads.insert(platform::CurrentThreadId());
    m_changed.notify_all();
    return 0;
  }
  // The events once n have come (at most 10 s).
  std::vector<std::string> WaitFor(size_t n) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_events.size() >= n; });
    return m_events;
  }
  // Waits (at most limit) until the event has come times times.
  bool WaitUntilSeen(const std::string& event, size_t times = 1,
                     std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, limit, [&] {
      size_t n = 0;
      for (const std::string& e : m_events) n += e == event;
      return n >= times;
    });
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events;
  }
  std::set<uint32_t> Threads() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_threads;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.clear();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
  std::set<uint32_t> m_threads;
};

class PlayerTest : public coretest::BoundCoreTest {
 protected:
  void SetUp() override {
    BoundCoreTest::SetUp();
    BeforePlayer();
    if (IErrorStrings* errors = RegisterMediaSystemErrors()) errors->Release();
    chain = new coretest::RecordingMediaChain;
    chain->AddRef();
    player = new PlayerEngine(nullptr, chain);
    player->AddRef();
    player->SetName(Wide("default"));
    log = new EventLog;
    log->AddRef();
    ASSERT_EQ(kOk, player->SetListener(log, true));
    playlist = playlisttest::NewPlaylist();
    PlaylistUIDList added;
    ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Numbered(5), kAfterLast, &added));
    uids.assign(added.begin(), added.end());
  }
  void TearDown() override {
    DropPlayer();
    if (chain) chain->Release();
    if (playlist) playlist->Release();
    if (log) log->Release();
    BoundCoreTest::TearDown();
  }
  // The player shut down and let go (nothing when there is none).
  void DropPlayer() {
    if (!player) return;
    player->SetListener(log, false);
    player->Shutdown();
    player->Release();
    player = nullptr;
  }
  // What a test needs done before the player is made (and reads its settings).
  virtual void BeforePlayer() {}
  // Associates the playlist and waits until the player thread has taken it.
  void Associate() {
    ASSERT_EQ(kOk, player->SetAssociatedPlaylist(playlist));
    Barrier();
  }
  // A request that does nothing, waited for: every request before it has run.
  void Barrier() { EXPECT_EQ(kOk, player->SeekTo(kNoUID, kNoSeekTime, kSeekPlain, PlayerCall::kWait)); }
  coretest::RecordingMediaChain* chain = nullptr;
  PlayerEngine* player = nullptr;
  EventLog* log = nullptr;
  PlaylistEngine* playlist = nullptr;
  std::vector<PlaylistUID> uids;
};

}  // namespace playertest
