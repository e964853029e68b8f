#include "core/playlist/PlaylistEngine.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/managers/EngineFactories.h"
#include "core/mediacore/IMediaCore.h"
#include "core/playlist/PlaylistErrors.h"
#include "core/playlist/PlaylistRandom.h"
#include "core/playlist/RadixSort.h"
#include "core/services/InstanceCounter.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"

namespace {

// The live and URL tables start at 256 buckets and are made 1024 while
// empty; the removed and token tables keep 256 (all grow as they fill).
constexpr uint32_t kLiveBuckets = 1024;
constexpr uint32_t kSmallBuckets = 256;
// How far ahead a removal asks for the table places of the entries it goes
// through (and, half as far, for the entries those places lead to).
constexpr int kLookAhead = 16;
// Lists of at least this many positions are sorted by radix, shorter ones by
// comparison.
constexpr size_t kRadixSortFrom = 256;
// How many entries a removal takes through its steps at a time: 1024 entries
// (128 KB) stay in a core's own cache from one step to the next.
constexpr size_t kRemovalChunk = 1024;

// Sorts by position (a list in list order, as callers mostly give it, is
// only checked); false when a position stands twice. count: the list's.
bool SortByPosition(std::vector<EntryPosition>& pairs, uint32_t count) {
  auto earlier = [](const EntryPosition& a, const EntryPosition& b) { return a.position < b.position; };
  if (!std::is_sorted(pairs.begin(), pairs.end(), earlier)) {
    if (pairs.size() < kRadixSortFrom)
      std::sort(pairs.begin(), pairs.end(), earlier);
    else
      RadixSort(pairs, SignificantBits(count), [](const EntryPosition& p) { return p.position; });
  }
  for (size_t i = 1; i < pairs.size(); ++i)
    if (pairs[i].position == pairs[i - 1].position) return false;
  return true;
}

}  // namespace

int CreatePlaylistEngine(IPlaylist** out) {
  if (!out) return kErrInvalidParameter;
  PlaylistEngine* engine = new (std::nothrow) PlaylistEngine;
  *out = engine;
  if (!engine) return kErrOutOfMemory;
  engine->AddRef();
  return kOk;
}

// Lifecycle -------------------------------------------------------------------

PlaylistEngine::PlaylistEngine()
    : m_live(kLiveBuckets), m_urls(kLiveBuckets), m_removed(kSmallBuckets), m_tokens(kSmallBuckets), m_lock(*this) {
  void* counter = nullptr;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_InstanceCounter, &counter, nullptr) == kOk && counter) {
    m_counter = static_cast<IInstanceCounter*>(counter);
  } else {
    // Without the framework the playlist draws from a counter of its own;
    // its UIDs skip every value in use here all the same.
    InstanceCounter* own = new InstanceCounter;
    own->AddRef();
    m_counter = own;
  }
  PlaylistErrors().Register();
  PlaylistRandom::SeedFromClock();
  m_worker = platform::Thread::Start(&PlaylistEngine::WorkerMain, this, platform::ThreadPriority::Normal);
  m_workerStarted = m_worker != nullptr;
}

PlaylistEngine::~PlaylistEngine() {
  Shutdown();
  if (m_scanner) m_scanner->Join();  // a scan that stopped itself from its own thread
  m_pending.reset();
  // Removed entries whose holders never let them go.
  std::vector<PlaylistEntry*> held;
  m_removed.ForEach([&](PlaylistEntry* e) { held.push_back(e); });
  m_removed.Clear();
  for (PlaylistEntry* e : held) m_pool.Free(e);
  ReleaseExtensions();
  if (m_counter) m_counter->Release();
}

int PlaylistEngine::Shutdown() {
  StopIdleScan();
  if (m_stop.load()) return kOk;
  RemoveAll();
  m_stop = true;
  m_workerEvent.Set();
  if (m_worker) m_worker->Join();
  m_worker.reset();
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_queue.clear();  // never delivered
  return kOk;
}

void* PlaylistEngine::GetInterface(const Guid& iid) {
  if (iid == IID_Playlist) return static_cast<IPlaylist*>(this);
  if (iid == IID_PlaylistObject) return static_cast<IPlaylistObject*>(this);
  return nullptr;
}

int PlaylistEngine::GetName(TString<unsigned short>* out) {
  if (!out) return kErrInvalidParameter;
  LockGuard guard(m_nameLock);
  *out = m_name;
  return kOk;
}

int PlaylistEngine::SetName(const TString<unsigned short>& name) {
  LockGuard guard(m_nameLock);
  m_name = name;
  return kOk;
}

