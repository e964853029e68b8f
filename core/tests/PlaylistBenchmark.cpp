// A playlist of up to 100,000 entries: adding them (in one call and one at a
// time), removing 1,000 scattered entries, finding an entry by UID at 1,000
// and at 100,000 entries (10,000 between), sorting and reshuffling, and the uncontended lock.
// A library of 1,000,000 entries (an artist/album/track tree of paths):
// adding it in one call, removing half of it (and of its first 100,000) by a
// list of UIDs, moving a quarter of it (and of its first 100,000) by a list
// of UIDs, and finding entries by URL at 100,000 and 1,000,000.
// The reference beside each is the same work on plain standard containers (a
// vector of records, an unordered map, std::sort and std::shuffle, a
// recursive mutex), which keep no versions, changes, tables or second order
// (the lookup's reference reads records of the size of a playlist's entries,
// so both meet the same caches).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/playlist/NaturalCompare.h"
#include "core/playlist/PlaylistEngine.h"
#include "framework/foundation/PathUtils.h"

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

// A library of a million entries -------------------------------------------------
// Each benchmark here runs ours and the reference by turns in every
// iteration (the machine's noise falls on both), reports our time as its own
// and the reference's and the ratio as counters.

constexpr int kMillion = 1000000;

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The paths of a music library: 12 tracks an album, 10 albums an artist.
std::string LibraryPath(int i) {
  return "file:///home/user/Music/Artist " + std::to_string(i / 120) + "/Album " + std::to_string(i / 12 % 10) + "/" +
         std::to_string(i % 12 + 1) + " - Track " + std::to_string(i) + ".mp3";
}

const PlaylistItemInfoList& LibraryRecords() {
  static PlaylistItemInfoList records = [] {
    PlaylistItemInfoList list;
    list.Reserve(kMillion);
    for (int i = 0; i < kMillion; ++i) {
      PlaylistItemInfo info;
      TString<unsigned short> text;
      text.AssignA(LibraryPath(i).c_str());
      info.SetUrl(text);
      text.AssignA(("Track " + std::to_string(i)).c_str());
      info.SetTitle(text);
      list.Append(info);
    }
    return list;
  }();
  return records;
}

PlaylistItemInfoList FirstRecords(int n) {
  PlaylistItemInfoList part;
  part.Reserve(n);
  for (int i = 0; i < n; ++i) part.Append(LibraryRecords()[i]);
  return part;
}

// The reference's URL key: the text lower-cased as the URL table compares it.
std::u16string FoldedKey(const TString<unsigned short>& text) {
  std::u16string key(static_cast<size_t>(text.Length()), u'\0');
  for (int i = 0; i < text.Length(); ++i) key[static_cast<size_t>(i)] = static_cast<char16_t>(FoldCase(text[i]));
  return key;
}

struct LibraryReference {
  std::vector<PlainEntry> list;
  std::unordered_map<PlaylistUID, size_t> byUid;
  std::unordered_map<std::u16string, PlaylistUID> byUrl;
  void Add(const PlaylistItemInfoList& records) {
    PlaylistUID next = 1;
    for (const PlaylistItemInfo& r : records) {
      byUid.emplace(next, list.size());
      byUrl.emplace(FoldedKey(r.url), next);
      list.push_back({next++, r});
    }
  }
};

void ReportByTurns(benchmark::State& state, double ours, double theirs, const char* reference) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours / n;
  state.counters[std::string(reference) + "_ms"] = 1e3 * theirs / n;
  state.counters["ours/" + std::string(reference)] = theirs > 0 ? ours / theirs : 0;
}

