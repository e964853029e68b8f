// One playlist through IPlaylist: its answers and errors, its change lists as
// the listeners receive them, removed entries that are still held, its
// orders, and the lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "core/managers/PlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/playlist/IPlaylistObject.h"
#include "core/playlist/NaturalCompare.h"
#include "core/playlist/PlaylistErrors.h"
#include "core/playlist/PlaylistRandom.h"
#include "core/tests/PlaylistTestSupport.h"
#include "framework/IErrorStrings.h"
#include "platform/Time.h"
#include "testsupport/ManualClock.h"
#include "testsupport/core/CoreTestSupport.h"

namespace {

using namespace playlisttest;

class PlaylistTest : public PlaylistFixture {
 protected:
  // n new entries at the end; their UIDs.
  std::vector<PlaylistUID> Add(int n, PlaylistUID after = kAfterLast) {
    PlaylistUIDList uids;
    EXPECT_EQ(kOk, p->AddItems(Numbered(n), after, &uids));
    return std::vector<PlaylistUID>(uids.begin(), uids.end());
  }
};

TEST_F(PlaylistTest, ErrorCodesAreThoseOfTheRegisteredSet) {
  coretest::ExpectErrorSet("Zimbrel Playlist Control",
                           {
                               "an ID specified was not found in the playlist",
                               "an ID was specified more than once",
                               "it's impossible to move an entry to be after itself",
                               "the destination ID specified was not found in the playlist",
                               "a playlist item info structure was missing its required URL member",
                               "you tried to add an item to the playlist with an ID that another item already had",
                               "total play time of playlist incalculable due to undefined member",
                           },
                           kPlaylistErrorCount, &PlaylistError);
}

TEST_F(PlaylistTest, ErrorTable) {
  const std::vector<PlaylistUID> uids = Add(4);
  const PlaylistUID a = uids[0], b = uids[1], c = uids[2];
  const PlaylistUID stranger = uids[3] + 1000;
  PlaylistItemInfo noFields;
  PlaylistItemInfo noUrl;
  noUrl.SetTitle(Wide("no url"));
  PlaylistItemInfo takenUid = Item("file:///x.mp3");
  takenUid.SetSuppliedUid(a);
  PlaylistItemInfo freeUid = Item("file:///y.mp3");
  freeUid.SetSuppliedUid(stranger + 5);
  struct {
    const char* title;
    std::function<int()> call;
    int answer;
  } cases[] = {
      {"add after an unknown entry", [&] { return p->AddItems(Numbered(1), stranger, nullptr); },
       PlaylistError(kPlaylistErrIdNotFound)},
      {"add a record without fields", [&] { return p->AddItems(Items({noFields}), kAfterLast, nullptr); },
       PlaylistError(kPlaylistErrNoUrl)},
      {"add a record without a URL", [&] { return p->AddItems(Items({noUrl}), kAfterLast, nullptr); },
       PlaylistError(kPlaylistErrNoUrl)},
      {"add a supplied UID in use",
       [&] {
         return p->AddItems(Items({freeUid, takenUid}), kAfterLast, nullptr);
       },
       PlaylistError(kPlaylistErrIdInUse)},
      {"add one supplied UID twice",
       [&] {
         return p->AddItems(Items({freeUid, freeUid}), kAfterLast, nullptr);
       },
       PlaylistError(kPlaylistErrIdInUse)},
      {"add nothing", [&] { return p->AddItems(PlaylistItemInfoList(), kAfterLast, nullptr); }, kOk},
      {"remove an unknown entry",
       [&] {
         return p->RemoveItems(Uids({a, stranger}));
       },
       PlaylistError(kPlaylistErrIdNotFound)},
      {"remove one entry twice",
       [&] {
         return p->RemoveItems(Uids({b, a, b}));
       },
       PlaylistError(kPlaylistErrIdTwice)},
      {"remove nothing", [&] { return p->RemoveItems(PlaylistUIDList()); }, kOk},
      {"move after an unknown entry", [&] { return p->MoveItems(Uids({a}), stranger); },
       PlaylistError(kPlaylistErrDestinationNotFound)},
      {"move after itself",
       [&] {
         return p->MoveItems(Uids({a, b}), b);
       },
       PlaylistError(kPlaylistErrAfterItself)},
      {"move an unknown entry", [&] { return p->MoveItems(Uids({stranger}), a); },
       PlaylistError(kPlaylistErrIdNotFound)},
      {"move one entry twice",
       [&] {
         return p->MoveItems(Uids({c, c}), a);
       },
       PlaylistError(kPlaylistErrIdTwice)},
      {"hold an unknown entry",
       [&] {
         return p->AddRefItems(Uids({a, stranger}));
       },
       PlaylistError(kPlaylistErrIdNotFound)},
      {"let go of an unknown entry", [&] { return p->ReleaseItems(Uids({stranger})); },
       PlaylistError(kPlaylistErrIdNotFound)},
      {"next of an unknown entry", [&] { return p->GetNextUID(stranger, nullptr, false); },
       PlaylistError(kPlaylistErrIdNotFound)},
      {"previous of an unknown entry", [&] { return p->GetPrevUID(stranger, nullptr, true); },
       PlaylistError(kPlaylistErrIdNotFound)},
      {"index of an unknown entry", [&] { return p->GetUIDIndex(stranger); }, PlaylistError(kPlaylistErrIdNotFound)},
      {"entry at the count", [&] { return p->GetUIDAtIndex(4, nullptr); }, kErrNotFound},
      {"entry before the first", [&] { return p->GetUIDAtIndex(-5, nullptr); }, kErrNotFound},
      {"an unknown URL", [&] { return p->GetUIDForURL(Wide("file:///none.mp3"), nullptr); }, kErrNotFound},
      {"update an unknown entry", [&] { return p->UpdateItem(stranger, Item("file:///z")); },
       PlaylistError(kPlaylistErrIdNotFound)},
      {"read an unknown entry", [&] { return p->GetUIDInfo(stranger, nullptr); },
       PlaylistError(kPlaylistErrIdNotFound)},
  };
  const uint32_t version = p->GetCurrentVersion();
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.call()) << c.title;
  // None of them changed the list or its version.
  EXPECT_EQ(uids, Order(p));
  EXPECT_EQ(version, p->GetCurrentVersion());
}

