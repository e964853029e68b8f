// A player against a recording media chain: folding of request bursts, its
// events in posting order on its event thread, Advance with repeat and
// shuffle, the current entry following the playlist, settings and DSP
// controls, and the answers of its other slots.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#include "core/managers/PlayerManager.h"
#include "core/mediacore/MediaCoreObject.h"
#include "core/tests/PlayerTestSupport.h"
#include "core/tests/components/ITestDspControl.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Time.h"

namespace {

using namespace playertest;

// Drives a player from the test's thread while a recording chain notes each call the player makes
// to it, and an event log notes what listeners are told. Requests run on the player's own thread
// and events arrive on another, so a test first waits for an answer, a logged event or a chain
// call and only then compares. Tests that need an exact interleaving hold the chain inside a call,
// which stops the player thread there while further requests queue up. Expected chain calls are
// compared as text, with entry ids spelled by this helper.
std::string U(PlaylistUID uid) { return std::to_string(uid); }

// Each test starts with the player already playing, so a folded move shows up as a Play call on
// the chain and a folded seek as a SeekTime call.
class FoldingTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    Associate();
    ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  }
  // Back on the first entry, then a burst queued behind a seek the chain
  // holds; answers the chain's calls from the burst on.
  std::vector<std::string> Burst(const std::function<void()>& burst) {
    // Waited for, so the move to the first entry has finished before the recorded calls are
    // cleared; each burst then starts from the same place.
    EXPECT_EQ(kOk, player->SeekTo(uids[0], kNoSeekTime, kSeekPlain, PlayerCall::kWait));
    chain->Clear();
    chain->Hold("SeekTime");
    // Queued, not waited for: the chain is about to block in this seek, and a waiting caller would
    // block along with it.
    EXPECT_EQ(kOk, player->SeekTo(kNoUID, 10, kSeekChainFlag, PlayerCall::kQueue));
    // Once the chain is held the seek has left the queue, so it cannot fold with the burst. This
    // is why each expected list starts with "SeekTime(10,1) -> 0".
    EXPECT_TRUE(chain->WaitUntilHeld());
    burst();
    // Only now does the player thread come back to its queue, where it finds the whole burst
    // together.
    chain->Unhold();
    // A Play while playing: it ends folding, answers at once and changes
    // nothing, so every request before it has run.
    EXPECT_EQ(PlayerError(kPlayerErrAlreadyPlaying), player->Play(PlayerCall::kWait));
    return chain->Calls({"Play(", "SeekTime(", "Start(", "Stop("});
  }
};

