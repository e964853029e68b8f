// What a playlist answers about its entries as a whole: the play time and
// the entry playing at a time, the token list, copying another playlist
// (batches, onto itself, two threads copying crosswise) and the debug dump.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <thread>

#include "core/playlist/IPlaylistObject.h"
#include "core/playlist/PlaylistErrors.h"
#include "core/tests/PlaylistTestSupport.h"
#include "testsupport/core/CoreTestSupport.h"

namespace {

using namespace playlisttest;

class PlaylistContentTest : public PlaylistFixture {
 protected:
  std::vector<PlaylistUID> AddAll(const PlaylistItemInfoList& items, PlaylistEngine* to = nullptr) {
    PlaylistUIDList uids;
    EXPECT_EQ(kOk, (to ? to : p)->AddItems(items, kAfterLast, &uids));
    return std::vector<PlaylistUID>(uids.begin(), uids.end());
  }
};

// An entry of the play-time table: a duration of a type; no type at all
// when type is kNone, no duration when seconds is NaN.
struct Timed {
  float seconds;
  DurationType type;
};
constexpr float kNoSeconds = std::numeric_limits<float>::quiet_NaN();

PlaylistItemInfoList TimedItems(const std::vector<Timed>& entries) {
  PlaylistItemInfoList list;
  int n = 0;
  for (const Timed& t : entries) {
    PlaylistItemInfo info = Item("file:///timed" + std::to_string(n++) + ".mp3");
    if (t.type != DurationType::kNone) info.SetDurationType(t.type);
    if (!std::isnan(t.seconds)) info.SetDuration(t.seconds);
    list.Append(info);
  }
  return list;
}

TEST_F(PlaylistContentTest, PlayTimeTable) {
  constexpr DurationType E = DurationType::kEstimate, V = DurationType::kVerified, U = DurationType::kUnknown,
                         I = DurationType::kInfinite, N = DurationType::kNone;
  struct {
    const char* title;
    std::vector<Timed> entries;
    double total;
    DurationType type;
  } cases[] = {
      {"empty", {}, 0.0, V},
      {"verified only", {{100, V}, {300, V}}, 400.0, V},
      {"3 verified + 1 without a duration", {{10, V}, {20, V}, {30, V}, {kNoSeconds, N}}, 80.0, E},
      {"an estimate makes an estimate", {{10, V}, {20, E}}, 30.0, E},
      {"verified, then infinite", {{10, V}, {0, I}, {20, V}}, 0.0, I},
      // An endless entry makes the list endless, whichever comes first.
      {"infinite, then an estimate", {{0, I}, {20, E}}, 0.0, I},
      {"unknown only", {{5, U}, {kNoSeconds, N}}, 0.0, U},
      {"a type without a duration counts as unknown", {{kNoSeconds, V}, {10, V}}, 20.0, E},
      {"a negative or endless duration is no length", {{-5, V}, {HUGE_VALF, E}, {12, V}}, 36.0, E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_EQ(kOk, p->RemoveAll());
    AddAll(TimedItems(c.entries));
    double seconds = -1;
    int32_t type = -1;
    ASSERT_EQ(kOk, p->GetTotalPlayTime(&seconds, &type));
    EXPECT_FALSE(std::isnan(seconds));
    if (c.type != I) {
      EXPECT_DOUBLE_EQ(c.total, seconds);
    }
    EXPECT_EQ(static_cast<int32_t>(c.type), type);
    // The player's face answers the same; either out may be null.
    EXPECT_EQ(kOk, static_cast<IPlaylistObject*>(p)->GetPlayTime(nullptr, nullptr, kNoUID));
  }
}

TEST_F(PlaylistContentTest, PlayTimeBeforeAnEntryAndTheEntryAtATime) {
  const std::vector<PlaylistUID> u =
      AddAll(TimedItems({{100, DurationType::kVerified}, {300, DurationType::kVerified}}));
  double seconds = -1, offset = -1;
  int32_t type = -1;
  ASSERT_EQ(kOk, p->GetPlayTimeBefore(&seconds, &type, u[0]));
  EXPECT_EQ(0.0, seconds);
  EXPECT_EQ(2, type);
  ASSERT_EQ(kOk, p->GetPlayTimeBefore(&seconds, &type, u[1]));
  EXPECT_EQ(100.0, seconds);
  ASSERT_EQ(kOk, p->GetPlayTimeBefore(&seconds, &type, u[1] + 1000));  // not in the list: all of it
  EXPECT_EQ(400.0, seconds);

  struct {
    double time;
    bool fraction;
    PlaylistUID uid;
    double offset;
  } cases[] = {
      {0.5, true, u[1], 100.0}, {0.0, false, u[0], 0.0},   {100.0, false, u[0], 100.0},
      {150.0, false, u[1], 50}, {400.0, false, u[1], 300}, {400.5, false, kNoUID, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    PlaylistUID uid = 12345;
    offset = -1;
    ASSERT_EQ(kOk, p->GetSongAtTime(c.time, c.fraction, &uid, &offset));
    EXPECT_EQ(c.uid, uid);
    EXPECT_EQ(c.offset, offset);  // past the end the offset is left
  }

  // An entry without a length lasts the mean: 100, (200), 300; 250 s is
  // 150 s into the second.
  ASSERT_EQ(kOk, p->AddItems(Numbered(1), u[0], nullptr));
  PlaylistUID uid = kNoUID;
  ASSERT_EQ(kOk, p->GetSongAtTime(250, false, &uid, &offset));
  EXPECT_EQ(150.0, offset);
  EXPECT_NE(u[0], uid);
  EXPECT_NE(u[1], uid);

  // Unknown or endless lists have no time to look up; nothing is written.
  for (const Timed& t : {Timed{0, DurationType::kInfinite}, Timed{kNoSeconds, DurationType::kUnknown}}) {
    ASSERT_EQ(kOk, p->RemoveAll());
    AddAll(TimedItems({t}));
    uid = 777;
    EXPECT_EQ(PlaylistError(kPlaylistErrPlayTimeUndefined), p->GetSongAtTime(1, false, &uid, &offset));
    EXPECT_EQ(777u, uid);
  }
}

TEST_F(PlaylistContentTest, TokenListCountsEachNameOncePerEntry) {
  PlaylistItemInfo a = Item("file:///a.mp3"), b = Item("file:///b.mp3");
  a.AddToken(Wide("genre"), Wide("jazz"));
  a.AddToken(Wide("year"), Wide("1959"));
  b.AddToken(Wide("genre"), Wide("rock"));
  const std::vector<PlaylistUID> u = AddAll(Items({a, b}));
  PlaylistItemInfo update;
  update.AddToken(Wide("GENRE"), Wide("blues"));  // the same name, another case
  update.AddToken(Wide("album"), Wide("x"));
  ASSERT_EQ(kOk, p->UpdateItem(u[1], update));
  TArray<TokenCount> list;
  ASSERT_EQ(kOk, p->GetTokenList(&list));
  std::map<std::string, int> counts;
  for (const TokenCount& t : list) counts[Narrow(t.name)] = t.count;
  EXPECT_EQ((std::map<std::string, int>{{"genre", 2}, {"year", 1}, {"album", 1}}), counts);
  PlaylistItemInfo read;
  ASSERT_EQ(kOk, p->GetUIDInfo(u[1], &read));
  ASSERT_EQ(2, read.tokens.Count());
  EXPECT_EQ("blues", Narrow(read.tokens[0].value));
  EXPECT_EQ(kErrInvalidParameter, p->GetTokenList(nullptr));
}

TEST_F(PlaylistContentTest, CopyFromAddsBatchesOfSixteenInOrderWithFreshUids) {
  PlaylistEngine* source = NewPlaylist();
  PlaylistItemInfoList items = Numbered(40);
  items[3].SetSuppliedUid(0x7F000003u);  // brought its own
  items[5].SetTitle(Wide("five"));
  const std::vector<PlaylistUID> sourceUids = AddAll(items, source);
  AddAll(Numbered(2, "old"));
  BatchRecorder recorder;
  ASSERT_EQ(kOk, p->SetListener(&recorder, true, true));
  ASSERT_EQ(kOk, p->CopyFrom(source, false));
  const std::vector<std::vector<std::string>> batches = recorder.WaitFor(1);
  ASSERT_EQ(1u, batches.size());
  ASSERT_EQ(4u, batches[0].size());
  EXPECT_EQ("AllItemsRemoved", batches[0][0]);
  size_t sizes[3];
  for (int i = 0; i < 3; ++i) {
    const std::string& line = batches[0][i + 1];
    EXPECT_EQ(0u, line.rfind("ItemsAdded ", 0));
    sizes[i] = static_cast<size_t>(std::count(line.begin(), line.end(), ' ')) - 2;  // the UIDs, "after", -1
  }
  EXPECT_EQ(16u, sizes[0]);
  EXPECT_EQ(16u, sizes[1]);
  EXPECT_EQ(8u, sizes[2]);
  ASSERT_EQ(kOk, p->SetListener(&recorder, false, false));

  const std::vector<PlaylistUID> copied = Order(p);
  ASSERT_EQ(40u, copied.size());
  for (size_t i = 0; i < copied.size(); ++i) {
    PlaylistItemInfo mine, theirs;
    ASSERT_EQ(kOk, p->GetUIDInfo(copied[i], &mine));
    ASSERT_EQ(kOk, source->GetUIDInfo(sourceUids[i], &theirs));
    EXPECT_EQ(Narrow(theirs.url), Narrow(mine.url)) << i;
    EXPECT_NE(sourceUids[i], copied[i]) << i;
    EXPECT_FALSE(mine.Has(kItemHasUid)) << i;
  }
  PlaylistItemInfo five;
  ASSERT_EQ(kOk, p->GetUIDInfo(copied[5], &five));
  EXPECT_EQ("five", Narrow(five.title));
  EXPECT_EQ(40, source->GetCount());  // the source is left as it was
  source->Release();
}

TEST_F(PlaylistContentTest, CopyFromItselfKeepsOrAppendsOneSnapshot) {
  const std::vector<PlaylistUID> u = AddAll(Numbered(3));
  ASSERT_EQ(kOk, p->CopyFrom(p, false));
  EXPECT_EQ(u, Order(p));
  ASSERT_EQ(kOk, p->CopyFrom(p, true));
  const std::vector<PlaylistUID> doubled = Order(p);
  ASSERT_EQ(6u, doubled.size());
  EXPECT_EQ(u, std::vector<PlaylistUID>(doubled.begin(), doubled.begin() + 3));
  for (int i = 0; i < 3; ++i) {
    PlaylistItemInfo a, b;
    ASSERT_EQ(kOk, p->GetUIDInfo(doubled[i], &a));
    ASSERT_EQ(kOk, p->GetUIDInfo(doubled[i + 3], &b));
    EXPECT_EQ(Narrow(a.url), Narrow(b.url));
  }
  EXPECT_EQ(kErrInvalidParameter, p->CopyFrom(nullptr, true));
}

TEST_F(PlaylistContentTest, TwoThreadsCopyingCrosswiseBothFinish) {
  PlaylistEngine* other = NewPlaylist();
  AddAll(Numbered(50, "a"));
  AddAll(Numbered(50, "b"), other);
  // Each thread holds its source's lock while it reads; neither may wait
  // for the other's while holding its own.
  constexpr int kRounds = 200;
  std::thread ab([&] {
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(kOk, other->CopyFrom(p, false));
  });
  std::thread ba([&] {
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(kOk, p->CopyFrom(other, false));
  });
  ab.join();
  ba.join();
  // Each copy is a whole snapshot: neither ever holds part of the other.
  EXPECT_EQ(50, p->GetCount());
  EXPECT_EQ(50, other->GetCount());
  other->Release();
}

TEST_F(PlaylistContentTest, DebugWritesAFreshDumpInTheDataFolder) {
  const std::string dump = home.dir + "/config/Team Zimbrel/playlist.debug";
  ASSERT_EQ(kOk, p->Debug());
  EXPECT_EQ("Number of items: 0\nStep through:\nWalk through forwards:\nWalk through backwards:\n",
            testsupport::ReadFileBytes(dump));

  const std::vector<PlaylistUID> u = AddAll(Items({Item("file:///a.mp3"), Item("http://h/\xC3\xA9")}));
  // A link where the dump goes is replaced, and what it pointed at is left.
  const std::string victim = home.dir + "/victim.txt";
  testsupport::WriteFileBytes(victim, "keep");
  std::filesystem::remove(dump);
  std::filesystem::create_symlink(victim, dump);
  ASSERT_EQ(kOk, p->Debug());
  EXPECT_EQ("keep", testsupport::ReadFileBytes(victim));
  EXPECT_FALSE(std::filesystem::is_symlink(dump));
  char line[2][64];
  for (int i = 0; i < 2; ++i) std::snprintf(line[i], sizeof line[i], "%05d: %08x - ", i, u[i]);
  const std::string a = std::string(line[0]) + "file:///a.mp3\n", b = std::string(line[1]) + "http://h/\xC3\xA9\n";
  EXPECT_EQ("Number of items: 2\nStep through:\n" + a + b + "Walk through forwards:\n" + a + b +
                "Walk through backwards:\n" + b + a,
            testsupport::ReadFileBytes(dump));
}

}  // namespace
