// The playlist objects under :zimbrel.playlists, driven by scripts over a
// core playlist: entries added from texts and structures, the item-info form
// scripts read back (with outside text marked), sorting and moving, the
// walks and indexes, the playlist's changes as callbacks in batch order on
// its worker thread, and the idle scan.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/playlist/IPlaylist.h"
#include "core/tests/PlaylistTestSupport.h"
#include "core/tests/ScriptObjectTestSupport.h"

namespace {

using namespace scriptobjecttest;
using playlisttest::Item;
using playlisttest::Items;
using playlisttest::Order;
using testsupport::Narrow;

// A UID as scripts see it: "%#08x" as the house formatter writes it, the
// prefix beside eight digits.
std::string Uid(PlaylistUID uid) {
  // "0x", eight digits and the NUL take 11 characters, so 16 hold any 32-bit UID without
  // truncation.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", uid);
  return text;
}

// Runs each test on one core playlist seen from two sides: scripts reach it by name through On(),
// and the test reads or fills it through the interface pointer. Expected values can so be taken
// from the core and compared with what the script answers.
class ScriptPlaylistTest : public ScriptObjectTest {
 protected:
  // The base fixture has to be up before a playlist can be made, and the playlist has to exist
  // before Playlist() can find it. A failed ASSERT here keeps the test body from running with a
  // null pointer.
  void SetUp() override {
    ScriptObjectTest::SetUp();
    ASSERT_EQ(kOk, Playlists().Manipulate(Wide("default"), true));
    HangBoth();
    playlist = Playlist("default");
    ASSERT_TRUE(playlist);
  }
  // The reference goes before the base fixture takes the core down, so that no playlist pointer
  // outlives it.
  void TearDown() override {
    playlist.Reset();
    ScriptObjectTest::TearDown();
  }

  // A call on :zimbrel.playlists.default.
  static std::string On(const std::string& call) { return ":zimbrel.playlists.default." + call; }

  // Adds through the interface, not a script, at the end of the list. Callers index the returned
  // UIDs in the order of the items given. A failed addition is only an EXPECT, so the result may
  // then be shorter than they assume.
  std::vector<PlaylistUID> Add(const std::vector<PlaylistItemInfo>& items) {
    PlaylistUIDList uids;
    EXPECT_EQ(kOk, playlist->AddItems(Items(items), kAfterLast, &uids));
    return std::vector<PlaylistUID>(uids.begin(), uids.end());
  }
  // When the UID is unknown the test is marked failed, but the caller still gets an info with
  // nothing filled in.
  PlaylistItemInfo Info(PlaylistUID uid) {
    PlaylistItemInfo info;
    EXPECT_EQ(kOk, playlist->GetUIDInfo(uid, &info));
    return info;
  }
  // The entries' URLs (or titles) in list order.
  std::vector<std::string> Urls() {
    std::vector<std::string> urls;
    for (PlaylistUID uid : Order(playlist.Get())) urls.push_back(Narrow(Info(uid).url));
    return urls;
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (PlaylistUID uid : Order(playlist.Get())) titles.push_back(Narrow(Info(uid).title));
    return titles;
  }