TEST_F(FoldingTest, Table) {
  // With kWait the first request of a burst would never return, since the chain is held until the
  // burst has been issued.
  const auto queue = PlayerCall::kQueue;
  struct {
    const char* title;
    std::function<void()> burst;
    std::vector<std::string> calls;
  } cases[] = {
      {"Next, Next, Previous, Next: one move two entries ahead",
       [&] {
         // The steps add up from the first entry: +1 +1 -1 +1 = 2, hence one Play of uids[2] and
         // none of the entries passed on the way.
         player->Next(queue);
         player->Next(queue);
         player->Previous(queue);
         player->Next(queue);
       },
       {"SeekTime(10,1) -> 0", "Play(" + U(uids[2]) + ",0) uid " + U(uids[2]) + " -> 0"}},
      {"Next, SeekTo(uid, no time): only the SeekTo, from the entry's start",
       [&] {
         // The move is relative and the seek names its entry, so the seek replaces the move and
         // uids[1] is never opened.
         player->Next(queue);
         player->SeekTo(uids[3], kNoSeekTime, kSeekChainFlag, queue);
       },
       {"SeekTime(10,1) -> 0", "Play(" + U(uids[3]) + ",0) uid " + U(uids[3]) + " -> 0"}},
      {"Next, SeekToIndex(4, 12.5): the entry at 12.5 s",
       [&] {
         player->Next(queue);
         player->SeekToIndex(4, 12.5, kSeekChainFlag, queue);
       },
       {"SeekTime(10,1) -> 0", "Play(" + U(uids[4]) + ",12.5) uid " + U(uids[4]) + " -> 0"}},
      {"SeekTo(30), SeekTo(no time): one seek to 30 s",
       [&] {
         // The later seek names no time, so the 30 s of the earlier one survives the folding.
         player->SeekTo(kNoUID, 30, kSeekChainFlag, queue);
         player->SeekTo(kNoUID, kNoSeekTime, kSeekChainFlag, queue);
       },
       {"SeekTime(10,1) -> 0", "SeekTime(30,1) -> 0"}},
      {"SeekTo(-0.5) is refused and queues nothing",
       [&] { EXPECT_EQ(kErrOutOfRange, player->SeekTo(kNoUID, -0.5, kSeekChainFlag, queue)); },
       {"SeekTime(10,1) -> 0"}},
      {"a burst of 1,000 Next: one move, stopped at the list's end",
       [&] {
         // The sum of 1000 steps is cut at the last of the five entries, index 4, and does not
         // wrap round.
         for (int i = 0; i < 1000; ++i) player->Next(queue);
       },
       {"SeekTime(10,1) -> 0", "Play(" + U(uids[4]) + ",0) uid " + U(uids[4]) + " -> 0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.calls, Burst(c.burst)) << c.title;
}

TEST_F(FoldingTest, AWaitingCallerWhoseRequestWasFoldedGetsTheAnswerThatRan) {
  // Holds the player thread inside a first seek so that the two waited seeks below are both still
  // queued when folding happens.
  chain->Hold("SeekTime");
  EXPECT_EQ(kOk, player->SeekTo(kNoUID, 10, kSeekChainFlag, PlayerCall::kQueue));
  EXPECT_TRUE(chain->WaitUntilHeld());
  // An error is used because it can be told from the plain kOk a folded request might otherwise be
  // given.
  chain->Fail("SeekTime", MediaSystemError(kMsCannotSeek));
  int folded = 1;
  // A waiting call blocks its thread until it is answered, so each needs a thread of its own.
  std::thread waiter([&] { folded = player->SeekTo(kNoUID, 20, kSeekChainFlag, PlayerCall::kWait); });
  while (player->QueuedRequests() < 1) platform::SleepMs(1);
  int survivor = 1;
  // Started only when the first seek is known to be queued; this fixes the order, with 20 s the
  // request folded away and 30 s the survivor.
  std::thread last([&] { survivor = player->SeekTo(kNoUID, 30, kSeekChainFlag, PlayerCall::kWait); });
  while (player->QueuedRequests() < 2) platform::SleepMs(1);
  chain->Unhold();
  waiter.join();
  last.join();
  EXPECT_EQ(MediaSystemError(kMsCannotSeek), survivor);
  EXPECT_EQ(survivor, folded);
  // The chain saw the survivor once and the folded seek not at all, yet both callers got the same
  // answer.
  EXPECT_EQ(1u, chain->Calls({"SeekTime(30"}).size());
  EXPECT_TRUE(chain->Calls({"SeekTime(20"}).empty());
}

// Events ------------------------------------------------------------------

// The texts and numbers other parts of the system and scripts see.
TEST_F(PlayerTest, ErrorTextsAndEventCodes) {
  // The order of the texts is part of the check, along with their number.
  coretest::ExpectErrorSet("Zimbrel Audio Player Control",
                           {
                               "no playlist has been selected to play files from",
                               "the playlist is empty",
                               "audio system refused to play this file",
                               "audio system refused to load this file",
                               "already playing",
                               "not currently playing",
                               "internal audio system error",
                               "already paused",
                               "nothing to play",
                           },
                           kPlayerErrorCount, &PlayerError);
  const char* const events[] = {
      "Playing",       "PlayFailed",     "Stopping",       "Pausing",       "SongStarted",
      "Seeking",       "SeekFailed",     "Seeked",         "VolumeChanged", "ShuffleChanged",
      "RepeatChanged", "CurrentIDChanged", "AssociatedPlaylistChanged",
  };
  // Fatal on a mismatch, as the loop below indexes the array by event code and would otherwise run
  // past its end. A name's position here is its code.
  ASSERT_EQ(static_cast<int>(std::size(events)), kPlayerEventCount);
  for (int code = 0; code < kPlayerEventCount; ++code) EXPECT_STREQ(events[code], PlayerEventName(code)) << code;
}

TEST_F(PlayerTest, EventsOfTheScenariosArriveInPostingOrderOnTheEventThread) {
  // Play without a playlist.
  EXPECT_EQ(PlayerError(kPlayerErrNoPlaylist), player->Play(PlayerCall::kWait));
  Associate();
  // A seek while stopped is kept; the next Play starts there.
  EXPECT_EQ(kOk, player->SeekTo(kNoUID, 30, kSeekChainFlag, PlayerCall::kWait));
  EXPECT_EQ(kOk, player->Play(PlayerCall::kWait));
  // A refused request raises no event: the expected list has nothing for this Play, nor for the
  // second Pause and the last Stop and Pause.
  EXPECT_EQ(PlayerError(kPlayerErrAlreadyPlaying), player->Play(PlayerCall::kWait));
  EXPECT_EQ(kOk, player->Pause(PlayerCall::kWait));
  EXPECT_EQ(PlayerError(kPlayerErrAlreadyPaused), player->Pause(PlayerCall::kWait));
  EXPECT_EQ(kOk, player->Play(PlayerCall::kWait));  // resumes
  EXPECT_EQ(kOk, player->Stop(PlayerCall::kWait));
  // Stop while stopped: with a pending seek it is dropped, without one refused.
  EXPECT_EQ(kOk, player->SeekTo(kNoUID, 12, kSeekChainFlag, PlayerCall::kWait));
  EXPECT_EQ(kOk, player->Stop(PlayerCall::kWait));
  EXPECT_EQ(PlayerError(kPlayerErrNotPlaying), player->Stop(PlayerCall::kWait));
  EXPECT_EQ(PlayerError(kPlayerErrNotPlaying), player->Pause(PlayerCall::kWait));
  // The first "Seeking" is the seek kept while stopped; Play then gives "SongStarted",
  // "CurrentIDChanged" and "Playing", while the resume gives "Playing" alone. The last pair is the
  // 12 s seek and the Stop that drops it.
  const std::vector<std::string> expected = {
      "PlayFailed: no playlist has been selected to play files from",
      "AssociatedPlaylistChanged",
      "Seeking",
      "SongStarted",
      "CurrentIDChanged",
      "Playing",
      "Pausing",
      "Playing",
      "Stopping",
      "Seeking",
      "SeekFailed",
  };
  EXPECT_EQ(expected, log->WaitFor(expected.size()));
  const std::set<uint32_t> threads = log->Threads();
  ASSERT_EQ(1u, threads.size());
  // Events come from one thread that is neither the caller's nor the player's, so a listener does
  // not hold up the requests.
  EXPECT_NE(platform::CurrentThreadId(), *threads.begin());
  EXPECT_NE(player->PlayerThreadId(), *threads.begin());
  // The kept seek reached the chain's start.
  EXPECT_EQ(1u, chain->Calls({"Start(30,0)"}).size());
  // After Shutdown nothing is delivered any more.
  ASSERT_EQ(kOk, player->Shutdown());
  const size_t before = log->Events().size();
  // On a live player this change would raise "VolumeChanged".
  player->SetVolume(0.25);
  // That nothing arrives cannot be waited for, so a late event gets 50 ms to show itself.
  platform::SleepMs(50);
  EXPECT_EQ(before, log->Events().size());
}

TEST_F(PlayerTest, ListenersAndTheRequestsThatCannotBeWaitedFor) {
  EventLog* other = new EventLog;
  other->AddRef();
  // The fixture has already registered log, so a second registration is a duplicate.
  EXPECT_EQ(kErrAlreadyExists, player->SetListener(log, true));
  EXPECT_EQ(kErrNotFound, player->SetListener(other, false));
  other->Release();
  Associate();
  // A request issued on the player thread itself is refused, not waited for.
  int fromPlayerThread = 1;
  // The hook runs inside the chain's Start, on the player thread. Waiting there could never end,
  // because the thread that would have to run the Stop is the one waiting for it.
  chain->OnCall("Start", [&] { fromPlayerThread = player->Stop(PlayerCall::kWait); });
  EXPECT_EQ(kOk, player->Play(PlayerCall::kWait));
  EXPECT_EQ(PlayerError(kPlayerErrInternal), fromPlayerThread);
  // The hook refers to a local variable, so it is taken off once it has served.
  chain->OnCall("Start", nullptr);
  // After Shutdown requests are refused at once.
  ASSERT_EQ(kOk, player->Shutdown());
  EXPECT_EQ(PlayerError(kPlayerErrInternal), player->Play(PlayerCall::kWait));
  // A queued request is refused in its direct answer too, as no thread is left to run it.
  EXPECT_EQ(PlayerError(kPlayerErrInternal), player->Next(PlayerCall::kQueue));
}

TEST_F(PlayerTest, SettersRaiseTheirEventsOnlyOnChange) {
  Associate();
  EXPECT_EQ(kOk, player->SetShuffle(true));
  EXPECT_EQ(kOk, player->SetShuffle(true));
  EXPECT_EQ(kOk, player->SetRepeat(kRepeatAll | 4));  // the low two bits count
  // The bits above the low two were dropped by the call before, so this is the same value again
  // and raises nothing.
  EXPECT_EQ(kOk, player->SetRepeat(kRepeatAll));
  EXPECT_EQ(kOk, player->SetVolume(0.5));
  EXPECT_EQ(kOk, player->SetVolume(0.5));
  bool shuffle = false;
  int32_t repeat = 0;
  double volume = 0;
  player->GetShuffle(&shuffle);
  player->GetRepeat(&repeat);
  player->GetVolume(&volume);
  EXPECT_TRUE(shuffle);
  EXPECT_EQ(kRepeatAll, repeat);
  EXPECT_EQ(0.5, volume);
  // Each setter was called twice; a needless event would stand among these four and break the
  // order.
  EXPECT_EQ((std::vector<std::string>{"AssociatedPlaylistChanged", "ShuffleChanged", "RepeatChanged", "VolumeChanged"}),
            log->WaitFor(4));
  EXPECT_EQ(1u, chain->Calls({"SetVolume(0.5)"}).size());
}

// Advance and the current entry --------------------------------------------

TEST_F(PlayerTest, AdvanceFollowsRepeatAndShuffle) {
  Associate();
  ASSERT_EQ(kOk, player->SeekTo(uids[4], kNoSeekTime, kSeekPlain, PlayerCall::kWait));  // the last entry
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  // The interface through which the chain asks its owner what comes next; calling it directly
  // spares the test from playing an entry to its end.
  IMediaChainOwner* owner = player->ChainOwnerFace();
  PlaylistItemInfo item;
  struct {
    const char* title;
    int32_t repeat;
    bool shuffle;
    PlaylistUID next;  // kNoUID: nothing follows
  } cases[] = {
      {"repeat one plays the entry again", kRepeatOne, false, uids[4]},
      {"repeat all goes on at the first", kRepeatAll, false, uids[0]},
      {"repeat off ends", kRepeatOff, false, kNoUID},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // An earlier case may have moved the current entry, so each one starts from the last entry
    // again.
    ASSERT_EQ(kOk, player->SeekTo(uids[4], kNoSeekTime, kSeekPlain, PlayerCall::kWait));
    player->SetRepeat(c.repeat);
    player->SetShuffle(c.shuffle);
    int rc = owner->Advance();
    if (c.next == kNoUID) {
      EXPECT_EQ(PlayerError(kPlayerErrNothingToPlay), rc);
      continue;
    }
    ASSERT_EQ(kOk, rc);
    ASSERT_EQ(kOk, owner->GetCurrentItem(&item));
    EXPECT_EQ(c.next, item.uid);
  }
  // With shuffle on, repeat all goes on at the shuffled first.
  player->SetShuffle(true);
  player->SetRepeat(kRepeatAll);
  PlaylistUID first = kNoUID, last = kNoUID;
  playlist->GetFirstUID(&first, true);
  // Walks the shuffled order until no entry follows. The last entry in that order need not be
  // uids[4], so it has to be looked up.
  for (PlaylistUID u = first; u != kNoUID; playlist->GetNextUID(u, &u, true)) last = u;
  ASSERT_EQ(kOk, player->SeekTo(last, kNoSeekTime, kSeekPlain, PlayerCall::kWait));
  ASSERT_EQ(kOk, owner->Advance());
  ASSERT_EQ(kOk, owner->GetCurrentItem(&item));
  // Repeat all wraps to the first entry of the shuffled order, not to the first of the list.
  EXPECT_EQ(first, item.uid);
}

TEST_F(PlayerTest, TheEndOfTheLastEntryWithRepeatOffStopsWithNothingToPlay) {
  Associate();
  ASSERT_EQ(kOk, player->SeekTo(uids[4], kNoSeekTime, kSeekPlain, PlayerCall::kWait));
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  // Events arrive later than the answer to Play. Without this wait the start's events could land
  // after the Clear and be taken for those of the ending.
  ASSERT_TRUE(log->WaitUntilSeen("Playing"));
  log->Clear();
  // The chain reports the end of its entry, and the answer is what its owner gave when asked for
  // the next one.
  EXPECT_EQ(PlayerError(kPlayerErrNothingToPlay), chain->EndOfEntry());
  EXPECT_EQ((std::vector<std::string>{"Stopping"}), log->WaitFor(1));
  EXPECT_EQ(kChainStopped, chain->State());
}

// With repeat all there is always a next entry, so a list of files that cannot be opened would be
// walked round without end unless the player counted.
TEST_F(PlayerTest, AChainThatOpensNothingIsNotAdvancedForEver) {
  Associate();
  player->SetRepeat(kRepeatAll);
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  IMediaChainOwner* owner = player->ChainOwnerFace();
  // Advance after Advance, nothing heard in between: one pass, then no more.
  int rc = kOk;
  int advances = 0;
  // The limit of 100 ends the loop if the player never gives up, so that a failure is reported and
  // the test does not hang.
  while (rc == kOk && advances < 100) {
    rc = owner->Advance();
    ++advances;
  }
  EXPECT_EQ(PlayerError(kPlayerErrNothingToPlay), rc);
  // Five entries allow at most seven calls, including the one that is refused.
  EXPECT_LE(advances, static_cast<int>(uids.size()) + 2);
  // An entry heard starts the count anew.
  ASSERT_EQ(kOk, owner->OnCurrentChanged(uids[1]));
  EXPECT_EQ(kOk, owner->Advance());
}

TEST_F(PlayerTest, RemovingTheCurrentEntryStopsAndPlaysTheEntryThatFollowed) {
  Associate();
  ASSERT_EQ(kOk, player->SeekTo(uids[2], kNoSeekTime, kSeekPlain, PlayerCall::kWait));
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  chain->Clear();
  ASSERT_EQ(1, playlist->RemoveItems(playlisttest::Uids({uids[2]})));
  // RemoveItems returns before the player has reacted, since the player learns of the change
  // through the playlist's own delivery.
  ASSERT_TRUE(chain->WaitFor("Start("));
  Barrier();
  // One Stop, then a Start of the following entry from its beginning; the order shows that the
  // removed entry was not left playing under the new one.
  EXPECT_EQ((std::vector<std::string>{"Stop() -> 0", "Start(0,0) uid " + U(uids[3]) + " -> 0"}),
            chain->Calls({"Stop(", "Start("}));
  // The removed entry was let go once another became current.
  EXPECT_EQ(0u, playlist->RemovedCount());
}

// A playlist cleared under its playing entry and given a new entry at once, with a Play asked for
// it (as a hand-over of files does): the player follows the clear on the playlist's delivery thread
// while the entry and the Play come from another, so the Stop the clear asks for must not land
// behind that Play. Round after round, the clear and the addition a little further apart each
// time, the new entry plays.
TEST_F(PlayerTest, AnEntryAddedAndPlayedJustAfterAClearPlays) {
  Associate();
  playlisttest::BatchRecorder delivered;  // after the player: once it has a batch, so has the player
  ASSERT_EQ(kOk, playlist->SetListener(&delivered, true, true));
  // Waits, batch after batch, until one with a line that starts with head has been delivered (to
  // the player first). Idle scans add batches of their own, so counting them would not do.
  size_t seen = 0;
  auto deliveredWith = [&](const std::string& head) {
    for (bool found = false; !found; ++seen) {
      // Waits until seen + 1 batches exist and takes the newest of those; the loop then steps past
      // it even when it holds the line looked for.
      const std::vector<std::string> batch = delivered.WaitFor(seen + 1)[seen];
      for (const std::string& line : batch) found = found || line.rfind(head, 0) == 0;
    }
  };
  // A failed round leaves early: the recorder must be gone from the playlist by then.
  struct Unlisten {
    std::function<void()> run;
    ~Unlisten() { run(); }
  } unlisten{[&] { playlist->SetListener(&delivered, false, false); }};
  // A fixed seed gives the same sequence of gaps in each run.
  std::mt19937 spread(65);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    // Keeps the calls listed in a failure message to those of this round.
    chain->Clear();
    PlaylistUIDList old, added;
    ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Numbered(1, "old" + U(round)), kAfterLast, &old));
    ASSERT_EQ(kOk, player->SeekTo(old[0], kNoSeekTime, kSeekPlain, PlayerCall::kWait));
    // The answer is not checked here; the state asserted next is what the round depends on.
    player->Play(PlayerCall::kWait);
    ASSERT_EQ(kChainPlaying, chain->State());
    ASSERT_EQ(kOk, playlist->RemoveAll());
    // The gap is drawn at random from 0 to 199 microseconds, so that over the rounds the Play
    // falls at different points of the player's reaction to the clear.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spread() % 200);
    // Spins, because a sleep would overshoot gaps this short.
    while (std::chrono::steady_clock::now() < until) {
    }
    ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Numbered(1, "new" + U(round)), kAfterLast, &added));
    ASSERT_EQ(kOk, player->Play(PlayerCall::kQueue));
    // The blank after the id keeps entry 12 from matching a line about entry 123.
    deliveredWith("ItemsAdded " + U(added[0]) + " ");
    Barrier();
    PlayerStatus status;
    ASSERT_EQ(kOk, player->GetInfo(&status));
    std::string calls;
    for (const std::string& call : chain->Calls({"Stop(", "Start("})) calls += "\n  " + call;
    ASSERT_EQ(kChainPlaying, chain->State()) << "current " << status.uid << ", added " << added[0] << calls;
    // Playing is not enough: the current entry must be the new one and not a leftover of the
    // clear.
    ASSERT_EQ(added[0], status.uid);
    ASSERT_EQ(kOk, playlist->RemoveAll());
    // The search above has already gone past the round's first clear, so this finds the second.
    // The next round then starts with no removal still on its way to the player.
    deliveredWith("AllItemsRemoved");
    Barrier();
  }
}

