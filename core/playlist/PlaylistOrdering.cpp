// The orders of a playlist: the shuffle order beside the list order, and the
// operations that rewrite the list order (Sort, RandomizeList, Reverse) or
// the shuffle order (Reshuffle). Every one runs under the playlist's lock.
#include <algorithm>
#include <utility>

#include "core/playlist/NaturalCompare.h"
#include "core/playlist/PlaylistEngine.h"
#include "core/playlist/PlaylistRandom.h"
#include "framework/foundation/PathUtils.h"

// A new entry takes a random place in the shuffle order: before the entry at
// a drawn list position p in [0, bound) (bound: the entries placed before it),
// or at the end when p = bound; a draw that falls on the first of the order
// or on an entry not placed yet is drawn again, so a new entry never becomes
// the first of a non-empty order. The draws are bounded (a new run at the
// front of a long list would otherwise draw many times): after kShuffleDraws
// the entry takes the end.
void PlaylistEngine::ShuffleInsert(PlaylistEntry* e, uint32_t bound) {
  PlaylistEntry* before = nullptr;
  for (int draw = 0; draw < kShuffleDraws && !before; ++draw) {
    const uint32_t p = PlaylistRandom::Below(bound + 1);
    if (p == bound) break;
    PlaylistEntry* candidate = m_list.SlotAt(p)->entry;
    if (candidate->shufflePrev != kNoUID) before = candidate;
  }
  if (before) {
    e->shufflePrev = before->shufflePrev;
    e->shuffleNext = before->Uid();
    before->shufflePrev = e->Uid();
    if (PlaylistEntry* prev = Live(e->shufflePrev)) prev->shuffleNext = e->Uid();
  } else {
    e->shufflePrev = m_shuffleLast;
    e->shuffleNext = kNoUID;
    if (PlaylistEntry* last = Live(m_shuffleLast)) last->shuffleNext = e->Uid();
    m_shuffleLast = e->Uid();
    if (m_shuffleFirst == kNoUID) m_shuffleFirst = e->Uid();
  }
  ++m_insertions;
}

// The entry keeps its own links (a held removed entry goes on from them).
void PlaylistEngine::ShuffleRemove(PlaylistEntry* e) {
  if (PlaylistEntry* prev = Live(e->shufflePrev))
    prev->shuffleNext = e->shuffleNext;
  else
    m_shuffleFirst = e->shuffleNext;
  if (PlaylistEntry* next = Live(e->shuffleNext))
    next->shufflePrev = e->shufflePrev;
  else
    m_shuffleLast = e->shufflePrev;
}

// A Fisher-Yates shuffle of the live entries: a[i] is drawn uniformly from
// the entries not placed yet, for i = 0 .. n-2, so every order is equally
// likely. The version does not change and nothing is recorded.
int PlaylistEngine::Reshuffle() {
  PlaylistOperation op(m_lock);
  std::vector<PlaylistEntry*> order = m_list.Entries();
  const uint32_t n = static_cast<uint32_t>(order.size());
  if (n < 2) return kOk;
  for (uint32_t i = 0; i + 1 < n; ++i) std::swap(order[i], order[i + PlaylistRandom::Below(n - i)]);
  for (uint32_t i = 0; i < n; ++i) {
    order[i]->shufflePrev = i > 0 ? order[i - 1]->Uid() : kNoUID;
    order[i]->shuffleNext = i + 1 < n ? order[i + 1]->Uid() : kNoUID;
  }
  m_shuffleFirst = order.front()->Uid();
  m_shuffleLast = order.back()->Uid();
  return kOk;
}

std::vector<PlaylistUID> PlaylistEngine::ShuffleWalk() {
  PlaylistOperation op(m_lock);
  std::vector<PlaylistUID> order;
  PlaylistEntry* e = m_list.Count() ? Live(m_shuffleFirst) : nullptr;
  for (uint32_t guard = m_list.Count(); e && guard > 0; --guard) {
    order.push_back(e->Uid());
    e = Live(e->shuffleNext);
  }
  return order;
}

void PlaylistEngine::Rebuild(const std::vector<PlaylistEntry*>& order) {
  m_list.Clear();
  m_list.InsertAt(0, order.data(), static_cast<int>(order.size()));
}

int PlaylistEngine::Sort(int32_t key, bool ascending, const TString<unsigned short>& tokenName) {
  PlaylistOperation op(m_lock);
  AdvanceVersions();
  ResetIdleCursor();
  if (m_list.Count() == 0) return kOk;
  // The text each entry sorts by, found once.
  std::vector<std::pair<TString<unsigned short>, PlaylistEntry*>> keyed;
  keyed.reserve(m_list.Count());
  for (PlaylistEntry* e : m_list.Entries()) {
    TString<unsigned short> text;
    const PlaylistItemInfo& info = e->info;
    if (key == kSortByTitle) {
      text = info.Has(kItemHasTitle) && !info.title.IsEmpty() ? info.title : FileNameOfPath(info.url.Chars());
    } else if (key == kSortByArtist) {
      text = info.artist;
    } else if (key == kSortByToken) {
      for (const TStringPair& t : info.tokens)
        if (CompareTextW(t.name.Chars(), tokenName.Chars(), false) == 0) {
          text = t.value;
          break;
        }
    }
    keyed.emplace_back(text, e);
  }
  // Another key compares every entry as equal: the order is kept.
  if (key == kSortByTitle || key == kSortByArtist || key == kSortByToken) {
    std::sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
      int c = NaturalCompare(a.first, b.first);
      return ascending ? c < 0 : c > 0;
    });
  }
  std::vector<PlaylistEntry*> order;
  order.reserve(keyed.size());
  for (auto& k : keyed) order.push_back(k.second);
  Rebuild(order);
  RecordAllMoved();
  return kOk;
}

// Every order equally likely, as if each entry in turn were put at a random
// place among those taken before (a Fisher-Yates shuffle does the same in
// one pass). The shuffle order is left as it is.
int PlaylistEngine::RandomizeList() {
  PlaylistOperation op(m_lock);
  if (m_list.Count() == 0) return kOk;
  AdvanceVersions();
  std::vector<PlaylistEntry*> order = m_list.Entries();
  const uint32_t n = static_cast<uint32_t>(order.size());
  for (uint32_t i = 0; i + 1 < n; ++i) std::swap(order[i], order[i + PlaylistRandom::Below(n - i)]);
  Rebuild(order);
  RecordAllMoved();
  ResetIdleCursor();
  return kOk;
}

int PlaylistEngine::Reverse() {
  PlaylistOperation op(m_lock);
  AdvanceVersions();
  std::vector<PlaylistEntry*> order = m_list.Entries();
  std::reverse(order.begin(), order.end());
  Rebuild(order);
  RecordAllMoved();
  ResetIdleCursor();
  return kOk;
}
