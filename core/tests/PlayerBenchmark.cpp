// A player's requests: the round trip of a request its caller waits for, and
// folding a burst of 1,000 moves into one. The references beside them: the
// same hand-off to a worker thread and back through a mutex and a condition
// variable, and the same burst run one request at a time (each move played).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/player/PlayerEngine.h"
#include "core/playlist/PlaylistEngine.h"
#include "testsupport/core/RecordingMediaChain.h"

namespace {

constexpr int kBurst = 1000;

struct Fixture {
  Fixture() : chain(new coretest::RecordingMediaChain), player(new PlayerEngine(nullptr, chain)) {
    chain->AddRef();
    player->AddRef();
    playlist = new PlaylistEngine;
    playlist->AddRef();
    PlaylistItemInfoList items;
    for (int i = 0; i < 2 * kBurst; ++i) {
      PlaylistItemInfo info;
      TString<unsigned short> url;
      url.AssignA(("file:///b/" + std::to_string(i) + ".mp3").c_str());
      info.SetUrl(url);
      items.Append(info);
    }
    playlist->AddItems(items, kAfterLast, nullptr);
    player->SetAssociatedPlaylist(playlist);
    player->SeekTo(kNoUID, kNoSeekTime, kSeekPlain, PlayerCall::kWait);
  }
  ~Fixture() {
    player->Shutdown();
    player->Release();
    chain->Release();
    playlist->Release();
  }
  coretest::RecordingMediaChain* chain;
  PlayerEngine* player;
  PlaylistEngine* playlist;
};

// Pause while stopped: refused by the player thread without calling anything.
void BM_SyncRequestRoundTrip(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.player->Pause(PlayerCall::kWait));
}

void BM_SyncRequestRoundTrip_Reference_ConditionVariable(benchmark::State& state) {
  std::mutex lock;
  std::condition_variable changed;
  bool asked = false, answered = false, stop = false;
  std::thread worker([&] {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      changed.wait(held, [&] { return asked || stop; });
      if (stop) return;
      asked = false;
      answered = true;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> held(lock);
    asked = true;
    changed.notify_all();
    changed.wait(held, [&] { return answered; });
    answered = false;
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  changed.notify_all();
  worker.join();
}

void BM_FoldBurst1000(benchmark::State& state) {
  std::vector<PlayerRequest> records(kBurst);
  for (auto _ : state) {
    std::deque<PlayerRequest*> queue;
    for (PlayerRequest& r : records) {
      r = PlayerRequest();
      r.code = kRequestNext;
      queue.push_back(&r);
    }
    PlayerRequest* first = queue.front();
    queue.pop_front();
    PlayerRequest* survivor = FoldRequests(first, queue);
    benchmark::DoNotOptimize(survivor->steps);
  }
}

// Without folding each Next plays its entry: a chain per request.
void BM_FoldBurst1000_Reference_EachRequestRun(benchmark::State& state) {
  Fixture f;
  f.player->Play(PlayerCall::kWait);
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) f.player->Next(PlayerCall::kWait);
    state.PauseTiming();
    f.player->SeekTo(f.playlist->BlockList().First()->entry->Uid(), kNoSeekTime, kSeekPlain, PlayerCall::kWait);
    f.chain->Clear();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_SyncRequestRoundTrip)->UseRealTime();
BENCHMARK(BM_SyncRequestRoundTrip_Reference_ConditionVariable)->UseRealTime();
BENCHMARK(BM_FoldBurst1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoldBurst1000_Reference_EachRequestRun)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