TEST_F(PlaylistTest, AddItemsPlacesRunsAndIssuesFreshUids) {
  std::vector<PlaylistUID> first = Add(3);
  std::vector<PlaylistUID> front = Add(2, kBeforeFirst);
  std::vector<PlaylistUID> middle = Add(1, first[0]);
  EXPECT_EQ((std::vector<PlaylistUID>{front[0], front[1], first[0], middle[0], first[1], first[2]}), Order(p));
  // A supplied UID is kept; the counter's next numbers skip it.
  PlaylistItemInfo own = Item("file:///own.mp3");
  own.SetSuppliedUid(middle[0] + 1);
  PlaylistUIDList got;
  ASSERT_EQ(kOk, p->AddItems(Items({own, Item("file:///next.mp3")}), kAfterLast, &got));
  ASSERT_EQ(2, got.Count());
  EXPECT_EQ(middle[0] + 1, got[0]);
  EXPECT_NE(got[0], got[1]);
  // A record's fields arrive, with the version it was added in.
  PlaylistItemInfo read;
  ASSERT_EQ(kOk, p->GetUIDInfo(got[0], &read));
  EXPECT_EQ("file:///own.mp3", Narrow(read.url));
  EXPECT_TRUE(read.Has(kItemHasVersion | kItemHasUrl));
  EXPECT_EQ(static_cast<int32_t>(p->GetCurrentVersion()), read.version);
  EXPECT_EQ(8, p->GetCount());
  PlaylistUID at = kNoUID;
  ASSERT_EQ(kOk, p->GetUIDAtIndex(-1, &at));
  EXPECT_EQ(got[1], at);
  ASSERT_EQ(kOk, p->GetUIDForURL(Wide("FILE:///OWN.MP3"), &at));
  EXPECT_EQ(got[0], at);
  // An update that changes the URL moves the entry in the URL table.
  ASSERT_EQ(kOk, p->UpdateItem(got[0], Item("file:///renamed.mp3")));
  EXPECT_EQ(kErrNotFound, p->GetUIDForURL(Wide("file:///own.mp3"), &at));
  ASSERT_EQ(kOk, p->GetUIDForURL(Wide("FILE:///Renamed.mp3"), &at));
  EXPECT_EQ(got[0], at);
  EXPECT_EQ(3, p->GetUIDIndex(middle[0]));
}