// A million entries in one AddItems: the list, the UID and URL tables, the
// shuffle order. The reference: a vector of the records and two unordered
// maps, by UID and by lower-cased URL.
void BM_AddLibrary_1000000(benchmark::State& state) {
  const PlaylistItemInfoList& records = LibraryRecords();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    PlaylistEngine* p = new PlaylistEngine;
    p->AddRef();
    p->AddItems(records, kAfterLast, nullptr);
    const double mine = SecondsSince(t0);
    p->Release();
    t0 = Clock::now();
    {
      LibraryReference reference;
      reference.Add(records);
      benchmark::DoNotOptimize(reference.list.data());
      theirs += SecondsSince(t0);
    }
    ours += mine;
    state.SetIterationTime(mine);
  }
  ReportByTurns(state, ours, theirs, "unordered_map");
  state.counters["ours_us_per_entry"] = 1e6 * ours / static_cast<double>(state.iterations()) / kMillion;
}

// One edit timed on a playlist of the library's first n entries and on a
// vector of the same records.
struct EditSeconds {
  double ours = 0;
  double vector = 0;
};

PlaylistEngine* LibraryPlaylist(int n, PlaylistUIDList* uids) {
  PlaylistEngine* p = new PlaylistEngine;
  p->AddRef();
  p->AddItems(FirstRecords(n), kAfterLast, uids);
  return p;
}

// The reference's records: UIDs 1 .. n.
std::vector<PlainEntry> LibraryVector(int n) {
  std::vector<PlainEntry> list;
  list.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) list.push_back({static_cast<PlaylistUID>(i + 1), LibraryRecords()[i]});
  return list;
}

// The edit of 100,000 entries and of 1,000,000 in every iteration (ten
// times the entries), each beside the reference's; the vector's own growth
// shows what the machine's caches add to ten times the work (100,000
// entries fit in them, 1,000,000 do not).
void AtBothSizes(benchmark::State& state, EditSeconds (*edit)(int n)) {
  EditSeconds small, large;
  for (auto _ : state) {
    const EditSeconds s = edit(100000);
    const EditSeconds l = edit(kMillion);
    small.ours += s.ours;
    small.vector += s.vector;
    large.ours += l.ours;
    large.vector += l.vector;
    state.SetIterationTime(l.ours);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_100k_ms"] = 1e3 * small.ours / n;
  state.counters["vector_100k_ms"] = 1e3 * small.vector / n;
  state.counters["ours_1M_ms"] = 1e3 * large.ours / n;
  state.counters["vector_1M_ms"] = 1e3 * large.vector / n;
  state.counters["ours_1M/ours_100k"] = large.ours / small.ours;
  state.counters["vector_1M/vector_100k"] = large.vector / small.vector;
  state.counters["ours/vector_1M"] = large.ours / large.vector;
}

// Removing every other entry (one run per entry, the most runs a removal of
// half can have) in one call. The reference: one erase of the same UIDs.
EditSeconds RemoveHalf(int n) {
  EditSeconds seconds;
  PlaylistUIDList uids;
  PlaylistEngine* p = LibraryPlaylist(n, &uids);
  PlaylistUIDList half;
  half.Reserve(n / 2);
  for (int i = 0; i < n; i += 2) half.Append(uids[i]);
  Clock::time_point t0 = Clock::now();
  p->RemoveItems(half);
  seconds.ours = SecondsSince(t0);
  p->Release();

  std::vector<PlainEntry> list = LibraryVector(n);
  std::vector<PlaylistUID> gone;
  for (int i = 0; i < n; i += 2) gone.push_back(static_cast<PlaylistUID>(i + 1));
  t0 = Clock::now();
  std::sort(gone.begin(), gone.end());
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const PlainEntry& e) { return std::binary_search(gone.begin(), gone.end(), e.uid); }),
             list.end());
  benchmark::DoNotOptimize(list.data());
  seconds.vector = SecondsSince(t0);
  return seconds;
}

void BM_RemoveHalfByUidList_100000_And_1000000(benchmark::State& state) { AtBothSizes(state, RemoveHalf); }