// Change delivery -------------------------------------------------------------

PlaylistChangeList& PlaylistEngine::Pending() {
  if (!m_pending) m_pending.reset(new PlaylistChangeList);
  return *m_pending;
}

PlaylistChangeList* PlaylistEngine::TakePendingChanges() { return m_pending.release(); }

void PlaylistEngine::DeliverChanges(PlaylistChangeList* changes) {
  std::unique_ptr<PlaylistChangeList> batch(changes);
  // Without a worker (it could not be started, or the playlist has shut
  // down) nobody would ever take the batch.
  if (m_stop.load() || !m_workerStarted) return;
  // Nobody to tell: the batch is not queued (a listener that comes later
  // reads the playlist as it finds it).
  if (m_listeners.Count() == 0) return;
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    wasEmpty = m_queue.empty();
    m_queue.push_back(std::move(batch));
  }
  // The worker delivers until it finds the queue empty: only the batch that
  // makes it non-empty needs to wake it.
  if (wasEmpty) m_workerEvent.Set();
}

unsigned PlaylistEngine::WorkerMain(void* self) {
  PlaylistEngine* engine = static_cast<PlaylistEngine*>(self);
  for (;;) {
    if (!engine->m_workerEvent.Wait(platform::kInfinite) || engine->m_stop.load()) return 0;
    engine->DeliverQueued();
  }
}

void PlaylistEngine::DeliverQueued() {
  for (;;) {
    std::unique_ptr<PlaylistChangeList> batch;
    {
      std::lock_guard<std::mutex> guard(m_queueLock);
      if (m_queue.empty()) return;
      batch = std::move(m_queue.front());
      m_queue.pop_front();
    }
    m_listeners.ForEach(
        [&](IPlaylistListener* l, bool wantsChanges) { l->OnPlaylistChanged(wantsChanges ? batch.get() : nullptr); });
  }
}

int PlaylistEngine::SetListener(IPlaylistListener* listener, bool add, bool wantsChanges) {
  return add ? m_listeners.Add(listener, wantsChanges) : m_listeners.Remove(listener);
}

void PlaylistEngine::AdvanceVersions() { m_structureVersion = ++m_version; }

void PlaylistEngine::RecordRun(PlaylistChangeType type, const std::vector<PlaylistEntry*>& run, PlaylistUID idAfter) {
  PlaylistChange* change = Pending().Add(type, idAfter);
  if (!change) return;
  change->ids.Reserve(static_cast<int>(run.size()));
  for (const PlaylistEntry* e : run) change->ids.Append(e->Uid());
}

void PlaylistEngine::RecordRun(PlaylistChangeType type, const PlaylistUID* run, size_t n, PlaylistUID idAfter) {
  PlaylistChange* change = Pending().Add(type, idAfter);
  if (!change) return;
  change->ids.Reserve(static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) change->ids.Append(run[i]);
}

void PlaylistEngine::RecordAllRemoved() {
  // Whatever this batch changed before is moot now.
  Pending().RemoveAll();
  Pending().Add(PlaylistChangeType::kAllItemsRemoved);
}

void PlaylistEngine::RecordAllMoved() {
  if (m_list.Count() == 0) return;
  PlaylistChangeList& pending = Pending();
  while (pending.Count() > 0) {
    PlaylistChangeType last = pending.Last()->type;
    if (last != PlaylistChangeType::kItemsMoved && last != PlaylistChangeType::kAllItemsMoved) break;
    pending.RemoveAt(pending.Count() - 1);
  }
  RecordRun(PlaylistChangeType::kAllItemsMoved, m_list.Entries(), kBeforeFirst);
}

void PlaylistEngine::RecordUpdated(PlaylistUID uid) {
  PlaylistChangeList& pending = Pending();
  PlaylistChange* last = pending.Last();
  if (!last || last->type != PlaylistChangeType::kItemsUpdated) last = pending.Add(PlaylistChangeType::kItemsUpdated);
  if (last && last->ids.Find(uid) < 0) last->ids.Append(uid);
}

// Entries ---------------------------------------------------------------------

PlaylistEntry* PlaylistEngine::LiveOrRemoved(PlaylistUID uid) const {
  if (!uid) return nullptr;
  PlaylistEntry* e = m_live.Find(uid);
  return e ? e : m_removed.Find(uid);
}

PlaylistUID PlaylistEngine::IssueUid(const std::unordered_set<PlaylistUID>& supplied) {
  // The counter only counts up, so this ends; values in use here (a supplied
  // UID the counter has reached since) are skipped.
  for (;;) {
    PlaylistUID uid = m_counter->Next();
    if (uid == kNoUID || uid == kAfterLast || InUse(uid) || supplied.count(uid)) continue;
    return uid;
  }
}

