// The containers behind a playlist: the block list of entry pointers, the
// slab pool, and the UID, URL and token tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/playlist/EntryBlockList.h"
#include "core/playlist/ItemPool.h"
#include "core/playlist/PlaylistEntry.h"
#include "core/playlist/PlaylistTables.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::Wide;

// Entries made for a test, numbered from 1 in the order they were made.
class Entries {
 public:
  std::vector<PlaylistEntry*> Make(int n) {
    std::vector<PlaylistEntry*> made;
    for (int i = 0; i < n; ++i) {
      m_all.emplace_back(new PlaylistEntry);
      m_all.back()->info.uid = static_cast<PlaylistUID>(m_all.size());
      made.push_back(m_all.back().get());
    }
    return made;
  }

 private:
  std::vector<std::unique_ptr<PlaylistEntry>> m_all;
};

// Every entry's slot gives the position at which a walk finds it.
void ExpectPositionsFromSlots(const EntryBlockList& list) {
  std::vector<PlaylistEntry*> walk = list.Entries();
  ASSERT_EQ(list.Count(), walk.size());
  for (size_t i = 0; i < walk.size(); ++i) {
    ASSERT_EQ(walk[i], walk[i]->slot->entry);
    ASSERT_EQ(i, list.PositionOf(walk[i]->slot));
  }
  // SlotAt walks the blocks from the front: a few positions are enough.
  for (size_t i = 0; i < walk.size(); i += 1 + walk.size() / 16)
    ASSERT_EQ(walk[i]->slot, list.SlotAt(static_cast<uint32_t>(i)));
  if (!walk.empty()) {
    EXPECT_EQ(walk.front()->slot, list.First());
    EXPECT_EQ(walk.back()->slot, list.Last());
  }
}