TEST_F(PlaylistTest, ChangeListsAreDeliveredAsOneBatchPerHoldingOnTheWorker) {
  BatchRecorder all, bare;
  ASSERT_EQ(kOk, p->SetListener(&all, true, true));
  ASSERT_EQ(kOk, p->SetListener(&bare, true, false));
  EXPECT_EQ(kErrAlreadyExists, p->SetListener(&all, true, true));
  std::vector<PlaylistUID> u = Add(6);  // one batch of its own
  int32_t key = 0;
  ASSERT_EQ(kOk, p->Lock(&key));
  std::vector<PlaylistUID> more = Add(2, u[1]);
  ASSERT_EQ(3, p->RemoveItems(Uids({u[4], u[2], u[3]})));  // one run: u2, u3, u4 ...
  ASSERT_EQ(2, p->RemoveItems(Uids({u[0], u[5]})));        // ... and two single ones
  ASSERT_EQ(kOk, p->Reverse());
  ASSERT_EQ(kOk, p->Reverse());
  ASSERT_EQ(kOk, p->Unlock(key));
  ASSERT_EQ(kOk, p->Lock(&key));
  ASSERT_EQ(2, p->MoveItems(Uids({more[1], u[1]}), kBeforeFirst));
  PlaylistItemInfo titled;
  titled.SetTitle(Wide("t"));
  ASSERT_EQ(kOk, p->UpdateItem(more[0], titled));
  ASSERT_EQ(kOk, p->UpdateItem(more[0], titled));
  ASSERT_EQ(kOk, p->RemoveAll());  // discards the batch so far
  ASSERT_EQ(kOk, p->Unlock(key));
  auto s = [](PlaylistUID v) { return std::to_string(v); };
  const std::vector<std::vector<std::string>> expected = {
      {"ItemsAdded " + s(u[0]) + " " + s(u[1]) + " " + s(u[2]) + " " + s(u[3]) + " " + s(u[4]) + " " + s(u[5]) +
       " after -1"},
      {"ItemsAdded " + s(more[0]) + " " + s(more[1]) + " after " + s(u[1]),
       "ItemsRemoved " + s(u[2]) + " " + s(u[3]) + " " + s(u[4]), "ItemsRemoved " + s(u[0]), "ItemsRemoved " + s(u[5]),
       // Two Reverses leave one AllItemsMoved with the order they made.
       "AllItemsMoved " + s(u[1]) + " " + s(more[0]) + " " + s(more[1])},
      {"AllItemsRemoved"},
  };
  EXPECT_EQ(expected, all.WaitFor(3));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"null"}, {"null"}, {"null"}}), bare.WaitFor(3));
  std::set<uint32_t> threads = all.Threads();
  ASSERT_EQ(1u, threads.size());
  EXPECT_NE(platform::CurrentThreadId(), *threads.begin());
  EXPECT_EQ(threads, bare.Threads());
  ASSERT_EQ(kOk, p->SetListener(&all, false, false));
  EXPECT_EQ(kErrNotFound, p->SetListener(&all, false, false));
  ASSERT_EQ(kOk, p->SetListener(&bare, false, false));
}

TEST_F(PlaylistTest, MovedRunsAndUpdatedEntriesAreRecordedAsTheyHappen) {
  BatchRecorder all;
  ASSERT_EQ(kOk, p->SetListener(&all, true, true));
  std::vector<PlaylistUID> u = Add(5);  // A B C D E
  auto s = [](PlaylistUID v) { return std::to_string(v); };
  int32_t key = 0;
  ASSERT_EQ(kOk, p->Lock(&key));
  // A and E after C: A's run goes behind C, then E follows A.
  ASSERT_EQ(2, p->MoveItems(Uids({u[4], u[0]}), u[2]));
  PlaylistItemInfo titled;
  titled.SetTitle(Wide("t"));
  ASSERT_EQ(kOk, p->UpdateItem(u[1], titled));
  ASSERT_EQ(kOk, p->UpdateItem(u[3], titled));
  ASSERT_EQ(kOk, p->UpdateItem(u[1], titled));
  ASSERT_EQ(kOk, p->Unlock(key));
  EXPECT_EQ((std::vector<PlaylistUID>{u[1], u[2], u[0], u[4], u[3]}), Order(p));
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"ItemsAdded " + s(u[0]) + " " + s(u[1]) + " " + s(u[2]) + " " + s(u[3]) + " " + s(u[4]) + " after -1"},
                {"ItemsMoved " + s(u[0]) + " after " + s(u[2]), "ItemsMoved " + s(u[4]) + " after " + s(u[0]),
                 "ItemsUpdated " + s(u[1]) + " " + s(u[3])},
            }),
            all.WaitFor(2));
  // A run that already ends the list stays, told as after the entry before it.
  ASSERT_EQ(2, p->MoveItems(Uids({u[3], u[4]}), kAfterLast));
  EXPECT_EQ((std::vector<PlaylistUID>{u[1], u[2], u[0], u[4], u[3]}), Order(p));
  EXPECT_EQ((std::vector<std::string>{"ItemsMoved " + s(u[4]) + " " + s(u[3]) + " after " + s(u[0])}),
            all.WaitFor(3).back());
  ASSERT_EQ(kOk, p->SetListener(&all, false, false));
}