void PlaylistEngine::CountTokens(const PlaylistEntry* e) {
  for (const TStringPair& t : e->info.tokens) m_tokens.Count(t.name);
}

void PlaylistEngine::UncountTokens(const PlaylistEntry* e) {
  for (const TStringPair& t : e->info.tokens) m_tokens.Uncount(t.name);
}

void PlaylistEngine::Retire(PlaylistEntry* e) {
  UncountTokens(e);
  ShuffleRemove(e);
  KeepIfHeld(e);
  e->info.transient = 1;
}

void PlaylistEngine::KeepIfHeld(PlaylistEntry* e) {
  // Only a holder besides the list (AddRefItems) keeps a removed entry: one
  // held by the list alone goes with the list's reference at the end of the
  // same operation (every count changes under the playlist's lock), so it
  // need not pass through the removed table on its way.
  if (e->references.Value() > 1) m_removed.Insert(e);
}

void PlaylistEngine::DropReferences(const std::vector<PlaylistEntry*>& entries) {
  std::vector<PlaylistEntry*> going;
  going.reserve(entries.size());
  const bool anyHeld = m_removed.Size() > 0;
  size_t goingHeldBefore = 0;  // of them, those the removed table kept
  for (PlaylistEntry* e : entries) {
    if (e->references.Drop() != 0) continue;
    going.push_back(e);
    if (anyHeld && m_removed.Find(e->Uid())) ++goingHeldBefore;
  }
  if (going.empty()) return;
  if (anyHeld) {
    // Removed entries that stay held may link to those that go.
    if (m_removed.Size() > goingHeldBefore) CarryLinksPast(going);
    if (goingHeldBefore)
      for (PlaylistEntry* e : going) m_removed.Remove(e->Uid());
  }
  m_pool.Free(going.data(), going.size());
}

void PlaylistEngine::CarryLinksPast(const std::vector<PlaylistEntry*>& going) {
  std::unordered_map<PlaylistUID, PlaylistEntry*> gone;
  for (PlaylistEntry* e : going) gone.emplace(e->Uid(), e);
  // A link that led to an entry that goes leads where that entry's own link
  // led (the same link, followed as far as it takes).
  auto carry = [&](PlaylistUID uid, PlaylistUID PlaylistEntry::*link) {
    for (size_t steps = 0; uid && steps <= gone.size(); ++steps) {
      auto it = gone.find(uid);
      if (it == gone.end()) return uid;
      uid = it->second->*link;
    }
    return gone.count(uid) ? kNoUID : uid;
  };
  m_removed.ForEach([&](PlaylistEntry* held) {
    if (gone.count(held->Uid())) return;
    held->removalPrev = carry(held->removalPrev, &PlaylistEntry::removalPrev);
    held->removalNext = carry(held->removalNext, &PlaylistEntry::removalNext);
    held->shufflePrev = carry(held->shufflePrev, &PlaylistEntry::shufflePrev);
    held->shuffleNext = carry(held->shuffleNext, &PlaylistEntry::shuffleNext);
  });
}

// Adding, removing, moving ----------------------------------------------------