  // Set in SetUp and dropped in TearDown, so it is valid throughout a test body.
  QorPtr<IPlaylist> playlist;
};

TEST_F(ScriptPlaylistTest, AddItemTakesTextsAndStructuresAtThePositionGiven) {
  // Even a single text is answered as an array of the new UIDs, here "{0x...}" with one member.
  const std::string one = Value(On("AddItem(\"file:///one.wav\")"));
  std::vector<PlaylistUID> order = Order(playlist.Get());
  ASSERT_EQ(1u, order.size());
  EXPECT_EQ("{" + Uid(order[0]) + "}", one);

  // A text and a structure, in that order; the structure's member of no
  // known name becomes a token.
  const std::string two = Value(
      On("AddItem({\"file:///two.wav\", {\"url\":\"file:///three.wav\", \"title\":\"Three\", \"duration\":\"12.5\", "
         "\"duration_type\":\"DURATION_VERIFIED\", \"mood\":\"calm\"}})"));
  // The order is read anew, since the earlier copy knows only the first entry; order[0] is still
  // one.wav and the two new ones follow it.
  order = Order(playlist.Get());
  ASSERT_EQ(3u, order.size());
  EXPECT_EQ("{" + Uid(order[1]) + "," + Uid(order[2]) + "}", two);
  // The text brings only a URL, so neither the title flag nor the token flag may be set. The
  // structure sets its fields from texts: "12.5" becomes the float 12.5.
  const PlaylistItemInfo plain = Info(order[1]), structured = Info(order[2]);
  EXPECT_EQ("file:///two.wav", Narrow(plain.url));
  EXPECT_FALSE(plain.Has(kItemHasTitle));
  EXPECT_FALSE(plain.Has(kItemHasTokens));
  EXPECT_EQ("file:///three.wav", Narrow(structured.url));
  EXPECT_EQ("Three", Narrow(structured.title));
  EXPECT_FLOAT_EQ(12.5f, structured.duration);
  EXPECT_EQ(DurationType::kVerified, structured.GetDurationType());
  // Exactly one token proves that url, title, duration and duration_type were taken as fields and
  // did not become tokens as well. The ASSERT also guards the index below.
  ASSERT_EQ(1, structured.tokens.Count());
  EXPECT_EQ("mood", Narrow(structured.tokens[0].name));
  EXPECT_EQ("calm", Narrow(structured.tokens[0].value));
  EXPECT_TRUE(structured.Has(kItemHasTokens));

  // Position words are matched without regard to case, and a UID means "after this entry". The
  // list goes from one, two, three to zero, one, two, three; then after-one lands behind one,
  // because order[0] still names one.wav although it is now second; then last is appended.
  Value(On("AddItem(\"file:///zero.wav\", \"TOP\")"));
  Value(On("AddItem({\"file:///after-one.wav\"}, \"" + Uid(order[0]) + "\")"));
  Value(On("AddItem(\"file:///last.wav\", \"Bottom\")"));
  EXPECT_EQ((std::vector<std::string>{"file:///zero.wav", "file:///one.wav", "file:///after-one.wav", "file:///two.wav",
                                      "file:///three.wav", "file:///last.wav"}),
            Urls());

  // An unknown position word, no argument at all, and one argument too many.
  for (const char* bad : {"AddItem(\"file:///x.wav\", \"middle\")", "AddItem()", "AddItem(\"a\", \"top\", \"b\")"}) {
    EXPECT_TRUE(Mentions(Failure(On(bad)), "Invalid Parameters. See Help()")) << bad;
  }
  // Three entries from before and three placed ones: none of the refused calls added anything.
  EXPECT_EQ(6, playlist->GetCount());
}

// The script form of entries, one UID or an array of them: every member in
// its order, the duration type's name, the tokens by their names.
TEST_F(ScriptPlaylistTest, GetUIDInfoAnswersTheEntryFormForOneOrAnArrayOfUids) {
  PlaylistItemInfo full = Item("file:///radio.mp3", "Live");
  full.SetArtist(Wide("Band"));
  // A duration beside an infinite type: the form must show both as they were set, the 30 as well
  // as duration_infinite.
  full.SetDuration(30);
  full.SetDurationType(DurationType::kInfinite);
  full.AddToken(Wide("genre"), Wide("jazz"));
  const std::vector<PlaylistUID> uids = Add({full, Item("file:///bare.wav")});
  // The token has no fixed member name; it follows the fixed members under its own name.
  const std::string fullForm = "{uid:" + Uid(uids[0]) +
                               ",url:file:///radio.mp3,title:Live,artist:Band,duration:30,"
                               "duration_type:duration_infinite,genre:jazz}";
  // Fixed members stay in the form when the entry lacks them, as empty texts. An unknown duration
  // is empty, not 0, and without tokens nothing follows the type.
  const std::string bareForm =
      "{uid:" + Uid(uids[1]) + ",url:file:///bare.wav,title:,artist:,duration:,duration_type:duration_unknown}";

  // The shape of the answer follows the shape of the question: one UID gives the bare entry form,
  // an array gives an array, even when it holds a single UID.
  EXPECT_EQ(fullForm, Value(On("GetUIDInfo(\"" + Uid(uids[0]) + "\")")));
  EXPECT_EQ("{" + fullForm + "," + bareForm + "}",
            Value(On("GetUIDInfo({\"" + Uid(uids[0]) + "\", \"" + Uid(uids[1]) + "\"})")));
  EXPECT_EQ("{" + bareForm + "}", Value(On("GetUIDInfo({\"" + Uid(uids[1]) + "\"})")));
  // A well-formed UID that is not in the list and a text that is no UID fail with different
  // messages.
  EXPECT_TRUE(Mentions(Failure(On("GetUIDInfo(\"0x777777\")")), "0x777777 -- no such entry in playlist"));
  EXPECT_TRUE(Mentions(Failure(On("GetUIDInfo(\"second\")")), "Invalid Parameters. See Help()"));
  // Counts entries by token name: only the first entry carries genre, so the count is 1.
  EXPECT_EQ("{{name:genre,count:1}}", Value(On("GetTokenList()")));

  // The texts that came from files never run as scripts, wherever a script
  // passes them on; the entry's UID is the program's own.
  const std::string outside = "Text from outside the program cannot be run as a script.";
  // Each script keeps the answer in a variable first and then passes one member on as callback
  // code, so the mark has to survive both the assignment and the indexing. A title, a token's
  // value and a token's name are tried.
  for (const std::string& script :
       {"$i = " + On("GetUIDInfo(\"" + Uid(uids[0]) + "\")") + "; " + On("RegisterCallback(\"\", $i[\"title\"])"),
        "$i = " + On("GetUIDInfo(\"" + Uid(uids[0]) + "\")") + "; " + On("RegisterCallback(\"\", $i[\"genre\"])"),
        "$t = " + On("GetTokenList()") + "; " + On("RegisterCallback(\"\", $t[0][\"name\"])")}) {
    EXPECT_TRUE(Mentions(Failure(script), outside)) << script;
  }
  // Here the code is the script's own text and only the third argument, the object's name, comes
  // from the entry, so the refusal must come from that argument.
  EXPECT_TRUE(Mentions(Failure("$i = " + On("GetUIDInfo(\"" + Uid(uids[0]) + "\")") + "; " +
                               On("RegisterCallback(\"\", \"Record(1);\", $i[\"url\"])")),
                       "Text from outside the program cannot name an object."));
  // The UID may even be joined into the code with "|" and the result is still accepted, unlike the
  // file's texts above.
  EXPECT_EQ("registered", Value("$i = " + On("GetUIDInfo(\"" + Uid(uids[0]) + "\")") + "; " +
                                On("RegisterCallback(\"\", \"Record(\" | $i[\"uid\"] | \");\")")));
}

TEST_F(ScriptPlaylistTest, SortMoveAndOrderMethodsChangeTheListAsAsked) {
  // Added as beta, gamma, alpha, so that neither sort direction matches the order of adding.
  PlaylistItemInfo a = Item("file:///a.wav", "beta"), b = Item("file:///b.wav", "gamma"),
                   c = Item("file:///c.wav", "alpha");
  // The mood values rank the entries just as their titles do. The ascending title sort in the row
  // before is what makes the reverse sort by mood show an effect.
  a.AddToken(Wide("mood"), Wide("2"));
  b.AddToken(Wide("mood"), Wide("3"));
  c.AddToken(Wide("mood"), Wide("1"));
  const std::vector<PlaylistUID> uids = Add({a, b, c});
  const std::string ua = Uid(uids[0]), ub = Uid(uids[1]), uc = Uid(uids[2]);
  // The rows are steps over one list, each starting from what the row before left, so they can't
  // be reordered or dropped singly. For example, moving gamma and beta to the bottom of gamma,
  // beta, alpha gives alpha, gamma, beta, which the refused move after it must keep.
  const struct {
    std::string call;
    const char* value;  // null: the call fails with error
    const char* error;
    std::vector<std::string> titles;  // afterwards
  } cases[] = {
      {"Sort(\"TITLE\", \"REVERSE\")", "sorted", nullptr, {"gamma", "beta", "alpha"}},
      {"Sort(\"title\")", "sorted", nullptr, {"alpha", "beta", "gamma"}},
      {"Sort(\"Mood\", \"reverse\")", "sorted", nullptr, {"gamma", "beta", "alpha"}},
      {"Sort(\"title\", \"sideways\")", nullptr, "sideways -- unknown sort direction", {"gamma", "beta", "alpha"}},
      {"MoveItem({\"" + ub + "\", \"" + ua + "\"}, \"bottom\")", "moved", nullptr, {"alpha", "gamma", "beta"}},
      {"MoveItem(\"" + uc + "\", \"" + uc + "\")",
       nullptr,
       "it's impossible to move an entry to be after itself",
       {"alpha", "gamma", "beta"}},
      {"MoveItem(\"" + ua + "\", \"Top\")", "moved", nullptr, {"beta", "alpha", "gamma"}},
      {"MoveItem(\"" + ua + "\", {\"top\"})", nullptr, "Invalid Parameters. See Help()", {"beta", "alpha", "gamma"}},
      {"Reverse()", "reversed", nullptr, {"gamma", "alpha", "beta"}},
      {"RemoveItem({\"" + uc + "\"})", "removed", nullptr, {"gamma", "beta"}},
      {"RemoveItem(\"" + uc + "\")", nullptr, "an ID specified was not found in the playlist", {"gamma", "beta"}},
      {"RemoveItem(\"c\")", nullptr, "Invalid Parameters. See Help()", {"gamma", "beta"}},
      {"RemoveAll()", "removed", nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ExpectAnswer(On(c.call), c.value, c.error);
    // Checked after failing calls too: a refused call must leave the order as it was.
    EXPECT_EQ(c.titles, Titles());
  }
}

// The walks (in list order, or in the shuffle order with the flag false),
// the indexes, the URL lookup, the versions and the play time.
TEST_F(ScriptPlaylistTest, WalksIndexesAndVersionsAnswerInTheirForms) {
  // Three entries of 10 seconds each give a total of 30, and second 15 falls 5 seconds into the
  // second one, hence subposition 5.
  PlaylistItemInfo timed = Item("file:///a.wav");
  timed.SetDuration(10);
  timed.SetDurationType(DurationType::kVerified);
  PlaylistItemInfo later = timed, last = timed;
  later.SetUrl(Wide("file:///b.wav"));
  last.SetUrl(Wide("file:///c.wav"));
  const std::vector<PlaylistUID> uids = Add({timed, later, last});
  const std::string ua = Uid(uids[0]), ub = Uid(uids[1]), uc = Uid(uids[2]);
  PlaylistUID shuffledFirst = kNoUID;
  // The flags have opposite senses: true asks the interface for the shuffle order, while a script
  // asks for it with "false". The shuffled first entry can't be known beforehand, so it is taken
  // from the core.
  ASSERT_EQ(kOk, playlist->GetFirstUID(&shuffledFirst, true));
  // Taken after the three additions, so it serves both as the expected current version and as the
  // starting point for the change list below.
  const uint32_t version = playlist->GetCurrentVersion();
  // Indexes count from 0, so "3" is one past the end. A missing index or URL is answered with an
  // empty text, not with a failure.
  const struct {
    std::string call;
    std::string value;
  } cases[] = {
      {"GetFirstUID()", ua},
      {"GetFirstUID(\"false\")", Uid(shuffledFirst)},
      {"GetNextUID(\"" + ua + "\")", ub},
      {"GetPrevUID(\"" + uc + "\", \"true\")", ub},
      {"GetCount()", "3"},
      {"GetUIDIndex(\"" + uc + "\")", "2"},
      {"GetUIDAtIndex(\"1\")", ub},
      {"GetUIDAtIndex(\"3\")", ""},
      {"GetUIDForURL(\"file:///b.wav\")", ub},
      {"GetUIDForURL(\"file:///none.wav\")", ""},
      {"GetCurrentVersion()", std::to_string(version)},
      {"GetCurrentList()", "{ids:{" + ua + "," + ub + "," + uc + "},version:" + std::to_string(version) + "}"},
      {"GetTotalPlayTime()", "{time:30,type:duration_verified}"},
      {"GetSongAtTime(\"15\")",
       "{uid:" + ub + ",url:file:///b.wav,title:,artist:,duration:10,duration_type:duration_verified,subposition:5}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, Value(On(c.call))) << c.call;
  EXPECT_TRUE(Mentions(Failure(On("GetNextUID(\"" + uc + "\", \"true\", \"x\")")), "Invalid Parameters"));
  EXPECT_TRUE(Mentions(Failure(On("GetCount(\"1\")")), "Invalid Parameters"));

  // The changes since a version: the entries added after it.
  Value(On("AddItem(\"file:///d.wav\")"));
  PlaylistUIDList changed;
  bool orderChanged = false;
  uint32_t now = 0;
  // The core's own answer supplies the version and the order flag expected of the script, so the
  // test doesn't fix either value itself.
  ASSERT_EQ(kOk, playlist->GetChangeList(&changed, &orderChanged, version, &now));
  ASSERT_EQ(1, changed.Count());
  // Without a position the script's entry goes to the end, so the one change must be the last UID.
  EXPECT_EQ(Order(playlist.Get()).back(), changed[0]);
  EXPECT_EQ("{ids:{" + Uid(changed[0]) + "},version:" + std::to_string(now) +
                ",order_changed:" + (orderChanged ? "true" : "false") + "}",
            Value(On("GetChangeList(\"" + std::to_string(version) + "\")")));
}

// Every change of a batch reaches the callbacks of its event (named
// exactly) in batch order, each with a value of its own, on the playlist's
// worker thread.
TEST_F(ScriptPlaylistTest, ChangesReachTheCallbacksInBatchOrderOnTheWorkerThread) {
  // The first parameter a callback gets is the event's name and the second the change's structure,
  // which Record writes as "ItemsRemoved|{...}".
  for (const char* event : {"ItemsRemoved", "ItemsAdded"})
    EXPECT_EQ("registered",
              Value(On(std::string("RegisterCallback(\"") + event + "\", \"Record($params[0], $params[1]);\")")));
  EXPECT_EQ("registered", Value(On("RegisterCallback(\"ItemsRemoved\", \"Record(\\\"removed\\\");\")")));
  // Registering under a wrongly cased name succeeds, but such a callback is never called; its text
  // must be absent from the lines below.
  EXPECT_EQ("registered", Value(On("RegisterCallback(\"itemsadded\", \"Record(\\\"wrong case\\\");\")")));
  const std::vector<PlaylistUID> uids = Add({Item("file:///a.wav"), Item("file:///b.wav")});
  // Without this wait, the record of the addition could arrive after Clear and mix with the
  // batch's own.
  ASSERT_TRUE(Recorder::Instance().WaitFor(1));  // the addition's own batch
  Recorder::Instance().Clear();

  // Lock's answer has to be handed back to Unlock; the changes between the two form one batch. The
  // new entry goes to the top, which is why it is found at the front afterwards.
  const std::string batch = "$t = " + On("Lock()") + "; " + On("RemoveItem(\"" + Uid(uids[0]) + "\")") + "; " +
                            On("AddItem(\"file:///c.wav\", \"top\")") + "; " + On("Unlock($t)");
  EXPECT_EQ("unlocked", Value(batch));
  // Three records: two callbacks hear the removal, one the addition.
  ASSERT_TRUE(Recorder::Instance().WaitFor(3));
  const PlaylistUID added = Order(playlist.Get()).front();
  // An entry added at the top has no predecessor, so IDAfter carries kBeforeFirst.
  EXPECT_EQ((std::vector<std::string>{
                "ItemsRemoved|{ids:{" + Uid(uids[0]) + "},changetype:ItemsRemoved}", "removed",
                "ItemsAdded|{ids:{" + Uid(added) + "},IDAfter:" + Uid(kBeforeFirst) + ",changetype:ItemsAdded}"}),
            Recorder::Instance().Lines());
  const std::vector<Recorded> calls = Recorder::Instance().Calls();
  ASSERT_EQ(3u, calls.size());
  EXPECT_NE(platform::CurrentThreadId(), calls[0].thread);
  EXPECT_EQ(calls[0].thread, calls[2].thread);

  // Unregistered, the added entries' callback hears no more: a batch that
  // adds before it removes tells only the removal's callbacks.
  Recorder::Instance().Clear();
  EXPECT_EQ("unregistered", Value(On("UnregisterCallback(\"ItemsAdded\")")));
  // The addition comes first on purpose. Were its callback still registered, its record would
  // precede the removal's, so waiting for two records is enough to expose it in lines[0].
  EXPECT_EQ("unlocked", Value("$t = " + On("Lock()") + "; " + On("AddItem(\"file:///d.wav\")") + "; " +
                              On("RemoveItem(\"" + Uid(added) + "\")") + "; " + On("Unlock($t)")));
  ASSERT_TRUE(Recorder::Instance().WaitFor(2));
  const std::vector<std::string> lines = Recorder::Instance().Lines();
  ASSERT_EQ(2u, lines.size());
  // Only the 12 letters of the event's name are compared; the structure behind them was checked
  // above.
  EXPECT_EQ("ItemsRemoved", lines[0].substr(0, 12));
  EXPECT_EQ("removed", lines[1]);
}

TEST_F(ScriptPlaylistTest, TheIdleScanStartsAndStopsAsTheWordsSay) {
  // The rows run in order on one playlist. Stopping when nothing scans is no error, type "NONE"
  // leaves the scan off even with "true", and StartIdleScan runs while Quick is the type last set.
  const struct {
    const char* call;
    const char* value;
    const char* scanning;  // CurrentlyIdleScanning afterwards
  } cases[] = {
      {"StopIdleScan()", "", "false"},           {"SetIdleScan(\"NONE\", \"true\")", "set", "false"},
      {"SetIdleScan(\"Quick\")", "set", "true"}, {"StopIdleScan()", "", "false"},
      {"StartIdleScan()", "", "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(c.value, Value(On(c.call)));
    EXPECT_EQ(c.scanning, Value(On("CurrentlyIdleScanning()")));
  }
  EXPECT_TRUE(Mentions(Failure(On("StartIdleScan(\"now\")")), "Invalid Parameters. See Help()"));
  // The type words are matched without regard to case, as "NONE" and "Quick" above show; any other
  // word is refused with the list of valid ones.
  EXPECT_TRUE(
      Mentions(Failure(On("SetIdleScan(\"slow\")")), "Valid idle scan types are 'none', 'quick' or 'thorough'."));
}

}  // namespace