TEST_F(PlaylistTest, VersionsAndChangeListsReadBack) {
  PlaylistUIDList out;
  out.Append(99);
  bool structure = true;
  uint32_t version = 7;
  // An empty playlist hands out empty lists, whatever they held.
  ASSERT_EQ(kOk, p->GetChangeList(&out, &structure, 0, &version));
  EXPECT_EQ(0, out.Count());
  EXPECT_FALSE(structure);
  EXPECT_EQ(0u, version);
  out.Append(99);
  ASSERT_EQ(kOk, p->GetCurrentList(&out, &version));
  EXPECT_EQ(0, out.Count());
  PlaylistItemInfoList stale;
  stale.AppendNew();
  ASSERT_EQ(kOk, p->GetCurrentInfoList(&stale, &version));
  EXPECT_EQ(0, stale.Count());
  EXPECT_EQ(kOk, p->Sort(kSortByTitle, true, Wide("")));  // raises the version even when empty
  EXPECT_EQ(1u, p->GetCurrentVersion());
  std::vector<PlaylistUID> u = Add(3);
  const uint32_t afterAdd = p->GetCurrentVersion();
  std::vector<PlaylistUID> more = Add(1);
  ASSERT_EQ(kOk, p->GetChangeList(&out, &structure, afterAdd, &version));
  EXPECT_EQ((std::vector<PlaylistUID>{more[0]}), std::vector<PlaylistUID>(out.begin(), out.end()));
  EXPECT_TRUE(structure);
  PlaylistItemInfo titled;
  titled.SetTitle(Wide("x"));
  ASSERT_EQ(kOk, p->UpdateItem(u[0], titled));  // no new version
  ASSERT_EQ(kOk, p->GetChangeList(&out, &structure, version, &version));
  EXPECT_EQ(0, out.Count());
  EXPECT_FALSE(structure);
  PlaylistItemInfoList infos;
  infos.AppendNew()->SetTitle(Wide("kept"));
  ASSERT_EQ(kOk, p->GetCurrentInfoList(&infos, &version));
  ASSERT_EQ(4, infos.Count());
  EXPECT_EQ(u[0], infos[0].uid);
  EXPECT_EQ("kept", Narrow(infos[0].title));  // only the UID is written
  EXPECT_EQ(more[0], infos[3].uid);
}