TEST(EntryBlockList, Shapes) {
  struct {
    const char* title;
    std::vector<std::pair<uint32_t, int>> inserts;        // {position (-1: the end), count}
    std::vector<std::pair<uint32_t, uint32_t>> removals;  // {position, count}
    std::vector<int> blocks;
  } cases[] = {
      {"a small first run fills the first block", {{0, 100}}, {}, {100}},
      {"300 into an empty list: a full block, then the first block with the rest", {{0, 300}}, {}, {256, 44}},
      {"200 into an empty list: a block of its own before the empty first one", {{0, 200}}, {}, {200, 0}},
      {"appending after that fills the empty block", {{0, 200}, {200, 10}}, {}, {200, 10}},
      {"127 into a block of 129 fills it in place", {{0, 129}, {60, 127}}, {}, {256, 0}},
      {"128 into the middle of 129: the head goes to a new block", {{0, 129}, {60, 128}}, {}, {60, 197, 0}},
      {"a small head goes to a small block before", {{0, 20}, {20, 200}, {30, 128}}, {}, {30, 128, 190}},
      {"a large run after a full block gets blocks of its own", {{0, 256}, {256, 300}}, {}, {256, 256, 44}},
      {"a block falling to 64 merges with a small neighbour", {{0, 300}}, {{0, 192}}, {108}},
      {"a block of 65 stays", {{0, 300}}, {{0, 191}}, {65, 44}},
      {"removing everything leaves one empty block", {{0, 700}}, {{0, 700}}, {0}},
      {"removing across blocks", {{0, 700}}, {{200, 400}}, {200, 100, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Entries pool;
    EntryBlockList list;
    for (const auto& [position, n] : c.inserts) {
      std::vector<PlaylistEntry*> run = pool.Make(n);
      EntrySlot* first = list.InsertAt(position, run.data(), n);
      ASSERT_EQ(run.front()->slot, first);
      ExpectPositionsFromSlots(list);
    }
    for (const auto& [position, n] : c.removals) {
      list.RemoveAt(position, n);
      ExpectPositionsFromSlots(list);
    }
    EXPECT_EQ(c.blocks, list.BlockCounts());
  }
}

TEST(EntryBlockList, TheLastEntryIsFoundBehindAnEmptyLastBlock) {
  Entries pool;
  EntryBlockList list;
  std::vector<PlaylistEntry*> run = pool.Make(200);
  list.InsertAt(0, run.data(), 200);
  std::vector<PlaylistEntry*> more = pool.Make(130);
  list.InsertAt(50, more.data(), 130);  // splits the first block; the empty one stays last
  EXPECT_EQ(0, list.BlockCounts().back());
  EXPECT_EQ(run.back()->slot, list.Last());
  ExpectPositionsFromSlots(list);
}

TEST(EntryBlockList, RandomEditsKeepOrderAndPositions) {
  std::mt19937 random(7);
  Entries pool;
  EntryBlockList list;
  std::vector<PlaylistEntry*> model;
  for (int round = 0; round < 3000; ++round) {
    const uint32_t count = list.Count();
    const int op = static_cast<int>(random() % 5);
    if ((op == 0 && count < 1500) || count < 10) {
      int n = random() % 8 == 0 ? 100 + static_cast<int>(random() % 300) : 1 + static_cast<int>(random() % 20);
      uint32_t at = random() % (count + 1);
      std::vector<PlaylistEntry*> run = pool.Make(n);
      list.InsertAt(at, run.data(), n);
      model.insert(model.begin() + at, run.begin(), run.end());
    } else if (op == 1) {
      uint32_t at = random() % count;
      uint32_t n = 1 + random() % std::min<uint32_t>(count - at, random() % 8 == 0 ? 400 : 20);
      list.RemoveAt(at, n);
      model.erase(model.begin() + at, model.begin() + at + n);
    } else if (op == 3 || op == 4) {
      // Entries scattered over the list (every step-th from a random start,
      // now and then a neighbouring pair), taken out in one call; a move
      // puts them back as one run at a place among the rest.
      const uint32_t step = 1 + random() % 5;
      std::vector<PlaylistEntry*> gone;
      std::vector<PlaylistEntry*> kept;
      for (uint32_t i = 0; i < count; ++i) {
        const bool goes = (i % step == 0 && random() % 2) ||
                          (i > 0 && !gone.empty() && gone.back() == model[i - 1] && random() % 4 == 0);
        (goes ? gone : kept).push_back(model[i]);
      }
      list.RemoveEntries(gone);
      for (PlaylistEntry* e : gone) ASSERT_EQ(nullptr, e->slot);
      model = kept;
      if (op == 4 && !gone.empty()) {
        const uint32_t at = random() % (list.Count() + 1);
        EntrySlot* first = list.InsertAt(at, gone.data(), static_cast<int>(gone.size()));
        ASSERT_EQ(gone.front()->slot, first);
        model.insert(model.begin() + at, gone.begin(), gone.end());
      }
    } else {
      uint32_t source = random() % count;
      uint32_t n = 1 + random() % std::min<uint32_t>(count - source, 300);
      uint32_t destination = random() % (count - n + 1);
      list.MoveRange(destination, source, n);
      std::vector<PlaylistEntry*> run(model.begin() + source, model.begin() + source + n);
      model.erase(model.begin() + source, model.begin() + source + n);
      model.insert(model.begin() + destination, run.begin(), run.end());
    }
    ASSERT_EQ(model, list.Entries()) << "round " << round;
    ExpectPositionsFromSlots(list);
    // Only the last block may be empty.
    std::vector<int> blocks = list.BlockCounts();
    for (size_t i = 0; i + 1 < blocks.size(); ++i) ASSERT_GT(blocks[i], 0) << "round " << round;
  }
}

struct Record {
  explicit Record(int v) : value(v) {}
  int value;
};

TEST(ItemPool, OneEmptySlabIsKeptAndAnOlderOneFreed) {
  ItemPool<Record, 128> pool;
  std::vector<Record*> a, b;
  for (int i = 0; i < 128; ++i) a.push_back(pool.Alloc(i));
  for (int i = 0; i < 128; ++i) b.push_back(pool.Alloc(i));
  EXPECT_EQ(2, pool.SlabCount());
  EXPECT_EQ(0, pool.FreeCount());
  for (Record* r : a) pool.Free(r);
  EXPECT_EQ(2, pool.SlabCount());  // the empty slab is the reserve
  EXPECT_EQ(128, pool.FreeCount());
  for (Record* r : b) pool.Free(r);
  EXPECT_EQ(1, pool.SlabCount());  // the older reserve went
  EXPECT_EQ(128, pool.FreeCount());
  // Taking a record from the reserve makes it a slab in use again.
  Record* again = pool.Alloc(7);
  EXPECT_EQ(7, again->value);
  EXPECT_EQ(127, pool.FreeCount());
  pool.Free(again);
}

TEST(PlaylistTables, UidsUrlsAndTokens) {
  Entries pool;
  std::vector<PlaylistEntry*> entries = pool.Make(5000);
  UidTable uids(1024);
  for (PlaylistEntry* e : entries) ASSERT_TRUE(uids.Insert(e));
  for (PlaylistEntry* e : entries) ASSERT_EQ(e, uids.Find(e->Uid()));
  EXPECT_EQ(nullptr, uids.Find(5001));
  EXPECT_GE(uids.BucketCount(), 2048u);  // grown: at most two nodes per bucket
  ASSERT_TRUE(uids.Remove(17));
  EXPECT_FALSE(uids.Remove(17));
  EXPECT_EQ(nullptr, uids.Find(17));
  EXPECT_EQ(4999u, uids.Size());

  UrlTable urls(256);
  ASSERT_TRUE(urls.Insert(Wide("FILE:///Music/A.MP3"), entries[0]));
  ASSERT_TRUE(urls.Insert(Wide("file:///music/a.mp3"), entries[1]));  // the same URL
  EXPECT_EQ(entries[0], urls.Find(Wide("file:///music/a.mp3")));      // the earliest added
  EXPECT_TRUE(urls.Remove(entries[0]));
  EXPECT_FALSE(urls.Remove(entries[0]));
  EXPECT_EQ(entries[1], urls.Find(Wide("File:///Music/a.mp3")));
  EXPECT_EQ(nullptr, urls.Find(Wide("file:///music/b.mp3")));

  TokenTable tokens(256);
  tokens.Count(Wide("Album"));
  tokens.Count(Wide("album"));
  tokens.Count(Wide("year"));
  EXPECT_EQ(2, tokens.CountOf(Wide("ALBUM")));
  tokens.Uncount(Wide("Album"));
  tokens.Uncount(Wide("ALBUM"));
  EXPECT_EQ(0, tokens.CountOf(Wide("album")));
  EXPECT_EQ(1u, tokens.Size());
}

// Removals of many at once: UIDs in the order given and (from a few hundred
// on) in the order of their places; URL nodes out of chains of several
// entries under one URL in different cases, after the buckets have doubled
// several times. Everything left is found as before, a URL's first entry
// being the earliest added of those left.
TEST(PlaylistTables, RemovalsOfManyLeaveTheRestFound) {
  Entries pool;
  std::vector<PlaylistEntry*> entries = pool.Make(6000);
  UidTable uids(1);
  UrlTable urls(1);
  auto urlOf = [](size_t i) {
    const std::string url = "file:///music/album/track " + std::to_string(i % 1700) + ".mp3";
    return i % 3 ? url : "FILE:///MUSIC/ALBUM/TRACK " + std::to_string(i % 1700) + ".MP3";
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_TRUE(uids.Insert(entries[i]));
    ASSERT_TRUE(urls.Insert(Wide(urlOf(i)), entries[i]));
  }
  std::mt19937 random(3);
  std::vector<bool> gone(entries.size(), false);
  for (size_t n : {size_t{10}, size_t{2500}, size_t{1}}) {
    std::vector<PlaylistEntry*> going;
    std::vector<PlaylistUID> goingUids;
    while (going.size() < n) {
      const size_t i = random() % entries.size();
      if (gone[i]) continue;
      gone[i] = true;
      going.push_back(entries[i]);
      goingUids.push_back(entries[i]->Uid());
    }
    uids.RemoveEach(goingUids);
    urls.RemoveEntries(going);
    for (size_t i = 0; i < entries.size(); ++i) {
      ASSERT_EQ(gone[i] ? nullptr : entries[i], uids.Find(entries[i]->Uid())) << i;
      // The earliest added entry left under the URL: the first of the same
      // track number not gone.
      PlaylistEntry* first = nullptr;
      for (size_t j = i % 1700; j < entries.size() && !first; j += 1700)
        if (!gone[j]) first = entries[j];
      ASSERT_EQ(first, urls.Find(Wide(urlOf(i)))) << i;
    }
  }
  EXPECT_EQ(6000u - 2511u, uids.Size());
  EXPECT_EQ(6000u - 2511u, urls.Size());
  EXPECT_FALSE(urls.Remove(entries[std::find(gone.begin(), gone.end(), true) - gone.begin()]));
  urls.Clear();
  for (PlaylistEntry* e : entries) ASSERT_EQ(nullptr, e->urlNode);
  EXPECT_EQ(nullptr, urls.Find(Wide(urlOf(0))));
}

// The URL table's buckets are the low bits of the text hash. A library's
// paths share long beginnings and endings: every character must count, or
// they crowd into a few buckets (a hash that keeps only the last few
// characters puts paths that differ early on all into one).
TEST(PlaylistTables, TextHashSpreadsLibraryPathsOverEveryBucket) {
  EXPECT_EQ(TextHash(Wide("File:///Music/A.MP3"), false), TextHash(Wide("file:///music/a.mp3"), false));
  EXPECT_NE(TextHash(Wide("File:///Music/A.MP3"), true), TextHash(Wide("file:///music/a.mp3"), true));
  EXPECT_EQ(TextHash(Wide(""), false), TextHash(Wide(""), true));
  struct {
    const char* what;
    std::function<std::string(int)> name;
  } sets[] = {
      {"an artist/album/track tree",
       [](int i) {
         return "file:///home/user/Music/Artist " + std::to_string(i / 120) + "/Album " + std::to_string(i / 12 % 10) +
                "/" + std::to_string(i % 12 + 1) + " - Track title.mp3";
       }},
      {"names that differ only at their start",
       [](int i) { return std::to_string(i) + "/the same folder/and the same file name.mp3"; }},
      {"numbered files", [](int i) { return "file:///rips/track" + std::to_string(i) + ".mp3"; }},
  };
  constexpr int kNames = 100000;
  constexpr uint32_t kBuckets = 65536;
  for (const auto& set : sets) {
    SCOPED_TRACE(set.what);
    std::vector<int> chains(kBuckets, 0);
    for (int i = 0; i < kNames; ++i) ++chains[TextHash(Wide(set.name(i)), false) & (kBuckets - 1)];
    const int used = int(std::count_if(chains.begin(), chains.end(), [](int n) { return n > 0; }));
    const int longest = *std::max_element(chains.begin(), chains.end());
    // A random spread fills 65536 x (1 - e^(-100000/65536)) = 51,300 buckets,
    // its longest chain about 9.
    EXPECT_GT(used, 49000);
    EXPECT_LE(longest, 14);
  }
  struct {
    uint32_t hint, buckets;
  } sizes[] = {{0, 1}, {1, 1}, {3, 2}, {256, 256}, {1000, 512}, {1024, 1024}};
  for (const auto& s : sizes) EXPECT_EQ(s.buckets, BucketCountFor(s.hint)) << s.hint;
}

}  // namespace