int PlaylistEngine::AddItems(const PlaylistItemInfoList& items, PlaylistUID idAfter, PlaylistUIDList* newUids) {
  if (items.Count() == 0) return kOk;
  PlaylistOperation op(m_lock);
  ResetIdleCursor();
  uint32_t position;
  if (idAfter == kBeforeFirst) {
    position = 0;
  } else if (idAfter == kAfterLast) {
    position = m_list.Count();
  } else {
    PlaylistEntry* after = Live(idAfter);
    if (!after) return PlaylistError(kPlaylistErrIdNotFound);
    position = m_list.PositionOf(after->slot) + 1;
  }
  // Every item is checked before anything changes.
  std::unordered_set<PlaylistUID> supplied;
  for (const PlaylistItemInfo& item : items) {
    if (!item.CanBeAdded()) return PlaylistError(kPlaylistErrNoUrl);
    if (!item.Has(kItemHasUid) || item.uid == kNoUID || item.uid == kAfterLast) continue;
    if (InUse(item.uid) || !supplied.insert(item.uid).second) return PlaylistError(kPlaylistErrIdInUse);
  }
  AdvanceVersions();
  std::vector<PlaylistEntry*> made;
  made.reserve(static_cast<size_t>(items.Count()));
  for (const PlaylistItemInfo& item : items) {
    PlaylistEntry* e = m_pool.Alloc();
    if (!e) break;
    e->info = item;
    const bool keepsUid = item.Has(kItemHasUid) && item.uid != kNoUID && item.uid != kAfterLast;
    e->info.uid = keepsUid ? item.uid : IssueUid(supplied);
    e->info.version = static_cast<int32_t>(m_structureVersion);
    e->info.flags |= kItemHasVersion;
    e->references.Reset(1);
    made.push_back(e);
  }
  const uint32_t oldCount = m_list.Count();
  m_list.InsertAt(position, made.data(), static_cast<int>(made.size()));
  m_live.Reserve(m_list.Count());
  m_urls.Reserve(m_list.Count());
  for (size_t k = 0; k < made.size(); ++k) {
    PlaylistEntry* e = made[k];
    m_live.Insert(e);
    m_urls.Insert(e->info.url, e);
    ShuffleInsert(e, oldCount + static_cast<uint32_t>(k));
    CountTokens(e);
  }
  RecordRun(PlaylistChangeType::kItemsAdded, made, idAfter);
  if (newUids) {
    newUids->RemoveAll();
    for (PlaylistEntry* e : made) newUids->Append(e->Uid());
  }
  return made.size() == static_cast<size_t>(items.Count()) ? kOk : kErrOutOfMemory;
}

// What one RemoveItems or MoveItems takes out: the entries and their UIDs
// in list order, and the runs of neighbouring positions among them (first
// and last index into both).
struct PlaylistEngine::Runs {
  std::vector<PlaylistEntry*> entries;
  std::vector<PlaylistUID> uids;
  std::vector<std::pair<size_t, size_t>> runs;
};

int PlaylistEngine::RemoveItems(const PlaylistUIDList& uids) {
  if (uids.Count() == 0) return kOk;
  PlaylistOperation op(m_lock);
  ResetIdleCursor();
  std::vector<EntryPosition> pairs;
  if (!LivePositions(uids, &pairs)) return PlaylistError(kPlaylistErrIdNotFound);
  if (!SortByPosition(pairs, m_list.Count())) return PlaylistError(kPlaylistErrIdTwice);
  AdvanceVersions();
  const Runs removal = RunsOf(pairs);
  const bool held = AnyHeld(removal);
  if (held) NoteRemovalNeighbours(removal);
  TakeOut(removal, !held);
  RecordRemovedRuns(removal);
  if (held) DropReferences(removal.entries);
  return static_cast<int>(pairs.size());
}

bool PlaylistEngine::LivePositions(const PlaylistUIDList& uids, std::vector<EntryPosition>* pairs) const {
  pairs->reserve(static_cast<size_t>(uids.Count()));
  // The table places of entries a little ahead are asked for early (here and
  // as they are retired), so that a long list's look-ups wait for memory side
  // by side instead of one after the other.
  for (int i = 0; i < uids.Count(); ++i) {
    if (i + kLookAhead < uids.Count()) m_live.Prefetch(uids[i + kLookAhead]);
    PlaylistEntry* e = Live(uids[i]);
    if (!e) return false;
    pairs->push_back({uids[i], m_list.PositionOf(e->slot), e});
  }
  return true;
}

PlaylistEngine::Runs PlaylistEngine::RunsOf(const std::vector<EntryPosition>& pairs) {
  Runs runs;
  runs.entries.reserve(pairs.size());
  runs.uids.reserve(pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i == 0 || pairs[i].position != pairs[i - 1].position + 1) runs.runs.push_back({i, i});
    runs.runs.back().second = i;
    runs.entries.push_back(pairs[i].entry);
    runs.uids.push_back(pairs[i].uid);
  }
  return runs;
}

bool PlaylistEngine::AnyHeld(const Runs& removal) const {
  return m_removed.Size() > 0 || std::any_of(removal.entries.begin(), removal.entries.end(),
                                             [](const PlaylistEntry* e) { return e->references.Value() > 1; });
}

// An entry's removal neighbours are the entries around it as its run is
// taken out: the earlier and later entries of its own run, and at the run's
// ends the entries around the run, which stay (or they would belong to it).
// Those are its neighbours in the list as it stands now, so all of them are
// noted before anything goes. They are read only from held removed entries,
// and through them from the entries they led to: when no removed entry is
// held and none of these will be, nobody can ever read them, and the
// neighbours (entries anywhere in memory) are not visited.
void PlaylistEngine::NoteRemovalNeighbours(const Runs& removal) {
  for (PlaylistEntry* e : removal.entries) {
    const EntrySlot* before = EntryBlockList::Prev(e->slot);
    const EntrySlot* after = EntryBlockList::Next(e->slot);
    e->removalPrev = before ? before->entry->Uid() : kNoUID;
    e->removalNext = after ? after->entry->Uid() : kNoUID;
  }
}