TEST_F(PlaylistTest, RemovedEntriesThatAreHeldStayReadableAndNavigable) {
  std::vector<PlaylistUID> u = Add(6);  // A B C D E F
  ASSERT_EQ(kOk, p->AddRefItems(Uids({u[1], u[3]})));
  ASSERT_EQ(3, p->RemoveItems(Uids({u[1], u[2], u[3]})));  // B C D, one run
  PlaylistItemInfo info;
  ASSERT_EQ(kOk, p->GetUIDInfo(u[1], &info));
  EXPECT_EQ("file:///song1.mp3", Narrow(info.url));
  EXPECT_EQ(0, info.transient);  // the removed state is not part of the record
  PlaylistUID next = kNoUID, prev = kNoUID;
  // B's neighbour C went with nobody holding it; D is held and skipped.
  ASSERT_EQ(kOk, p->GetNextUID(u[1], &next, false));
  EXPECT_EQ(u[4], next);
  ASSERT_EQ(kOk, p->GetPrevUID(u[3], &prev, false));
  EXPECT_EQ(u[0], prev);
  EXPECT_EQ(PlaylistError(kPlaylistErrIdNotFound), p->GetNextUID(u[2], &next, false));
  // A held removed entry's UID is still taken: a record may not bring it.
  PlaylistItemInfo reused = Item("file:///again.mp3");
  reused.SetSuppliedUid(u[1]);
  EXPECT_EQ(PlaylistError(kPlaylistErrIdInUse), p->AddItems(Items({reused}), kAfterLast, nullptr));
  EXPECT_EQ(3, p->GetCount());
  // E goes too: from D the walk carries on to F.
  ASSERT_EQ(1, p->RemoveItems(Uids({u[4]})));
  ASSERT_EQ(kOk, p->GetNextUID(u[3], &next, false));
  EXPECT_EQ(u[5], next);
  // Shuffled, a held entry goes on from its own shuffle links to a live entry or the end.
  ASSERT_EQ(kOk, p->GetNextUID(u[1], &next, true));
  EXPECT_TRUE(next == kNoUID || next == u[0] || next == u[5]) << next;
  ASSERT_EQ(kOk, p->ReleaseItems(Uids({u[1]})));
  EXPECT_EQ(PlaylistError(kPlaylistErrIdNotFound), p->GetUIDInfo(u[1], &info));
  EXPECT_EQ(1u, p->RemovedCount());
  // Releasing a live entry never drops the list's own reference.
  ASSERT_EQ(kOk, p->ReleaseItems(Uids({u[0], u[0]})));
  ASSERT_EQ(kOk, p->GetUIDInfo(u[0], &info));
  EXPECT_EQ(2, p->GetCount());
  ASSERT_EQ(kOk, p->RemoveAll());
  ASSERT_EQ(kOk, p->GetNextUID(u[3], &next, false));
  EXPECT_EQ(kNoUID, next);  // every entry it led to is gone
  ASSERT_EQ(kOk, p->ReleaseItems(Uids({u[3]})));
  EXPECT_EQ(0u, p->RemovedCount());
}

TEST_F(PlaylistTest, ShuffleOrderHoldsExactlyTheLiveEntries) {
  std::vector<PlaylistUID> one = Add(1);
  PlaylistUID uid = kNoUID;
  ASSERT_EQ(kOk, p->GetFirstUID(&uid, true));
  EXPECT_EQ(one[0], uid);
  ASSERT_EQ(kOk, p->GetNextUID(uid, &uid, true));
  EXPECT_EQ(kNoUID, uid);
  std::vector<PlaylistUID> more = Add(50);
  std::vector<PlaylistUID> shuffle = ShuffleOrder(p);
  EXPECT_EQ(one[0], shuffle.front());  // a new entry never becomes the first
  std::vector<PlaylistUID> sorted = shuffle, live = Order(p);
  std::sort(sorted.begin(), sorted.end());
  std::sort(live.begin(), live.end());
  EXPECT_EQ(live, sorted);
  ASSERT_EQ(1, p->RemoveItems(Uids({shuffle[0]})));
  ASSERT_EQ(kOk, p->GetFirstUID(&uid, true));
  EXPECT_EQ(shuffle[1], uid);
  // Reordering the list leaves the shuffle order as it was.
  std::vector<PlaylistUID> before = ShuffleOrder(p);
  ASSERT_EQ(kOk, p->RandomizeList());
  ASSERT_EQ(kOk, p->Reverse());
  EXPECT_EQ(before, ShuffleOrder(p));
}

