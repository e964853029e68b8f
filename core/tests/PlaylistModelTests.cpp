// A playlist against a plain model: 100,000 random operations (adds at
// random places, removals of scattered entries and of runs, moves, sorts,
// reversals, randomisations, reshuffles, references to entries that are then
// removed), and after every one the list order, the positions computed from
// the slots, the shuffle order's members and the held removed entries are
// checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/playlist/NaturalCompare.h"
#include "core/playlist/PlaylistErrors.h"
#include "core/tests/PlaylistTestSupport.h"

namespace {

using namespace playlisttest;

constexpr int kOperations = 100000;

class Model {
 public:
  explicit Model(PlaylistEngine* p) : m_p(p), m_random(20020401) {}

  void Step(int round) {
    m_round = round;
    const size_t n = m_order.size();
    const uint32_t pick = m_random() % 1000;
    // The list stays between about 40 and 400 entries (RemoveAll now and then
    // empties it).
    if (n < 40 || (pick < 300 && n < 400))
      Add();
    else if (pick < 520 || n >= 400)
      Remove();
    else if (pick < 680)
      Move();
    else if (pick < 700)
      SortByTitle();
    else if (pick < 720)
      Reverse();
    else if (pick < 740)
      Randomize();
    else if (pick < 760)
      Reshuffle();
    else if (pick < 870)
      Hold();
    else if (pick < 998)
      LetGo();
    else
      RemoveAll();
    Check();
  }
  // Lets go of everything still held, checking as it goes.
  void LetGoOfAll() {
    while (!m_held.empty()) LetGo();
    Check();
    EXPECT_EQ(0u, m_p->RemovedCount());
  }

 private:
  PlaylistUID RandomLive() { return m_order[m_random() % m_order.size()]; }
  size_t IndexOf(PlaylistUID uid) const {
    return static_cast<size_t>(std::find(m_order.begin(), m_order.end(), uid) - m_order.begin());
  }
  // A place to put things: before the first, after the last, or after a live entry.
  PlaylistUID RandomAfter() {
    uint32_t r = m_random() % 10;
    if (r == 0 || m_order.empty()) return kBeforeFirst;
    if (r == 1) return kAfterLast;
    return RandomLive();
  }
  size_t InsertionIndex(PlaylistUID after, const std::vector<PlaylistUID>& order) const {
    if (after == kBeforeFirst) return 0;
    if (after == kAfterLast) return order.size();
    return static_cast<size_t>(std::find(order.begin(), order.end(), after) - order.begin()) + 1;
  }

  void Add() {
    const bool large = m_order.size() < 200 && m_random() % 40 == 0;
    const int n = large ? 128 + static_cast<int>(m_random() % 200) : 1 + static_cast<int>(m_random() % 8);
    PlaylistItemInfoList items;
    for (int i = 0; i < n; ++i) {
      // Titles are unique, so a sort has one answer.
      std::string title = std::to_string(m_random() % 300) + " t" + std::to_string(m_serial++);
      items.Append(Item("file:///m/" + title + ".mp3", title));
    }
    const PlaylistUID after = RandomAfter();
    PlaylistUIDList uids;
    ASSERT_EQ(kOk, m_p->AddItems(items, after, &uids)) << m_round;
    ASSERT_EQ(n, uids.Count());
    const size_t at = InsertionIndex(after, m_order);
    for (int i = 0; i < n; ++i) {
      if (uids[i] >= m_titles.size()) m_titles.resize(uids[i] + 1024);
      m_titles[uids[i]] = items[i].title;
    }
    m_order.insert(m_order.begin() + static_cast<std::ptrdiff_t>(at), uids.begin(), uids.end());
  }

  // Scattered entries, or a run of neighbours.
  std::vector<PlaylistUID> Choose() {
    std::set<PlaylistUID> chosen;
    if (m_random() % 3 == 0) {
      size_t start = m_random() % m_order.size();
      size_t length = 1 + m_random() % std::min<size_t>(m_order.size() - start, 40);
      for (size_t i = 0; i < length; ++i) chosen.insert(m_order[start + i]);
    } else {
      size_t k = 1 + m_random() % std::min<size_t>(m_order.size(), 12);
      while (chosen.size() < k) chosen.insert(RandomLive());
    }
    std::vector<PlaylistUID> out(chosen.begin(), chosen.end());
    std::shuffle(out.begin(), out.end(), m_random);
    return out;
  }

  void Remove() {
    std::vector<PlaylistUID> chosen = Choose();
    ASSERT_EQ(static_cast<int>(chosen.size()), m_p->RemoveItems(Uids(chosen))) << m_round;
    for (PlaylistUID u : chosen) {
      m_order.erase(m_order.begin() + static_cast<std::ptrdiff_t>(IndexOf(u)));
      if (m_held.count(u)) m_removedHeld.insert(u);
    }
  }

  void Move() {
    std::vector<PlaylistUID> chosen = Choose();
    PlaylistUID after = RandomAfter();
    const bool afterItself = std::find(chosen.begin(), chosen.end(), after) != chosen.end();
    const int answer = m_p->MoveItems(Uids(chosen), after);
    if (afterItself) {
      ASSERT_EQ(PlaylistError(kPlaylistErrAfterItself), answer) << m_round;
      return;
    }
    ASSERT_EQ(static_cast<int>(chosen.size()), answer) << m_round;
    // The moved entries, in their old relative order, right after `after`.
    std::set<PlaylistUID> moving(chosen.begin(), chosen.end());
    std::vector<PlaylistUID> run, rest;
    for (PlaylistUID u : m_order) (moving.count(u) ? run : rest).push_back(u);
    const size_t at = InsertionIndex(after, rest);
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
    m_order = rest;
  }