// Moving every fourth entry (one run per entry, a quarter of the list) in
// one call to just after the entry in the middle. The reference: the same
// move in one pass, two stable partitions around the destination (the moved
// entries before it gather at its end, those after it at its start).
bool MovesInQuarter(int i) { return i % 4 == 0; }

EditSeconds MoveQuarter(int n) {
  EditSeconds seconds;
  const int middle = n / 2 + 1;  // stays where it is; the moved entries follow it
  PlaylistUIDList uids;
  PlaylistEngine* p = LibraryPlaylist(n, &uids);
  PlaylistUIDList quarter;
  quarter.Reserve(n / 4 + 1);
  for (int i = 0; i < n; ++i)
    if (MovesInQuarter(i)) quarter.Append(uids[i]);
  Clock::time_point t0 = Clock::now();
  p->MoveItems(quarter, uids[middle]);
  seconds.ours = SecondsSince(t0);
  p->Release();

  std::vector<PlainEntry> list = LibraryVector(n);
  std::vector<PlaylistUID> moving;
  for (int i = 0; i < n; ++i)
    if (MovesInQuarter(i)) moving.push_back(static_cast<PlaylistUID>(i + 1));
  const PlaylistUID after = static_cast<PlaylistUID>(middle + 1);
  t0 = Clock::now();
  std::sort(moving.begin(), moving.end());
  auto moves = [&](const PlainEntry& e) { return std::binary_search(moving.begin(), moving.end(), e.uid); };
  auto destination = std::find_if(list.begin(), list.end(), [&](const PlainEntry& e) { return e.uid == after; }) + 1;
  std::stable_partition(list.begin(), destination, [&](const PlainEntry& e) { return !moves(e); });
  std::stable_partition(destination, list.end(), moves);
  benchmark::DoNotOptimize(list.data());
  seconds.vector = SecondsSince(t0);
  return seconds;
}

void BM_MoveQuarterByUidList_100000_And_1000000(benchmark::State& state) { AtBothSizes(state, MoveQuarter); }

// Finding entries by URL in a library of range(0) entries, in a random
// order, 1,000 a turn; the reference: the unordered map by lower-cased URL
// (the look-up folds the asked text as ours does).
void BM_UrlLookup_Library(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const PlaylistItemInfoList records = FirstRecords(n);
  PlaylistEngine* p = new PlaylistEngine;
  p->AddRef();
  p->AddItems(records, kAfterLast, nullptr);
  LibraryReference reference;
  reference.Add(records);
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  constexpr int kTurn = 1000;
  size_t next = 0;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const size_t from = next;
    Clock::time_point t0 = Clock::now();
    for (int k = 0; k < kTurn; ++k) {
      PlaylistUID uid = kNoUID;
      p->GetUIDForURL(records[order[(from + k) % order.size()]].url, &uid);
      benchmark::DoNotOptimize(uid);
    }
    const double mine = SecondsSince(t0);
    t0 = Clock::now();
    for (int k = 0; k < kTurn; ++k) {
      auto found = reference.byUrl.find(FoldedKey(records[order[(from + k) % order.size()]].url));
      benchmark::DoNotOptimize(found);
    }
    theirs += SecondsSince(t0);
    ours += mine;
    state.SetIterationTime(mine);
    next = (from + kTurn) % order.size();
  }
  p->Release();
  const double lookups = static_cast<double>(state.iterations()) * kTurn;
  state.counters["ours_ns"] = 1e9 * ours / lookups;
  state.counters["unordered_map_ns"] = 1e9 * theirs / lookups;
  state.counters["ours/unordered_map"] = theirs > 0 ? ours / theirs : 0;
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
BENCHMARK(BM_AddLibrary_1000000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveHalfByUidList_100000_And_1000000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveQuarterByUidList_100000_And_1000000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UrlLookup_Library)->UseManualTime()->Arg(100000)->Arg(kMillion)->Unit(benchmark::kMicrosecond);

}  // namespace