// Settings and DSP controls ----------------------------------------------------

class PlayerSettingsTest : public PlayerTest {
 protected:
  // The caller owns the reference returned and must release it.
  IPrefs* Prefs(const char16_t* section) {
    void* made = nullptr;
    EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr));
    IPrefs* prefs = static_cast<IPrefs*>(made);
    EXPECT_EQ(kOk, prefs->OpenSection(W(section), true));
    return prefs;
  }
  // The answer of the read is dropped, so a failed read shows only as a text that does not match.
  std::string Read(IPrefs* prefs, const char16_t* item) {
    TString<unsigned short> text;
    prefs->GetStringW(W(item), text);
    return Narrow(text);
  }
};

class PlayerSettingsFileTest : public PlayerSettingsTest {
 protected:
  // The program's settings file, written before the store first reads it
  // (the player reads the store when it is made).
  void BeforePlayer() override {
    const std::string folder = home.dir + "/config/Team Zimbrel/zb2_core_tests";
    // An output stream does not create folders, so the path has to exist before the file is
    // opened.
    std::filesystem::create_directories(folder);
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // disk before the player is made.
    std::ofstream(folder + "/settings.xml")
        << "<prefs><section name=\"zimbrel\"><section name=\"gui\"><section name=\"player\">"
           "<section name=\"default\">"
           "<item name=\"PlaybackMethod\">crossfade</item><item name=\"Repeat\">ALL</item>"
           "<item name=\"Volume\">1.7</item><item name=\"CrossfadeTransitionTime\">90</item>"
           "<item name=\"SeamlessTransitionTime\">-3</item><item name=\"Shuffle\">true</item>"
           "</section></section></section></section></prefs>";
  }
};

