// A playlist against a plain model: 100,000 random operations (adds at
// random places, removals of scattered entries and of runs, moves, sorts,
// reversals, randomisations, reshuffles, references to entries that are then
// removed, new URLs, some of them another entry's in another case), and
// after every one the list order, the positions computed from the slots, the
// shuffle order's members, the held removed entries and a few look-ups by URL
// are checked. A listener that replays every batch it is given onto a list
// of its own must arrive at the playlist's order after each change.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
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
    else if (pick < 650)
      Move();
    else if (pick < 680)
      NewUrl();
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
      EnterUrl(uids[i], Narrow(items[i].url));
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
      LeaveUrl(u);
    }
  }

  // A live entry takes a URL of its own or, now and then, another live
  // entry's in capitals: it becomes the latest added under that URL.
  void NewUrl() {
    const PlaylistUID u = RandomLive();
    std::string url = "file:///m/renamed " + std::to_string(m_serial++) + ".mp3";
    if (m_random() % 2) {
      url = m_urls[RandomLive()].url;
      std::transform(url.begin(), url.end(), url.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    }
    PlaylistItemInfo info;
    info.SetUrl(Wide(url));
    ASSERT_EQ(kOk, m_p->UpdateItem(u, info)) << m_round;
    LeaveUrl(u);
    EnterUrl(u, url);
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
    for (PlaylistUID u : m_order) {
      if (m_held.count(u)) m_removedHeld.insert(u);
      LeaveUrl(u);
    }
    m_order.clear();
  }

  // The URL table's model: each live entry's URL and the order in which the
  // entries were entered under each URL (any case).
  static std::string Folded(std::string url) {
    std::transform(url.begin(), url.end(), url.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return url;
  }
  void EnterUrl(PlaylistUID u, const std::string& url) {
    m_urls[u] = {url, m_entered};
    m_byUrl[Folded(url)][m_entered++] = u;
  }
  void LeaveUrl(PlaylistUID u) {
    auto it = m_urls.find(u);
    const std::string key = Folded(it->second.url);
    m_byUrl[key].erase(it->second.entered);
    if (m_byUrl[key].empty()) m_byUrl.erase(key);
    m_goneUrls[m_round % m_goneUrls.size()] = it->second.url;
    m_urls.erase(it);
  }
  // A look-up by URL answers the earliest entered live entry under it, and
  // nothing once none is left.
  void CheckUrls() {
    std::vector<std::string> asked(m_goneUrls.begin(), m_goneUrls.end());
    if (!m_order.empty()) asked.push_back(m_urls[m_order[m_checks() % m_order.size()]].url);
    for (const std::string& url : asked) {
      if (url.empty()) continue;
      PlaylistUID found = kNoUID;
      const int rc = m_p->GetUIDForURL(Wide(url), &found);
      auto it = m_byUrl.find(Folded(url));
      if (it == m_byUrl.end()) {
        ASSERT_EQ(kErrNotFound, rc) << "round " << m_round << " " << url;
      } else {
        ASSERT_EQ(kOk, rc) << "round " << m_round << " " << url;
        ASSERT_EQ(it->second.begin()->second, found) << "round " << m_round << " " << url;
      }
    }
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
    CheckUrls();
    if (::testing::Test::HasFatalFailure()) return;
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
  struct UrlEntered {
    std::string url;
    int entered;
  };
  std::map<PlaylistUID, UrlEntered> m_urls;                   // the live entries'
  std::map<std::string, std::map<int, PlaylistUID>> m_byUrl;  // folded URL: entered -> UID
  std::array<std::string, 2> m_goneUrls;                      // URLs that lately left
  int m_entered = 0;
  std::mt19937 m_checks{5};  // the look-ups' own draws
  int m_serial = 0;
  int m_round = 0;
};

// Replays each batch onto a list of its own, as a view of the playlist
// would.
class Replayer final : public IPlaylistListener {
 public:
  void OnPlaylistChanged(const PlaylistChangeList* changes) override {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const PlaylistChange& c : *changes) Apply(c);
    ++m_batches;
    m_changed.notify_all();
  }
  // The replayed list once n batches have arrived.
  std::vector<PlaylistUID> After(size_t n) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_batches >= n; });
    return m_order;
  }

 private:
  void Apply(const PlaylistChange& c) {
    const std::vector<PlaylistUID> ids(c.ids.begin(), c.ids.end());
    switch (c.type) {
      case PlaylistChangeType::kItemsRemoved:
      case PlaylistChangeType::kItemsMoved:
        m_order.erase(std::remove_if(m_order.begin(), m_order.end(),
                                     [&](PlaylistUID u) { return std::count(ids.begin(), ids.end(), u) > 0; }),
                      m_order.end());
        if (c.type == PlaylistChangeType::kItemsMoved) InsertAfter(c.idAfter, ids);
        break;
      case PlaylistChangeType::kItemsAdded:
        InsertAfter(c.idAfter, ids);
        break;
      case PlaylistChangeType::kAllItemsRemoved:
        m_order.clear();
        break;
      case PlaylistChangeType::kAllItemsMoved:
        m_order = ids;
        break;
      default:
        break;
    }
  }
  // An anchor the replayed list lacks shows as a list that ends in kNoUID.
  void InsertAfter(PlaylistUID after, const std::vector<PlaylistUID>& ids) {
    auto at = m_order.begin();
    if (after == kAfterLast) {
      at = m_order.end();
    } else if (after != kBeforeFirst) {
      at = std::find(m_order.begin(), m_order.end(), after);
      if (at == m_order.end()) {
        m_order.push_back(kNoUID);
        return;
      }
      ++at;
    }
    m_order.insert(at, ids.begin(), ids.end());
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<PlaylistUID> m_order;
  size_t m_batches = 0;
};