// The entries go kRemovalChunk at a time through every step that reads them
// (out of the block list, the shuffle order and the URL table, and with
// letGo back to the pool), so that each step finds them in the caches the
// step before filled. The UID table comes last, in one pass in its own
// order. With letGo nothing reads the entries freed on the way: the links
// that led to them were carried past them as they left the shuffle order,
// and the UID table is not asked for them before they leave it.
void PlaylistEngine::TakeOut(const Runs& removal, bool letGo) {
  const std::vector<PlaylistEntry*>& entries = removal.entries;
  for (size_t from = 0; from < entries.size(); from += kRemovalChunk) {
    const size_t n = std::min(kRemovalChunk, entries.size() - from);
    m_list.RemoveEntries(&entries[from], n);
    RetireRange(entries, from, from + n);
    m_urls.RemoveEntries(&entries[from], n);
    if (letGo) m_pool.Free(&entries[from], n);
  }
  m_live.RemoveEach(removal.uids);
}

// The entries [from, to) leave the live order; the entries their shuffle
// links lead to (anywhere in memory) are asked for a little ahead, their
// table places further ahead still.
void PlaylistEngine::RetireRange(const std::vector<PlaylistEntry*>& entries, size_t from, size_t to) {
  const size_t n = entries.size();
  for (size_t i = from; i < to; ++i) {
    if (i + kLookAhead < n) {
      const PlaylistEntry* ahead = entries[i + kLookAhead];
      m_live.Prefetch(ahead->shufflePrev);
      m_live.Prefetch(ahead->shuffleNext);
    }
    if (i + kLookAhead / 2 < n) {
      const PlaylistEntry* ahead = entries[i + kLookAhead / 2];
      if (const PlaylistEntry* prev = Live(ahead->shufflePrev)) __builtin_prefetch(prev, 1);
      if (const PlaylistEntry* next = Live(ahead->shuffleNext)) __builtin_prefetch(next, 1);
    }
    Retire(entries[i]);
  }
}

// One change per run; the list falls empty only with the last run, whose
// change then stands for all of them.
void PlaylistEngine::RecordRemovedRuns(const Runs& removal) {
  Pending().Reserve(Pending().Count() + static_cast<int>(removal.runs.size()));
  for (const auto& [first, last] : removal.runs) {
    if (m_list.Count() == 0 && last + 1 == removal.entries.size()) {
      RecordAllRemoved();
      return;
    }
    RecordRun(PlaylistChangeType::kItemsRemoved, &removal.uids[first], last - first + 1, kBeforeFirst);
  }
}

int PlaylistEngine::RemoveAll() {
  PlaylistOperation op(m_lock);
  AdvanceVersions();
  std::vector<PlaylistEntry*> all = m_list.Entries();
  for (size_t i = 0; i < all.size(); ++i) {
    UncountTokens(all[i]);
    KeepIfHeld(all[i]);
    all[i]->removalPrev = i > 0 ? all[i - 1]->Uid() : kNoUID;
    all[i]->removalNext = i + 1 < all.size() ? all[i + 1]->Uid() : kNoUID;
    all[i]->info.transient = 1;
    all[i]->slot = nullptr;
  }
  // Every live entry leaves the tables.
  m_live.Clear();
  m_urls.Clear();
  m_list.Clear();
  m_shuffleFirst = m_shuffleLast = kNoUID;
  m_insertions = 0;
  RecordAllRemoved();
  DropReferences(all);
  ResetIdleCursor();
  return kOk;
}

int PlaylistEngine::MoveItem(PlaylistUID uid, PlaylistUID idAfter) {
  PlaylistUIDList one;
  one.Append(uid);
  return MoveItems(one, idAfter);
}