TEST_F(PlayerSettingsFileTest, ASettingsFileLoadsAndSavesBack) {
  // The player is given the section above its own and finds "default" below it by its name; the
  // saved values are therefore read back from the longer path.
  IPrefs* prefs = Prefs(u"zimbrel/gui/player");
  // The player has already read the store when it was made; clearing leaves just the calls of the
  // explicit load to be counted.
  chain->Clear();
  ASSERT_EQ(kOk, player->LoadSettings(prefs));
  int32_t repeat = 0;
  bool shuffle = false;
  double volume = 0;
  player->GetRepeat(&repeat);
  player->GetShuffle(&shuffle);
  player->GetVolume(&volume);
  EXPECT_EQ(kRepeatAll, repeat);
  EXPECT_TRUE(shuffle);
  EXPECT_EQ(1.0, volume);  // kept within 0..1
  // Crossfade with its time kept within 0..60 s.
  EXPECT_EQ(1u, chain->Calls({"SetPlaybackMethod(2,60)"}).size());
  EXPECT_EQ(1u, chain->Calls({"SetModulePrefs(prefs)"}).size());
  EXPECT_EQ(1u, chain->Calls({"SetVolume(1)"}).size());

  ASSERT_EQ(kOk, player->SaveSettings(prefs));
  IPrefs* section = Prefs(u"zimbrel/gui/player/default");
  // Texts are read without regard to case and saved in one spelling: "crossfade" comes back as
  // "Crossfade" and "ALL" as "all".
  EXPECT_EQ("Crossfade", Read(section, u"PlaybackMethod"));
  EXPECT_EQ("all", Read(section, u"Repeat"));
  // A value no saved time can have, so a read that fails cannot pass for a correct one.
  double seconds = -1;
  section->GetDouble(W(u"CrossfadeTransitionTime"), seconds);
  // The limited values are what gets saved: 90 became 60, -3 became 0 and the volume of 1.7 became
  // 1.
  EXPECT_EQ(60.0, seconds);
  section->GetDouble(W(u"SeamlessTransitionTime"), seconds);
  EXPECT_EQ(0.0, seconds);
  section->GetDouble(W(u"Volume"), seconds);
  EXPECT_EQ(1.0, seconds);
  bool saved = false;
  section->GetBool(W(u"Shuffle"), saved);
  EXPECT_TRUE(saved);
  section->Release();
  prefs->Release();
}