TEST_F(PlaylistTest, SortByTitleArtistAndToken) {
  BatchRecorder changes;  // from the start, so no batch arrives unseen
  ASSERT_EQ(kOk, p->SetListener(&changes, true, true));
  PlaylistItemInfo b = Item("file:///x/b.mp3", "b");
  PlaylistItemInfo a = Item("file:///x/a.mp3", "A");
  PlaylistItemInfo untitled = Item("file:///x/c.mp3");
  PlaylistUIDList uids;
  ASSERT_EQ(kOk, p->AddItems(Items({b, a, untitled}), kAfterLast, &uids));
  ASSERT_EQ(kOk, p->Sort(kSortByTitle, true, Wide("")));
  EXPECT_EQ((std::vector<PlaylistUID>{uids[1], uids[0], uids[2]}), Order(p));
  ASSERT_EQ(kOk, p->Sort(kSortByTitle, false, Wide("")));
  EXPECT_EQ((std::vector<PlaylistUID>{uids[2], uids[0], uids[1]}), Order(p));
  ASSERT_EQ(kOk, p->RemoveAll());
  // Tracks "10", "2" and "9"; one entry without the token sorts last.
  PlaylistItemInfoList tracks;
  for (const char* t : {"10", "2", "", "9"}) {
    PlaylistItemInfo* i = tracks.AppendNew();
    i->SetUrl(Wide(std::string("file:///t") + t));
    if (*t) i->AddToken(Wide("Track"), Wide(t));
  }
  ASSERT_EQ(kOk, p->AddItems(tracks, kAfterLast, &uids));
  ASSERT_EQ(kOk, p->Sort(kSortByToken, true, Wide("TRACK")));
  EXPECT_EQ((std::vector<PlaylistUID>{uids[1], uids[3], uids[0], uids[2]}), Order(p));
  EXPECT_EQ(3, p->TokenCountOf(Wide("track")));
  // A token nobody carries keeps every entry and still records AllItemsMoved.
  ASSERT_EQ(kOk, p->Sort(kSortByToken, true, Wide("album")));
  EXPECT_EQ(4, p->GetCount());
  std::vector<std::vector<std::string>> batches = changes.WaitFor(7);
  ASSERT_EQ(7u, batches.size());
  EXPECT_EQ(0u, batches[5][0].rfind("AllItemsMoved", 0));
  EXPECT_EQ(0u, batches[6][0].rfind("AllItemsMoved", 0));
  ASSERT_EQ(kOk, p->SetListener(&changes, false, false));
}

TEST(NaturalCompare, Table) {
  struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"2", "10", -1},
      {"10", "2", 1},
      {"0x10", "16", 0},
      {"0x10 a", "16 A", 0},
      {"track 2", "Track 10", 1},  // no leading number: the whole texts, without case
      {"abc", "ABC", 0},
      {"", "a", 1},
      {"a", "", -1},
      {"", "", 0},
      {"007", "7", 0},
      {"7a", "7b", -1},
      {"99999999999999999999999", "1", 1},
      {"0xg", "0", 1},  // "0" then "xg"
  };
  for (const auto& c : cases) EXPECT_EQ(c.order, NaturalCompare(Wide(c.a), Wide(c.b))) << c.a << " / " << c.b;
}

TEST(PlaylistRandom, KnownAnswersFromAFixedSeed) {
  // Worked out independently from the formulas of PlaylistRandom.h.
  EXPECT_EQ(0xE9FC5E50u, PlaylistRandom::Scramble(20021001));
  PlaylistRandom::Seed(20021001);
  EXPECT_EQ(0x098BC5DFu, PlaylistRandom::Step());
  EXPECT_EQ(0xE41C6B9Bu, PlaylistRandom::Step());
  EXPECT_EQ(0x3B427B39u, PlaylistRandom::Step());
  EXPECT_EQ(0x67B722A6u, PlaylistRandom::Step());
  EXPECT_EQ(3u, PlaylistRandom::Below(10));
}

TEST(PlaylistRandom, NeverFallsIntoAShortCycle) {
  // The formula alone reaches a cycle of at most 12,324 states within about
  // 10^5 steps; 20,000 draws after 2 * 10^5 steps would then repeat
  // thousands of times. 32-bit draws repeat by chance about 0.05 times here.
  PlaylistRandom::Seed(12345);
  for (int i = 0; i < 200000; ++i) PlaylistRandom::Step();
  std::vector<uint32_t> draws;
  for (int i = 0; i < 20000; ++i) draws.push_back(PlaylistRandom::Step());
  std::sort(draws.begin(), draws.end());
  const auto repeats = draws.end() - std::unique(draws.begin(), draws.end());
  EXPECT_LT(repeats, 3);
}

TEST(PlaylistRandom, ThreadsSteppingAtOnceMoveTheStateOnceEach) {
  // Four threads' steps leave the state where as many steps on one thread
  // leave it: no step is lost or made twice.
  constexpr int kThreads = 4, kEach = 20000;
  PlaylistRandom::Seed(7);
  for (int i = 0; i < kThreads * kEach; ++i) PlaylistRandom::Step();
  const uint32_t alone = PlaylistRandom::Step();
  PlaylistRandom::Seed(7);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kEach; ++i) PlaylistRandom::Step();
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(alone, PlaylistRandom::Step());
}

