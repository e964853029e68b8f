// A playlist of up to 100,000 entries: adding them (in one call and one at a
// time), removing 1,000 scattered entries, finding an entry by UID at 1,000
// and at 100,000 entries (10,000 between), sorting and reshuffling, and the uncontended lock.
// The reference beside each is the same work on plain standard containers (a
// vector of records, an unordered map, std::sort and std::shuffle, a
// recursive mutex), which keep no versions, changes, tables or second order
// (the lookup's reference reads records of the size of a playlist's entries,
// so both meet the same caches).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/playlist/NaturalCompare.h"
#include "core/playlist/PlaylistEngine.h"

namespace {

constexpr int kLarge = 100000;

PlaylistItemInfoList Records(int n) {
  PlaylistItemInfoList list;
  list.Reserve(n);
  std::mt19937 random(1);
  for (int i = 0; i < n; ++i) {
    PlaylistItemInfo info;
    TString<unsigned short> url;
    url.AssignA(("file:///music/album" + std::to_string(i / 12) + "/track" + std::to_string(i) + ".mp3").c_str());
    info.SetUrl(url);
    TString<unsigned short> title;
    title.AssignA((std::to_string(random() % 500) + " song " + std::to_string(i)).c_str());
    info.SetTitle(title);
    list.Append(info);
  }
  return list;
}

const PlaylistItemInfoList& LargeRecords() {
  static PlaylistItemInfoList records = Records(kLarge);
  return records;
}

PlaylistEngine* Filled(int n, PlaylistUIDList* uids) {
  PlaylistEngine* p = new PlaylistEngine;
  p->AddRef();
  PlaylistItemInfoList part;
  for (int i = 0; i < n; ++i) part.Append(LargeRecords()[i]);
  p->AddItems(part, kAfterLast, uids);
  return p;
}

// Our playlist ----------------------------------------------------------------

void BM_AddItems_OneCall(benchmark::State& state) {
  for (auto _ : state) {
    PlaylistEngine* p = new PlaylistEngine;
    p->AddRef();
    p->AddItems(LargeRecords(), kAfterLast, nullptr);
    state.PauseTiming();
    p->Release();
    state.ResumeTiming();
  }
}

void BM_AddItems_OneItemCalls(benchmark::State& state) {
  for (auto _ : state) {
    PlaylistEngine* p = new PlaylistEngine;
    p->AddRef();
    PlaylistItemInfoList one;
    one.AppendNew();
    for (const PlaylistItemInfo& r : LargeRecords()) {
      one[0] = r;
      p->AddItems(one, kAfterLast, nullptr);
    }
    state.PauseTiming();
    p->Release();
    state.ResumeTiming();
  }
}

void BM_RemoveItems_Scattered1000Of100000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    PlaylistUIDList uids;
    PlaylistEngine* p = Filled(kLarge, &uids);
    PlaylistUIDList scattered;
    for (int i = 0; i < 1000; ++i) scattered.Append(uids[(i * 7919) % kLarge]);
    state.ResumeTiming();
    p->RemoveItems(scattered);
    state.PauseTiming();
    p->Release();
    state.ResumeTiming();
  }
}

// The UIDs to look up, in a random order (so that neither side is helped by
// the processor's guess of the next address).
std::vector<PlaylistUID> LookupOrder(const std::vector<PlaylistUID>& uids) {
  std::vector<PlaylistUID> order = uids;
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  return order;
}

void BM_UidLookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  PlaylistUIDList uids;
  PlaylistEngine* p = Filled(n, &uids);
  const std::vector<PlaylistUID> order = LookupOrder(std::vector<PlaylistUID>(uids.begin(), uids.end()));
  size_t i = 0;
  for (auto _ : state) {
    PlaylistUID next = kNoUID;
    p->GetNextUID(order[i], &next, true);
    benchmark::DoNotOptimize(next);
    if (++i == order.size()) i = 0;
  }
  p->Release();
}

void BM_Sort_100000(benchmark::State& state) {
  PlaylistEngine* p = Filled(kLarge, nullptr);
  bool ascending = true;
  for (auto _ : state) {
    p->Sort(kSortByTitle, ascending, TString<unsigned short>());
    ascending = !ascending;
  }
  p->Release();
}

void BM_Reshuffle_100000(benchmark::State& state) {
  PlaylistEngine* p = Filled(kLarge, nullptr);
  for (auto _ : state) p->Reshuffle();
  p->Release();
}