TEST_F(PlayerSettingsTest, MissingItemsAreEnsuredAndUnknownTextsChangeNothing) {
  IPrefs* section = Prefs(u"zimbrel/gui/player/default");
  // Stands for no known playback method, so the load must leave the chain's method alone.
  ASSERT_EQ(kOk, section->SetStringW(W(u"PlaybackMethod"), Wide("Fade")));
  IPrefs* prefs = Prefs(u"zimbrel/gui/player");
  ASSERT_EQ(kOk, player->LoadSettings(prefs));
  EXPECT_TRUE(chain->Calls({"SetPlaybackMethod("}).empty());
  EXPECT_EQ("off", Read(section, u"Repeat"));  // ensured
  prefs->Release();
  section->Release();
}

TEST_F(PlayerSettingsTest, DspControlsAreMadeOncePerLoadAndTheOldOnesGo) {
  IPrefs* prefs = Prefs(u"zimbrel/gui/player");
  ASSERT_EQ(kOk, player->LoadSettings(prefs));
  ASSERT_EQ(1, player->DspControlCount());
  void* face = nullptr;
  ASSERT_EQ(kOk, player->QueryDspControl(IID_TestDspControl, &face));
  ITestDspControl* first = static_cast<ITestDspControl*>(face);
  // A reference of the test's own, so that the old control can still be questioned after the
  // reload has replaced it.
  first->AddRef();
  EXPECT_EQ(1, first->Loads());
  // A null script object is accepted and still passed on to the control.
  EXPECT_EQ(kOk, player->AttachSettings(nullptr));
  EXPECT_EQ(1, first->Attaches());
  ASSERT_EQ(kOk, player->LoadSettings(prefs));
  EXPECT_EQ(1, player->DspControlCount());  // replaced, not added
  // The old control is told to detach before the player lets it go.
  EXPECT_EQ(1, first->Detaches());
  ASSERT_EQ(kOk, player->QueryDspControl(IID_TestDspControl, &face));
  // The test still holds the first control, so its address cannot have been reused; a different
  // address proves a new object.
  EXPECT_NE(static_cast<void*>(first), face);
  EXPECT_EQ(1, static_cast<ITestDspControl*>(face)->Loads());
  first->Release();
  EXPECT_EQ(kErrNotFound, player->QueryDspControl(IID_MediaCore, &face));
  prefs->Release();
}