int PlaylistEngine::MoveItems(const PlaylistUIDList& uids, PlaylistUID idAfter) {
  if (uids.Count() == 0) return kOk;
  PlaylistOperation op(m_lock);
  ResetIdleCursor();
  PlaylistEntry* after = nullptr;
  if (idAfter != kBeforeFirst && idAfter != kAfterLast) {
    after = Live(idAfter);
    if (!after) return PlaylistError(kPlaylistErrDestinationNotFound);
  }
  std::vector<EntryPosition> pairs;
  pairs.reserve(static_cast<size_t>(uids.Count()));
  bool unknown = false;
  for (PlaylistUID uid : uids) {
    if (uid == idAfter) return PlaylistError(kPlaylistErrAfterItself);
    PlaylistEntry* e = Live(uid);
    if (e)
      pairs.push_back({uid, m_list.PositionOf(e->slot), e});
    else
      unknown = true;
  }
  if (unknown) return PlaylistError(kPlaylistErrIdNotFound);
  if (!SortByPosition(pairs, m_list.Count())) return PlaylistError(kPlaylistErrIdTwice);
  AdvanceVersions();
  const Runs moved = RunsOf(pairs);
  RecordMovedRuns(moved, idAfter);
  // The moved entries end up, in their old order, right after idAfter among
  // the entries that stay: out of the list and back in as one run.
  uint32_t destination = 0;
  if (idAfter == kAfterLast) {
    destination = m_list.Count() - static_cast<uint32_t>(pairs.size());
  } else if (after) {
    const uint32_t at = m_list.PositionOf(after->slot);
    const auto movedBefore = std::lower_bound(pairs.begin(), pairs.end(), at,
                                              [](const EntryPosition& p, uint32_t v) { return p.position < v; });
    destination = at + 1 - static_cast<uint32_t>(movedBefore - pairs.begin());
  }
  m_list.RemoveEntries(moved.entries);
  m_list.InsertAt(destination, moved.entries.data(), static_cast<int>(moved.entries.size()));
  return static_cast<int>(pairs.size());
}

// The moves are told run by run in list order, as if each run in turn were
// moved behind the one before it: the first goes right after idAfter, each
// later one after the last entry of the run before. For kAfterLast the first
// goes after the list's last entry as it stands now (which may be moved by a
// later run), unless that entry is its own: a run that already ends the list
// is the only one and stays where it is, after the entry before it.
void PlaylistEngine::RecordMovedRuns(const Runs& moved, PlaylistUID idAfter) {
  PlaylistUID runAfter = idAfter;
  if (idAfter == kAfterLast) {
    const auto [first, last] = moved.runs.front();
    const EntrySlot* end = m_list.Last();
    const EntrySlot* before =
        end->entry == moved.entries[last] ? EntryBlockList::Prev(moved.entries[first]->slot) : end;
    runAfter = before ? before->entry->Uid() : kBeforeFirst;
  }
  Pending().Reserve(Pending().Count() + static_cast<int>(moved.runs.size()));
  for (const auto& [first, last] : moved.runs) {
    RecordRun(PlaylistChangeType::kItemsMoved, &moved.uids[first], last - first + 1, runAfter);
    runAfter = moved.uids[last];
  }
}

int PlaylistEngine::AddRefItems(const PlaylistUIDList& uids) {
  PlaylistOperation op(m_lock);
  std::vector<PlaylistEntry*> found;
  for (PlaylistUID uid : uids) {
    PlaylistEntry* e = LiveOrRemoved(uid);
    if (!e) return PlaylistError(kPlaylistErrIdNotFound);
    found.push_back(e);
  }
  for (PlaylistEntry* e : found) e->references.Add();
  return kOk;
}

int PlaylistEngine::ReleaseItems(const PlaylistUIDList& uids) {
  PlaylistOperation op(m_lock);
  std::vector<PlaylistEntry*> found;
  for (PlaylistUID uid : uids) {
    PlaylistEntry* e = LiveOrRemoved(uid);
    if (!e) return PlaylistError(kPlaylistErrIdNotFound);
    found.push_back(e);
  }
  std::vector<PlaylistEntry*> removed;
  for (PlaylistEntry* e : found) {
    if (e->Removed()) {
      removed.push_back(e);
    } else if (e->references.Value() > 1) {
      // A live entry keeps the list's own reference whatever a caller
      // releases.
      e->references.Drop();
    }
  }
  DropReferences(removed);
  return kOk;
}

// Navigation ------------------------------------------------------------------

int PlaylistEngine::GetFirstUID(PlaylistUID* out, bool shuffled) {
  PlaylistOperation op(m_lock);
  PlaylistUID uid = kNoUID;
  if (m_list.Count()) uid = shuffled ? m_shuffleFirst : m_list.First()->entry->Uid();
  if (out) *out = uid;
  return kOk;
}

int PlaylistEngine::GetNextUID(PlaylistUID uid, PlaylistUID* out, bool shuffled) {
  return Navigate(uid, out, shuffled, true);
}

int PlaylistEngine::GetPrevUID(PlaylistUID uid, PlaylistUID* out, bool shuffled) {
  return Navigate(uid, out, shuffled, false);
}