void BM_LockRoundTrip(benchmark::State& state) {
  PlaylistEngine* p = Filled(10, nullptr);
  for (auto _ : state) {
    int32_t key = 0;
    p->Lock(&key);
    p->Unlock(key);
  }
  p->Release();
}

// The references --------------------------------------------------------------

struct PlainEntry {
  PlaylistUID uid;
  PlaylistItemInfo info;
};

void BM_AddItems_OneCall_Reference_Vector(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<PlainEntry> list;
    std::unordered_map<PlaylistUID, size_t> byUid;
    PlaylistUID next = 1;
    for (const PlaylistItemInfo& r : LargeRecords()) {
      byUid.emplace(next, list.size());
      list.push_back({next++, r});
    }
    benchmark::DoNotOptimize(list.data());
  }
}

void BM_RemoveItems_Scattered1000Of100000_Reference_Vector(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<PlainEntry> list;
    for (int i = 0; i < kLarge; ++i) list.push_back({static_cast<PlaylistUID>(i + 1), LargeRecords()[i]});
    std::vector<PlaylistUID> scattered;
    for (int i = 0; i < 1000; ++i) scattered.push_back(static_cast<PlaylistUID>((i * 7919) % kLarge + 1));
    state.ResumeTiming();
    std::sort(scattered.begin(), scattered.end());
    list.erase(std::remove_if(
                   list.begin(), list.end(),
                   [&](const PlainEntry& e) { return std::binary_search(scattered.begin(), scattered.end(), e.uid); }),
               list.end());
    benchmark::DoNotOptimize(list.data());
  }
}

// Records of the same size as a playlist's entries, found by UID and read
// under a lock (a lock's atomic steps keep one lookup's memory reads from
// overlapping the next one's, as they do in the playlist).
void BM_UidLookup_Reference_UnorderedMap(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<PlaylistEntry>> records;
  std::unordered_map<PlaylistUID, PlaylistEntry*> byUid;
  std::vector<PlaylistUID> uids;
  for (int i = 1; i <= n; ++i) {
    records.emplace_back(new PlaylistEntry);
    records.back()->shuffleNext = static_cast<PlaylistUID>(i + 1);
    byUid.emplace(static_cast<PlaylistUID>(i), records.back().get());
    uids.push_back(static_cast<PlaylistUID>(i));
  }
  const std::vector<PlaylistUID> order = LookupOrder(uids);
  std::mutex lock;
  size_t i = 0;
  for (auto _ : state) {
    lock.lock();
    benchmark::DoNotOptimize(byUid.find(order[i])->second->shuffleNext);
    lock.unlock();
    if (++i == order.size()) i = 0;
  }
}

void BM_Sort_100000_Reference_StdSort(benchmark::State& state) {
  std::vector<const PlaylistItemInfo*> list;
  for (const PlaylistItemInfo& r : LargeRecords()) list.push_back(&r);
  bool ascending = true;
  for (auto _ : state) {
    std::sort(list.begin(), list.end(), [ascending](const PlaylistItemInfo* a, const PlaylistItemInfo* b) {
      int c = NaturalCompare(a->title, b->title);
      return ascending ? c < 0 : c > 0;
    });
    ascending = !ascending;
  }
}

void BM_Reshuffle_100000_Reference_StdShuffle(benchmark::State& state) {
  std::vector<PlaylistUID> order;
  for (int i = 1; i <= kLarge; ++i) order.push_back(static_cast<PlaylistUID>(i));
  std::mt19937 random(3);
  for (auto _ : state) std::shuffle(order.begin(), order.end(), random);
}

void BM_LockRoundTrip_Reference_RecursiveMutex(benchmark::State& state) {
  std::recursive_mutex lock;
  for (auto _ : state) {
    lock.lock();
    lock.unlock();
  }
}

BENCHMARK(BM_AddItems_OneCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddItems_OneCall_Reference_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddItems_OneItemCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveItems_Scattered1000Of100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveItems_Scattered1000Of100000_Reference_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UidLookup)->Arg(1000)->Arg(10000)->Arg(kLarge);
BENCHMARK(BM_UidLookup_Reference_UnorderedMap)->Arg(1000)->Arg(10000)->Arg(kLarge);
BENCHMARK(BM_Sort_100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort_100000_Reference_StdSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reshuffle_100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reshuffle_100000_Reference_StdShuffle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockRoundTrip);
BENCHMARK(BM_LockRoundTrip_Reference_RecursiveMutex);

}  // namespace