// Faces and the manager -------------------------------------------------------

TEST_F(PlayerTest, FacesOfTheExtensionHost) {
  // With several bases each face may lie at its own address in the object, so the expected
  // pointers are made by casting to the exact interface. Both module ids must give the same face.
  struct {
    const Guid* iid;
    void* face;
  } cases[] = {
      {&IID_ExtensionHost, static_cast<IExtensionHost*>(player)},
      {&IID_Player, static_cast<IPlayer*>(player)},
      {&IID_ModuleProperties, static_cast<IModuleSettings*>(player)},
      {&IID_ModuleSettings, static_cast<IModuleSettings*>(player)},
      {&IID_PlayerSettingsSink, static_cast<IPlayerSettingsSink*>(player)},
  };
  for (const auto& c : cases) {
    void* face = nullptr;
    EXPECT_EQ(kOk, player->QueryInterface(*c.iid, &face, false, nullptr));
    EXPECT_EQ(c.face, face);
  }
  // Starts as something other than null, to show that a failed query clears the pointer itself.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(kErrUnknown, player->QueryInterface(IID_MediaCore, &none, false, nullptr));
  EXPECT_EQ(nullptr, none);
  // The chain's properties pass through both faces.
  chain->SetProperty("bufferlevel", 0.75);
  double level = 0;
  EXPECT_EQ(kOk, static_cast<IModuleSettings*>(player)->GetDouble(W(u"bufferlevel"), &level));
  EXPECT_EQ(0.75, level);
  EXPECT_EQ(kOk, player->SetInt(W(u"instanceid"), 7));
  EXPECT_EQ(1u, chain->Calls({"SetInt(instanceid,7)"}).size());
}