TEST_F(PlaylistTest, ReshuffleOfFourEntriesIsUniform) {
  // A fixed seed: drawn from the clock, one run in a thousand would fail by
  // chance alone.
  PlaylistRandom::Seed(20240601);
  std::vector<PlaylistUID> u = Add(4);
  std::map<std::vector<PlaylistUID>, int> seen;
  constexpr int kRounds = 24000;
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(kOk, p->Reshuffle());
    ++seen[ShuffleOrder(p)];
  }
  ASSERT_EQ(24u, seen.size());
  double chi = 0;
  const double expected = kRounds / 24.0;
  for (const auto& [order, n] : seen) chi += (n - expected) * (n - expected) / expected;
  // 23 degrees of freedom: above 49.73 happens by chance once in a thousand.
  EXPECT_LT(chi, 49.73);
  // One entry: nothing to shuffle.
  ASSERT_EQ(3, p->RemoveItems(Uids({u[0], u[1], u[2]})));
  ASSERT_EQ(kOk, p->Reshuffle());
  EXPECT_EQ((std::vector<PlaylistUID>{u[3]}), ShuffleOrder(p));
}

TEST_F(PlaylistTest, IsAnExtensionHost) {
  void* face = nullptr;
  ASSERT_EQ(kOk, p->QueryInterface(IID_ExtensionHost, &face, false, nullptr));
  EXPECT_EQ(static_cast<IPlaylistObject*>(p), face);
  ASSERT_EQ(kOk, p->QueryInterface(IID_PlaylistObject, &face, false, nullptr));
  EXPECT_EQ(static_cast<IPlaylistObject*>(p), face);
  ASSERT_EQ(kOk, p->QueryInterface(IID_Playlist, &face, true, nullptr));
  EXPECT_EQ(static_cast<IPlaylist*>(p), face);
  static_cast<IPlaylist*>(face)->Release();
  EXPECT_EQ(kErrUnknown, p->QueryInterface(IID_MediaCore, &face, false, nullptr));
  EXPECT_EQ(nullptr, face);
  EXPECT_EQ(kErrNotImplemented, p->Reserved5());
}

// The lock ------------------------------------------------------------------

TEST_F(PlaylistTest, LockTable) {
  int32_t first = 0, second = 0;
  ASSERT_EQ(kOk, p->Lock(&first));
  ASSERT_EQ(kOk, p->Lock(&second));
  EXPECT_NE(0, first);
  EXPECT_EQ(first, second);              // a nested Lock answers the outer key
  EXPECT_EQ(kOk, p->Unlock(first + 1));  // a wrong key changes nothing
  EXPECT_EQ(2, p->PlaylistLockForTests().Depth());
  EXPECT_EQ(kOk, p->Unlock(first));
  EXPECT_EQ(kOk, p->Unlock(first));
  EXPECT_EQ(kErrNotFound, p->Unlock(first));
  ASSERT_EQ(kOk, p->Lock(&first));
  EXPECT_EQ(kOk, p->Unlock(0));  // 0 releases a keyed holding
  EXPECT_EQ(0, p->PlaylistLockForTests().Depth());
  ASSERT_EQ(kOk, p->Lock(&first));
  EXPECT_EQ(kOk, p->UpdateLock(first));
  EXPECT_EQ(kErrTimedOut, p->UpdateLock(first + 1));
  int fromOther = 0, unlockFromOther = 0;
  std::thread other([&] {
    fromOther = p->UpdateLock(first);
    unlockFromOther = p->Unlock(first);  // only the owner releases
  });
  other.join();
  EXPECT_EQ(kErrTimedOut, fromOther);
  EXPECT_EQ(kOk, unlockFromOther);
  EXPECT_EQ(1, p->PlaylistLockForTests().Depth());
  ASSERT_EQ(kOk, p->Unlock(first));
  EXPECT_EQ(kErrTimedOut, p->UpdateLock(first));  // not held
}