  void SortByTitle() {
    const bool ascending = m_random() % 2 == 0;
    ASSERT_EQ(kOk, m_p->Sort(kSortByTitle, ascending, Wide("")));
    std::sort(m_order.begin(), m_order.end(), [&](PlaylistUID a, PlaylistUID b) {
      int c = NaturalCompare(m_titles[a], m_titles[b]);
      return ascending ? c < 0 : c > 0;
    });
  }

  void Reverse() {
    ASSERT_EQ(kOk, m_p->Reverse());
    std::reverse(m_order.begin(), m_order.end());
  }

  // The new order cannot be predicted: it must hold the same entries.
  void Randomize() {
    ASSERT_EQ(kOk, m_p->RandomizeList());
    std::vector<PlaylistUID> now = Order(m_p);
    std::vector<PlaylistUID> a = now, b = m_order;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(b, a) << m_round;
    m_order = now;
  }

  void Reshuffle() { ASSERT_EQ(kOk, m_p->Reshuffle()); }

  void Hold() {
    PlaylistUID u = RandomLive();
    ASSERT_EQ(kOk, m_p->AddRefItems(Uids({u})));
    ++m_held[u];
  }

  void LetGo() {
    if (m_held.empty()) return;
    auto it = m_held.begin();
    std::advance(it, m_random() % m_held.size());
    const PlaylistUID u = it->first;
    ASSERT_EQ(kOk, m_p->ReleaseItems(Uids({u})));
    if (--it->second == 0) {
      m_held.erase(it);
      m_removedHeld.erase(u);
    }
  }

  void RemoveAll() {
    ASSERT_EQ(kOk, m_p->RemoveAll());
    for (PlaylistUID u : m_order)
      if (m_held.count(u)) m_removedHeld.insert(u);
    m_order.clear();
  }

  void Check() {
    ASSERT_EQ(m_order, Order(m_p)) << "round " << m_round;
    ASSERT_EQ(static_cast<int32_t>(m_order.size()), m_p->GetCount());
    // Positions from the slots are the places in the walk.
    std::vector<PlaylistEntry*> walk = m_p->BlockList().Entries();
    size_t misplaced = walk.size();
    for (size_t i = 0; i < walk.size() && misplaced == walk.size(); ++i)
      if (m_p->BlockList().PositionOf(walk[i]->slot) != i) misplaced = i;
    ASSERT_EQ(walk.size(), misplaced) << "round " << m_round << ": the first entry whose slot is elsewhere";
    // The shuffle order holds every live entry once: each live entry is
    // marked with this check's number, and the walk must meet each mark once.
    ++m_epoch;
    for (PlaylistUID u : m_order) {
      if (u >= m_marks.size()) m_marks.resize(u + 1024, 0);
      m_marks[u] = m_epoch;
    }
    auto isLive = [&](PlaylistUID u) { return u < m_marks.size() && m_marks[u] == m_epoch; };
    std::vector<PlaylistUID> shuffle = m_p->ShuffleWalk();
    ASSERT_EQ(m_order.size(), shuffle.size()) << "round " << m_round;
    PlaylistUID stranger = kNoUID;
    for (PlaylistUID u : shuffle) {
      if (!isLive(u)) {
        stranger = u;
        break;
      }
      m_marks[u] = m_epoch - 1;  // met once
    }
    ASSERT_EQ(kNoUID, stranger) << "round " << m_round << ": the shuffle order holds a dead or repeated UID";
    ++m_epoch;
    for (PlaylistUID u : m_order) m_marks[u] = m_epoch;
    // Held removed entries read back, and lead only to live entries (or the end).
    ASSERT_EQ(m_removedHeld.size(), m_p->RemovedCount()) << "round " << m_round;
    for (PlaylistUID u : m_removedHeld) {
      PlaylistItemInfo info;
      ASSERT_EQ(kOk, m_p->GetUIDInfo(u, &info)) << "round " << m_round;
      for (bool shuffled : {false, true}) {
        PlaylistUID next = 1, prev = 1;
        ASSERT_EQ(kOk, m_p->GetNextUID(u, &next, shuffled));
        ASSERT_EQ(kOk, m_p->GetPrevUID(u, &prev, shuffled));
        ASSERT_TRUE(next == kNoUID || isLive(next)) << "round " << m_round << " next " << next;
        ASSERT_TRUE(prev == kNoUID || isLive(prev)) << "round " << m_round << " prev " << prev;
      }
    }
  }

  PlaylistEngine* m_p;
  std::mt19937 m_random;
  std::vector<PlaylistUID> m_order;
  std::vector<TString<unsigned short>> m_titles;  // by UID
  std::vector<uint32_t> m_marks;                  // by UID: the check that saw it live
  uint32_t m_epoch = 0;
  std::map<PlaylistUID, int> m_held;    // references the model took
  std::set<PlaylistUID> m_removedHeld;  // removed entries among them
  int m_serial = 0;
  int m_round = 0;
};

TEST(PlaylistModel, HundredThousandRandomOperationsAgreeWithAPlainModel) {
  PlaylistEngine* p = NewPlaylist();
  Model model(p);
  for (int round = 0; round < kOperations; ++round) {
    model.Step(round);
    if (::testing::Test::HasFatalFailure()) break;
  }
  model.LetGoOfAll();
  p->Release();
}

}  // namespace