TEST_F(PlayerTest, ModulePropertiesGoThroughTheManagersCache) {
  // Declared before the manager that points to it, so it is destroyed after the manager.
  coretest::UncountedCore core;
  PlayerManager manager(&core, nullptr);
  coretest::RecordingMediaChain* ownChain = new coretest::RecordingMediaChain;
  ownChain->AddRef();
  // Needs a player with a manager, since the module calls below are answered from that manager's
  // cache; it gets a chain of its own so that its calls are counted apart.
  PlayerEngine* owned = new PlayerEngine(&manager, ownChain);
  owned->AddRef();
  owned->SetName(Wide("p1"));
  EXPECT_EQ(kErrNotFound, owned->SetModuleInt(W(u"no such module"), W(u"x"), 1));
  EXPECT_TRUE(ownChain->Calls({"SetInt("}).empty());  // no chain changed
  StringArray<unsigned short> names;
  ASSERT_EQ(kOk, owned->GetModuleNames(&names));
  EXPECT_GT(names.Count(), 0);
  TString<unsigned short> name;
  ASSERT_EQ(kOk, owned->GetModuleString(W(u"decoder"), W(u"modulename"), &name));
  EXPECT_EQ("decoder", Narrow(name));
  // Only "decoder" has been made: neither listing the names nor the failed lookup left an instance
  // behind.
  EXPECT_EQ(1, manager.Modules().InstanceCount());
  // The test modules take any integer: it is saved and goes to the chains.
  EXPECT_EQ(kOk, owned->SetModuleInt(W(u"decoder"), W(u"answer"), 42));
  EXPECT_EQ(1u, ownChain->Calls({"SetInt(answer,42)"}).size());
  // The player goes before its chain, and both go before the manager leaves scope.
  owned->Shutdown();
  owned->Release();
  ownChain->Release();
}

TEST_F(PlayerTest, TheManagerMakesRealPlayersAndTheCoreRemovesPlayersFirst) {
  MediaCoreObject* core = new MediaCoreObject;
  core->AddRef();
  coretest::ConsoleCapture console;
  for (const char* n : {"default", "second", "third"})
    ASSERT_EQ(kOk, core->GetPlayerManager()->Manipulate(Wide(n), true));
  for (const char* n : {"default", "other"}) ASSERT_EQ(kOk, core->GetPlaylistManager()->Manipulate(Wide(n), true));
  IPlayer* found = nullptr;
  ASSERT_EQ(kOk, core->GetPlayerManager()->Find(Wide("DEFAULT"), &found));
  // No media chain is built yet: the player cannot play.
  EXPECT_EQ(PlayerError(kPlayerErrNoPlaylist), found->Play(PlayerCall::kWait));
  // The reference from Find is given back before the shutdown.
  found->Release();
  ASSERT_EQ(kOk, core->Shutdown());
  std::vector<std::string> lines;
  for (const auto& [level, text] : console.Lines()) lines.push_back(text);
  // Each group is removed in the order it was added, with the players ahead of the playlists they
  // may be playing from.
  EXPECT_EQ((std::vector<std::string>{"player \"default\" added.", "player \"second\" added.",
                                      "player \"third\" added.", "playlist \"default\" added.",
                                      "playlist \"other\" added.", "player \"default\" removed.",
                                      "player \"second\" removed.", "player \"third\" removed.",
                                      "playlist \"default\" removed.", "playlist \"other\" removed."}),
            lines);
  core->Release();
}