int PlaylistEngine::Navigate(PlaylistUID uid, PlaylistUID* out, bool shuffled, bool forward) {
  PlaylistOperation op(m_lock);
  PlaylistUID answer = kNoUID;
  if (PlaylistEntry* e = Live(uid)) {
    if (shuffled) {
      answer = forward ? e->shuffleNext : e->shufflePrev;
    } else {
      EntrySlot* s = forward ? EntryBlockList::Next(e->slot) : EntryBlockList::Prev(e->slot);
      answer = s ? s->entry->Uid() : kNoUID;
    }
  } else if (PlaylistEntry* r = uid ? m_removed.Find(uid) : nullptr) {
    // From a held removed entry on, along its own links, past every other
    // held removed entry (the walk ends: each step leaves a removed entry,
    // and there are finitely many).
    PlaylistUID PlaylistEntry::*link = shuffled ? (forward ? &PlaylistEntry::shuffleNext : &PlaylistEntry::shufflePrev)
                                                : (forward ? &PlaylistEntry::removalNext : &PlaylistEntry::removalPrev);
    answer = r->*link;
    for (uint32_t steps = 0; answer && steps <= m_removed.Size(); ++steps) {
      PlaylistEntry* next = m_removed.Find(answer);
      if (!next) break;
      answer = next->*link;
    }
    if (answer && m_removed.Find(answer)) answer = kNoUID;
  } else {
    return PlaylistError(kPlaylistErrIdNotFound);
  }
  if (out) *out = answer;
  return kOk;
}

// The lock --------------------------------------------------------------------

int PlaylistEngine::Lock(int32_t* key) {
  uint32_t drawn;
  do {
    drawn = PlaylistRandom::Step();
  } while (drawn == 0);
  int32_t inForce = m_lock.Acquire(static_cast<int32_t>(drawn));
  if (key) *key = inForce;
  return kOk;
}

int PlaylistEngine::Unlock(int32_t key) { return m_lock.Release(key); }

int PlaylistEngine::UpdateLock(int32_t key) { return m_lock.Update(key); }

// Versions, lists and lookups -------------------------------------------------

uint32_t PlaylistEngine::GetCurrentVersion() {
  PlaylistOperation op(m_lock);
  return m_version;
}

int PlaylistEngine::GetCurrentInfoList(PlaylistItemInfoList* out, uint32_t* version) {
  PlaylistOperation op(m_lock);
  if (version) *version = m_version;
  if (!out) return kOk;
  if (!out->Resize(static_cast<int>(m_list.Count()))) return kErrOutOfMemory;
  int i = 0;
  for (EntrySlot* s = m_list.First(); s; s = EntryBlockList::Next(s)) (*out)[i++].uid = s->entry->Uid();
  return kOk;
}

int PlaylistEngine::GetCurrentList(PlaylistUIDList* out, uint32_t* version) {
  PlaylistOperation op(m_lock);
  if (version) *version = m_version;
  if (!out) return kOk;
  out->RemoveAll();
  if (!out->Reserve(static_cast<int>(m_list.Count()))) return kErrOutOfMemory;
  for (EntrySlot* s = m_list.First(); s; s = EntryBlockList::Next(s)) out->Append(s->entry->Uid());
  return kOk;
}

int PlaylistEngine::GetChangeList(PlaylistUIDList* out, bool* structureChanged, uint32_t since, uint32_t* version) {
  PlaylistOperation op(m_lock);
  if (version) *version = m_version;
  if (structureChanged) *structureChanged = m_structureVersion > since;
  if (!out) return kOk;
  out->RemoveAll();
  for (EntrySlot* s = m_list.First(); s; s = EntryBlockList::Next(s))
    if (static_cast<uint32_t>(s->entry->info.version) > since) out->Append(s->entry->Uid());
  return kOk;
}

int32_t PlaylistEngine::GetCount() {
  PlaylistOperation op(m_lock);
  return static_cast<int32_t>(m_list.Count());
}

int PlaylistEngine::GetUIDIndex(PlaylistUID uid) {
  PlaylistOperation op(m_lock);
  PlaylistEntry* e = Live(uid);
  if (!e) return PlaylistError(kPlaylistErrIdNotFound);
  return static_cast<int>(m_list.PositionOf(e->slot));
}

int PlaylistEngine::GetUIDAtIndex(int32_t index, PlaylistUID* out) {
  PlaylistOperation op(m_lock);
  const int64_t count = m_list.Count();
  int64_t at = index < 0 ? index + count : index;
  if (at < 0 || at >= count) return kErrNotFound;
  if (out) *out = m_list.SlotAt(static_cast<uint32_t>(at))->entry->Uid();
  return kOk;
}