// Runs call on another thread; answers whether it finished within ms.
class Blocked {
 public:
  explicit Blocked(std::function<void()> call)
      : m_thread([this, call] {
          call();
          m_done = true;
        }) {}
  ~Blocked() { m_thread.join(); }
  bool FinishesWithin(uint32_t ms) {
    for (uint32_t waited = 0; waited < ms && !m_done; waited += 5) platform::SleepMs(5);
    return m_done;
  }

 private:
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

TEST_F(PlaylistTest, AForgottenHoldingExpiresAndARefreshedOneDoesNot) {
  // Started just below the clock's wrap, so every expiry crosses it.
  testsupport::ScopedManualClock clock(0xFFFFE000u);
  Add(3);
  int32_t key = 0;
  ASSERT_EQ(kOk, p->Lock(&key));
  {
    Blocked reader([&] { EXPECT_EQ(3, p->GetCount()); });
    EXPECT_FALSE(reader.FinishesWithin(150));
    clock.Advance(10000);
    ASSERT_EQ(kOk, p->UpdateLock(key));
    clock.Advance(10000);  // 20 s after the Lock, 10 s after the refresh
    EXPECT_FALSE(reader.FinishesWithin(300));
    clock.Advance(5001);
    EXPECT_TRUE(reader.FinishesWithin(5000));
  }
  // The broken holder's Unlock: ignored while another holds, -5 when free.
  {
    int32_t otherKey = 0;
    std::atomic<bool> locked{false}, release{false};
    std::thread other([&] {
      p->Lock(&otherKey);
      locked = true;
      while (!release) platform::SleepMs(1);
      p->Unlock(otherKey);
    });
    while (!locked) platform::SleepMs(1);
    EXPECT_EQ(kOk, p->Unlock(key));
    EXPECT_EQ(1, p->PlaylistLockForTests().Depth());
    release = true;
    other.join();
  }
  EXPECT_EQ(kErrNotFound, p->Unlock(key));
}

class NoChanges final : public PlaylistLockOwner {
 public:
  PlaylistChangeList* TakePendingChanges() override { return nullptr; }
  void DeliverChanges(PlaylistChangeList*) override {}
};

TEST(PlaylistLock, AHoldingIsNeverBrokenWhileItsOwnerIsInsideAnOperation) {
  testsupport::ScopedManualClock clock;
  NoChanges owner;
  PlaylistLock lock(owner);
  std::atomic<bool> inside{false}, leave{false};
  std::thread holder([&] {
    lock.Acquire(1234);
    lock.EnterOperation();
    inside = true;
    while (!leave) platform::SleepMs(1);
    lock.LeaveOperation();
    // The keyed holding stays; it is now free to expire.
  });
  while (!inside) platform::SleepMs(1);
  clock.Advance(60000);
  {
    Blocked waiter([&] {
      lock.EnterOperation();
      lock.LeaveOperation();
    });
    EXPECT_FALSE(waiter.FinishesWithin(300));
    leave = true;
    EXPECT_TRUE(waiter.FinishesWithin(5000));
  }
  holder.join();
  EXPECT_EQ(kErrNotFound, lock.Release(1234));
}

// The manager ---------------------------------------------------------------

TEST_F(PlaylistTest, TheManagerMakesRealPlaylistsAndHandsThemItsIdleScanSettings) {
  PlaylistManager manager;
  coretest::ConsoleCapture console;
  ASSERT_EQ(kOk, manager.Manipulate(Wide("default"), true));
  EXPECT_EQ(kErrAlreadyExists, manager.Manipulate(Wide("Default"), true));
  IPlaylist* found = nullptr;
  ASSERT_EQ(kOk, manager.Find(Wide("DEFAULT"), &found));
  TString<unsigned short> name;
  found->GetName(&name);
  EXPECT_EQ("default", Narrow(name));
  ASSERT_EQ(kOk, found->AddItems(Numbered(2), kAfterLast, nullptr));
  found->Release();
  ASSERT_EQ(kOk, manager.Manipulate(Wide("default"), false));
  EXPECT_EQ((std::vector<std::pair<int, std::string>>{{kConsoleDebug, "playlist \"default\" added."},
                                                      {kConsoleError, "Error: playlist \"Default\" already exists."},
                                                      {kConsoleDebug, "playlist \"default\" removed."}}),
            console.Lines());
  EXPECT_FALSE(manager.Thorough());
  EXPECT_TRUE(manager.StartImmediately());
}

}  // namespace