TEST(EventPool, BlocksOfFourWithOneSpareKept) {
  EventPool pool;
  std::vector<platform::Event*> lent;
  for (int i = 0; i < 5; ++i) lent.push_back(pool.Acquire());
  // Four events fill the first block and the fifth opens a second.
  EXPECT_EQ(2, pool.BlockCount());
  // A lent event is unsignalled, and a signal left on it is not lent on.
  lent[0]->Set();
  pool.Release(lent[0]);
  platform::Event* again = pool.Acquire();
  // The event just given back is lent again, which makes the check for a leftover signal
  // meaningful.
  EXPECT_EQ(lent[0], again);
  EXPECT_FALSE(again->IsSet());
  // The first of these returns the second loan of lent[0]; after all four the first block has
  // nothing lent, while the second still has lent[4].
  for (int i = 0; i < 4; ++i) pool.Release(lent[i]);
  EXPECT_EQ(2, pool.BlockCount());  // the first block, wholly free, is the spare
  pool.Release(lent[4]);
  EXPECT_EQ(1, pool.BlockCount());  // the second became free: the older spare went
  // The block that was kept can still be lent from.
  EXPECT_NE(nullptr, pool.Acquire());
}

// Many threads at once ------------------------------------------------------

TEST_F(PlayerTest, ThreadsIssuingRandomCommandsAtOnce) {
#ifdef __SANITIZE_THREAD__
  // Code runs much slower under the sanitizer, so it gets more time to meet the same
  // interleavings.
  constexpr int kSeconds = 10;
#else
  constexpr int kSeconds = 2;
#endif
  Associate();
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // A generator per thread, as one cannot be shared without a lock; the fixed seeds give each
      // thread its own repeatable run of commands.
      std::mt19937 random(static_cast<unsigned>(t + 1));
      while (!stop) {
        const PlayerCall call = random() % 2 ? PlayerCall::kWait : PlayerCall::kQueue;
        switch (random() % 12) {
          case 0:
            player->Play(call);
            break;
          case 1:
            player->Stop(call);
            break;
          case 2:
            player->Pause(call);
            break;
          case 3:
            player->Next(call);
            break;
          case 4:
            player->Previous(call);
            break;
          case 5:
            // The entry may already have been removed by the thread below, so ids that no longer
            // exist are tried as well.
            player->SeekTo(uids[random() % uids.size()], kNoSeekTime, kSeekChainFlag, call);
            break;
          case 6:
            player->SeekTo(kNoUID, random() % 100, kSeekChainFlag, call);
            break;
          case 7:
            // Gives -1 to 5, which includes an index below the list and one past its original five
            // entries.
            player->SeekToIndex(static_cast<int32_t>(random() % 7) - 1, 1.5, kSeekPlain, call);
            break;
          case 8:
            player->Scan(5, kSeekChainFlag, call);
            break;
          case 9:
            player->SetShuffle(random() % 2);
            break;
          case 10:
            player->SetRepeat(static_cast<int32_t>(random() % 3));
            break;
          default:
            // Volumes from 0.0 to 1.0 in tenths.
            player->SetVolume((random() % 11) / 10.0);
            break;
        }
      }
    });
  }
  std::thread changer([&] {
    std::mt19937 random(99);
    while (!stop) {
      PlaylistUIDList added;
      playlist->AddItems(playlisttest::Numbered(1, "x"), kAfterLast, &added);
      // Adds on each pass and removes on about half of them, never going below three entries. Only
      // this thread changes the list, so the count cannot shrink between this test and the lookup
      // of the victim.
      if (random() % 2 && playlist->GetCount() > 3) {
        PlaylistUID victim = kNoUID;
        playlist->GetUIDAtIndex(static_cast<int32_t>(random() % playlist->GetCount()), &victim);
        playlist->RemoveItems(playlisttest::Uids({victim}));
      }
      platform::SleepMs(1);
    }
  });
  platform::SleepMs(kSeconds * 1000);
  stop = true;
  // A waiting request that was never answered would keep its thread from ending and show up as a
  // hang here.
  for (std::thread& t : threads) t.join();
  changer.join();
  Barrier();
}

}  // namespace