// Scattered removals and moves of many runs at once (before the first, after
// the last, after an entry that stays) are told run by run; a listener that
// replays them gets the playlist's order each time.
TEST(PlaylistModel, ReplayingTheToldChangesGivesTheOrder) {
  PlaylistEngine* p = NewPlaylist();
  Replayer replayer;
  ASSERT_EQ(kOk, p->SetListener(&replayer, true, true));
  std::mt19937 random(19);
  size_t batches = 0;
  for (int round = 0; round < 1500 && !::testing::Test::HasFatalFailure(); ++round) {
    const std::vector<PlaylistUID> order = Order(p);
    const uint32_t pick = random() % 10;
    if (order.size() < 30 || (pick < 3 && order.size() < 300)) {
      const PlaylistUID after = order.empty() || pick == 0 ? kBeforeFirst
                                : random() % 2             ? kAfterLast
                                                           : order[random() % order.size()];
      ASSERT_EQ(kOk, p->AddItems(Numbered(1 + static_cast<int>(random() % 40)), after, nullptr));
    } else {
      // Every step-th entry from a random start, now and then with its neighbour.
      std::vector<PlaylistUID> chosen;
      const size_t step = 1 + random() % 6, from = random() % step;
      for (size_t i = from; i < order.size(); i += step) {
        chosen.push_back(order[i]);
        if (i + 1 < order.size() && random() % 4 == 0) chosen.push_back(order[++i]);
      }
      std::shuffle(chosen.begin(), chosen.end(), random);
      if (pick < 6) {
        ASSERT_EQ(static_cast<int>(chosen.size()), p->RemoveItems(Uids(chosen))) << round;
      } else {
        const uint32_t where = random() % 4;
        PlaylistUID after = where == 0 ? kBeforeFirst : where == 1 ? kAfterLast : kNoUID;
        if (after == kNoUID) {
          std::set<PlaylistUID> moving(chosen.begin(), chosen.end());
          std::vector<PlaylistUID> rest;
          for (PlaylistUID u : order)
            if (!moving.count(u)) rest.push_back(u);
          if (rest.empty()) continue;
          after = rest[random() % rest.size()];
        }
        ASSERT_EQ(static_cast<int>(chosen.size()), p->MoveItems(Uids(chosen), after)) << round;
      }
    }
    ASSERT_EQ(Order(p), replayer.After(++batches)) << "round " << round;
  }
  ASSERT_EQ(kOk, p->SetListener(&replayer, false, false));
  p->Release();
}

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