int PlaylistEngine::GetUIDForURL(const TString<unsigned short>& url, PlaylistUID* out) {
  PlaylistOperation op(m_lock);
  PlaylistEntry* e = m_urls.Find(url);
  if (!e) return kErrNotFound;
  if (out) *out = e->Uid();
  return kOk;
}

// Item records ----------------------------------------------------------------

int PlaylistEngine::UpdateItem(PlaylistUID uid, const PlaylistItemInfo& info) {
  PlaylistOperation op(m_lock);
  PlaylistEntry* e = Live(uid);
  if (!e) return PlaylistError(kPlaylistErrIdNotFound);
  return UpdateLocked(e, info);
}

int PlaylistEngine::UpdateLocked(PlaylistEntry* e, const PlaylistItemInfo& info) {
  PlaylistItemInfo& mine = e->info;
  if (info.Has(kItemHasUrl)) {
    // The URL table follows the entry's URL.
    m_urls.Remove(e);
    mine.SetUrl(info.url);
    m_urls.Insert(mine.url, e);
  }
  if (info.Has(kItemHasTitle)) mine.SetTitle(info.title);
  if (info.Has(kItemHasArtist)) mine.SetArtist(info.artist);
  if (info.Has(kItemHasDuration)) mine.SetDuration(info.duration);
  if (info.Has(kItemHasDurationType)) mine.SetDurationType(info.GetDurationType());
  if (info.Has(kItemHasTokens)) {
    UncountTokens(e);
    for (const TStringPair& t : info.tokens) {
      TStringPair* same = nullptr;
      for (TStringPair& m : mine.tokens)
        if (CompareTextW(m.name.Chars(), t.name.Chars(), false) == 0) {
          same = &m;
          break;
        }
      if (same)
        same->value = t.value;
      else
        mine.tokens.Append(t);
    }
    mine.flags |= kItemHasTokens;
    CountTokens(e);
  }
  if (info.Has(kItemHasScanState)) mine.SetScanState(info.GetScanState());
  RecordUpdated(e->Uid());
  return kOk;
}

int PlaylistEngine::UpdateItems(const PlaylistItemInfoList& items) {
  PlaylistOperation op(m_lock);
  for (const PlaylistItemInfo& item : items)
    if (!Live(item.uid)) return PlaylistError(kPlaylistErrIdNotFound);
  int updated = 0;
  for (const PlaylistItemInfo& item : items)
    if (UpdateLocked(Live(item.uid), item) == kOk) ++updated;
  return updated;
}

int PlaylistEngine::GetUIDInfo(PlaylistUID uid, PlaylistItemInfo* out) {
  PlaylistOperation op(m_lock);
  PlaylistEntry* e = LiveOrRemoved(uid);
  if (!e) return PlaylistError(kPlaylistErrIdNotFound);
  if (!out) return kOk;
  const PlaylistItemInfo& mine = e->info;
  out->uid = mine.uid;
  out->flags = (out->flags & ~static_cast<uint32_t>(kItemPresenceMask)) | (mine.flags & kItemPresenceMask);
  if (mine.Has(kItemHasUrl)) out->url = mine.url;
  if (mine.Has(kItemHasTitle)) out->title = mine.title;
  if (mine.Has(kItemHasArtist)) out->artist = mine.artist;
  if (mine.Has(kItemHasDuration)) out->duration = mine.duration;
  if (mine.Has(kItemHasDurationType))
    out->flags = (out->flags & ~static_cast<uint32_t>(kItemDurationTypeMask)) | (mine.flags & kItemDurationTypeMask);
  if (mine.Has(kItemHasVersion)) out->version = mine.version;
  if (mine.Has(kItemHasTokens)) AssignTokens(out->tokens, mine.tokens);
  if (mine.Has(kItemHasScanState))
    out->flags = (out->flags & ~static_cast<uint32_t>(kItemScanStateMask)) | (mine.flags & kItemScanStateMask);
  return kOk;
}

int PlaylistEngine::GetUIDInfos(PlaylistItemInfoList* inOut) {
  if (!inOut) return kErrInvalidParameter;
  PlaylistOperation op(m_lock);
  for (PlaylistItemInfo& record : *inOut) {
    int rc = GetUIDInfo(record.uid, &record);
    if (rc < 0) return rc;
  }
  return kOk;
}

// Parts not built yet ---------------------------------------------------------

