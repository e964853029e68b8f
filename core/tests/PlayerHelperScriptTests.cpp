// The player helper's script object "player" under a stand-in for
// `:zimbrel`, over a core with its "default" player and playlist: the eight
// templates as script variables, the script methods, the explicit stop that
// stores the templates (and a fresh process that reads them back), and
// threads expanding while a script changes a template.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/playlist/IPlaylist.h"
#include "core/scriptobjects/PlayerHelperScriptObject.h"
#include "core/tests/PlaylistTestSupport.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/Bounded.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/core/ScriptRootDouble.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;
using Text = TString<unsigned short>;
using Helper = PlayerHelperScriptObject;

// The answer of CreateInstance is not looked at here, so an empty pointer is the sign of failure
// that SetUp tests for.
QorPtr<IPlayerHelper> MakeHelper() {
  void* made = nullptr;
  QorClient::CreateInstance(CLSID_MediaCore, KIND_PlayerHelperScriptObject, &made, nullptr);
  return QorPtr<IPlayerHelper>(static_cast<IPlayerHelper*>(made));
}

// The section is opened by path from the root of the store: SetUp passes the folder the helper is
// started with, and the stop test the "PlayerHelper" section below it. A failed open is recorded
// with EXPECT, since ASSERT needs a function that returns void, and the accessor is still
// returned.
QorPtr<IPrefs> Section(const char* path) {
  void* made = nullptr;
  QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr);
  QorPtr<IPrefs> prefs(static_cast<IPrefs*>(made));
  if (prefs) {
    EXPECT_EQ(kOk, prefs->OpenSection(Wide(path).Chars(), true));
  }
  return prefs;
}

// An accessor at the root of the store.
QorPtr<IPrefs> Store() {
  void* made = nullptr;
  QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr);
  return QorPtr<IPrefs>(static_cast<IPrefs*>(made));
}

// A playing record of a 65.5 s entry at 10 s.
PlayerStatus PlayingAt(double seconds) {
  PlayerStatus status;
  status.info = playlisttest::Item("file:///music/a.mp3", "T");
  // The half second keeps elapsed and remaining time apart and whole: at 10.5 s the remaining time
  // is 65.5 - 10.5 = 55 s.
  status.info.SetDuration(65.5f);
  status.state = kChainPlaying;
  status.uid = 1;
  status.streamTime = seconds;
  return status;
}

// Builds the whole chain for each test in the order its parts depend on each other: core,
// "default" playlist and player, their association, the script root, then the helper, which is
// initialised before it is registered. An ASSERT that fails in SetUp leaves the later members
// empty, and TearDown still runs, which is why it tests the helper and the core before using them.
class PlayerHelperScriptTest : public coretest::BoundCoreTest {
 protected:
  void SetUp() override {
    BoundCoreTest::SetUp();
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, &made, nullptr));
    core = QorPtr<IMediaCore>(static_cast<IMediaCore*>(made));
    // Both must exist before the two Find calls below, which look them up by the same name.
    ASSERT_EQ(kOk, core->GetPlaylistManager()->Manipulate(Wide("default"), true));
    ASSERT_EQ(kOk, core->GetPlayerManager()->Manipulate(Wide("default"), true));
    // Associated as the player context associates them (the change is queued).
    IPlayer* player = nullptr;
    IPlaylist* playlist = nullptr;
    ASSERT_EQ(kOk, core->GetPlayerManager()->Find(Wide("default"), &player));
    ASSERT_EQ(kOk, core->GetPlaylistManager()->Find(Wide("default"), &playlist));
    // These hold the two objects until SetUp returns, also when an ASSERT below leaves it early.
    QorPtr<IPlayer> heldPlayer(player);
    QorPtr<IPlaylist> heldPlaylist(playlist);
    ASSERT_EQ(kOk, player->SetAssociatedPlaylist(playlist));
    // SetAssociatedPlaylist only queues the change, so a test that started at once could still
    // meet a player without a playlist. Each poll releases the reference it was given; the pointer
    // is afterwards only compared with null, never followed.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      IPlaylist* associated = nullptr;
      player->GetAssociatedPlaylist(&associated);
      if (associated) associated->Release();
      return associated != nullptr;
    }));
    root = std::make_unique<coretest::ScriptRootDouble>();
    ASSERT_TRUE(root->Ready());
    helper = MakeHelper();
    ASSERT_TRUE(helper);
    // What the player context does at its start.
    ASSERT_EQ(kOk, helper->Init(core.Get(), Section("zimbrel/gui/quarn").Get()));
    ASSERT_TRUE(root->Register(coretest::ScriptRootDouble::ScriptOf(helper.Get()), true));
  }
  void TearDown() override {
    // What the player context does at its stop.
    if (helper) {
      // The answer is not checked because a test may have stopped the helper already, and a second
      // Stop answers kErrNotInitialized. The root needs no test of its own here: it is made before
      // the helper, so a helper implies a root.
      helper->Stop();
      root->Register(coretest::ScriptRootDouble::ScriptOf(helper.Get()), false);
    }
    // The helper goes before the root it was registered with, and both go before the core they
    // work over is shut down.
    helper.Reset();
    root.reset();
    if (core) core->Shutdown();
    core.Reset();
    BoundCoreTest::TearDown();
  }

  // The playlist "default" holding entries of these lengths (verified).
  std::vector<PlaylistUID> AddEntries(const std::vector<float>& lengths) {
    IPlaylist* found = nullptr;
    EXPECT_EQ(kOk, core->GetPlaylistManager()->Find(Wide("default"), &found));
    QorPtr<IPlaylist> playlist(found);
    PlaylistItemInfoList items;
    // The index only makes the URLs differ; artist and title are the same for every entry, so the
    // expected strings depend on the lengths alone.
    for (size_t i = 0; i < lengths.size(); ++i) {
      PlaylistItemInfo item = playlisttest::Item("file:///music/" + std::to_string(i) + ".mp3", "T");
      item.SetArtist(Wide("A"));
      item.SetDuration(lengths[i]);
      item.SetDurationType(DurationType::kVerified);
      items.Append(item);
    }
    PlaylistUIDList uids;
    EXPECT_EQ(kOk, playlist->AddItems(items, kAfterLast, &uids));
    return std::vector<PlaylistUID>(uids.begin(), uids.end());
  }

  // Declared so that destruction, which runs backwards, would also drop the helper first and the
  // core last, as TearDown does.
  QorPtr<IMediaCore> core;
  std::unique_ptr<coretest::ScriptRootDouble> root;
  QorPtr<IPlayerHelper> helper;
};

TEST_F(PlayerHelperScriptTest, TheEightVariablesHoldTheDefaultsExactly) {
  for (int kind = 0; kind < Helper::kKinds; ++kind) {
    // The name comes from the helper's own table but the value is read by running a script, so
    // this checks what scripts see and not just the C++ side.
    const std::string variable = Narrow(Text(W(Helper::VariableName(Helper::Kind(kind)))));
    EXPECT_EQ(Helper::DefaultTemplate(Helper::Kind(kind)), root->Value(":zimbrel.player." + variable)) << variable;
  }
  TString<unsigned short> name;
  coretest::ScriptRootDouble::ScriptOf(helper.Get())->GetClassName(name);
  EXPECT_NE(std::string::npos, Narrow(name).find("Script Player Helper Object"));
}

// The methods over the core's "default" player (stopped at its first entry)
// and playlist (two entries of 3600 and 125 seconds, artist A, title T).
TEST_F(PlayerHelperScriptTest, TheMethodsFormTheirStringsOverTheCoresPlayersAndPlaylists) {
  // The lengths add up to 3725 s, which is 1:02:05, and %(Hours) alone gives 1. The second entry's
  // UID goes into the seek scripts as a decimal number.
  const std::vector<PlaylistUID> uids = AddEntries({3600, 125});
  const std::string uid = std::to_string(uids[1]);
  // "Playing:" is text of the default title template, not the state, so it appears although the
  // player is stopped. 172800 s are two days, and the 3725 s beyond them show as 1:02, without
  // seconds once there are days. The time value is split into two literals because a hex escape
  // takes in every hex digit that follows, so the zeros would otherwise become part of it.
  const struct {
    std::string script;
    std::string value;
  } cases[] = {
      {":zimbrel.player.GetTitleString()", "Playing: A / T"},
      {":zimbrel.player.GetTitleString(\"%(state)\", \"default\")", "stopped"},
      {":zimbrel.player.GetTimeString(\"\", \"timeremaining\")",
       "\xee\x80\x81"
       "00:00:00.00"},
      {":zimbrel.player.GetTrackString()", "001"},
      {":zimbrel.player.GetTrackString(\"05\")", "00001"},
      {":zimbrel.player.GetTotalTimeString()", " 1:02:05 "},
      {":zimbrel.player.GetTotalTimeString(\"%(Hours)h\", \"default\")", "1h"},
      {":zimbrel.player.GetTimeSeekString(65)", " ->  1:05 "},
      {":zimbrel.player.GetTimeSeekString(172800 + 3725)", " ->  2 days, 1:02 "},
      {":zimbrel.player.GetTitleSeekString(" + uid + ")", " -> A / T"},
      {":zimbrel.player.GetTitleTimeSeekString(" + uid + ", 65)", " -> A / T ( 1:05 )"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, root->Value(c.script)) << c.script;
}

TEST_F(PlayerHelperScriptTest, FailuresAreReportedWithTheTextsOfTheirMethods) {
  // One entry is enough: the unknown ID 12345 must fail against a playlist that is not empty.
  AddEntries({10});
  const struct {
    std::string script;
    std::string error;  // the line reported; empty: none
  } cases[] = {
      {":zimbrel.player.GetTitleString(\"%(x\")", "GetTitleString: Unable to form title string - format invalid"},
      {":zimbrel.player.GetTitleString(\"\", \"nobody\")", "GetTitleString: Unable to query player - not found"},
      {":zimbrel.player.GetTimeString(\"%%\", \"\")",
       "GetTimeString: Unable to form time display string - format invalid"},
      {":zimbrel.player.GetTotalTimeString(\"\", \"nothing\")",
       "GetTotalTimeString: Unable to query playlist - not found"},
      {":zimbrel.player.GetTimeSeekString(1, \"%?(x)\")",
       "GetTimeSeekString: Unable to form time seek display string - format invalid"},
      {":zimbrel.player.GetTitleSeekString(12345)",
       "GetTitleSeekString: Unable to form title seek string - an ID specified was not found in the playlist"},
      {":zimbrel.player.GetTitleTimeSeekString(12345, 1)",
       "GetTitleTimeSeekString: Unable to form title/time seek string - an ID specified was not found in the playlist"},
      {":zimbrel.player.GetInfoString(\"\", \"nobody\")", "GetInfoString: Unable to form info string - not found"},
      {":zimbrel.player.GetInfoString(\"100%\")", "GetInfoString: Unable to form info string - format invalid"},
      {":zimbrel.player.GetTimeSeekString()", "GetTimeSeekString: Invalid Parameters. See Help()"},
  };
  for (const auto& c : cases) {
    // Run is used instead of Value because it also gives the answer and the reported lines. The
    // ASSERT on the lines guards errors[0], which must not be read from an empty vector.
    const coretest::ScriptRan ran = root->Run(c.script);
    EXPECT_NE(kOk, ran.answer) << c.script;
    ASSERT_FALSE(ran.errors.empty()) << c.script;
    EXPECT_EQ(c.error, ran.errors[0]) << c.script;
  }
  // A wrong count, or an array where the player's name belongs, fails the
  // call without a report of the method's own.
  for (const char* script : {":zimbrel.player.GetTitleString(\"\", \"default\", 3)",
                             ":zimbrel.player.GetTimeString(\"\")", ":zimbrel.player.GetTrackString(\"03\", {1, 2})"}) {
    const coretest::ScriptRan ran = root->Run(script);
    EXPECT_NE(kOk, ran.answer) << script;
    // No reported line at all passes too; a line from elsewhere is accepted as long as it lacks
    // the word "Unable" of the methods' own reports.
    for (const std::string& line : ran.errors) EXPECT_EQ(std::string::npos, line.find("Unable")) << script << line;
  }
}

// A script's template is what callers that pass none get, from the slots
// and from the methods alike; a given template still wins.
TEST_F(PlayerHelperScriptTest, AScriptsTemplateServesCallersThatPassNone) {
  // Seconds depend on the units beside them: with Minutes in the template 65 s give "1m05s", while
  // "%(Seconds)" alone gives the full "65". The third argument chooses elapsed (0) or remaining
  // (1) time.
  root->Value(":zimbrel.player.DefaultTimeFormat = \"%(Minutes)m%(02%Seconds)s\"");
  Text out;
  EXPECT_EQ("1m05s", Narrow(*helper->GetTimeString(&out, Text(), 0, PlayingAt(65))));
  EXPECT_EQ("0m55s", Narrow(*helper->GetTimeString(&out, Text(), 1, PlayingAt(10.5))));
  EXPECT_EQ("65", Narrow(*helper->GetTimeString(&out, Wide("%(Seconds)"), 0, PlayingAt(65))));
  EXPECT_EQ("0m00s", root->Value(":zimbrel.player.GetTimeString(\"\", \"\")"));

  root->Value(":zimbrel.player.DefaultTrackFormat = \"\"");  // an empty specification prints "%d"
  // The index counts from zero, so 6 prints as 7, and a count of 150 adds no leading zeros under
  // the empty specification.
  PlayerStatus seventh = PlayingAt(0);
  seventh.count = 150;
  seventh.index = 6;
  EXPECT_EQ("7", Narrow(*helper->GetTrackString(&out, Text(), seventh)));
  root->Value(":zimbrel.player.DefaultTitleFormat = \"%(title)!\"");
  EXPECT_EQ("T!", Narrow(*helper->GetTitleString(&out, Text(), PlayingAt(0))));
  // The core's playlist is empty in this test, so the title falls back to "no title" and the
  // script's template adds the "!".
  EXPECT_EQ("no title!", root->Value(":zimbrel.player.GetTitleString()"));
}

// The slots read the variables while scripts on other threads change them:
// every expansion is one of the two templates' whole.
TEST_F(PlayerHelperScriptTest, ThreadsExpandWhileAScriptChangesTheTemplate) {
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  // The thread captures this test's locals by reference, so it must be joined before they go out
  // of scope.
  std::thread reader([&] {
    const PlayerStatus status = PlayingAt(65);
    Text out;
    while (!done.load()) {
      // Three texts are accepted, not two: the reader may expand before the first assignment has
      // run and then gets the built-in default. A mixture such as "first 1:05" would count as
      // wrong.
      const std::string text = Narrow(*helper->GetTimeString(&out, Text(), 0, status));
      if (text != "first 65" && text != "second 1:05" &&
          text !=
              "\xee\x80\x80"
              "00:01:05.00")
        ++wrong;
    }
  });
  for (int i = 0; i < 300; ++i)
    root->Value(i % 2 ? ":zimbrel.player.DefaultTimeFormat = \"first %(Seconds)\""
                      : ":zimbrel.player.DefaultTimeFormat = \"second %(Minutes):%(02%Seconds)\"");
  done = true;
  reader.join();
  EXPECT_EQ(0, wrong.load());
}

std::string SettingsFile() {
  // XDG_CONFIG_HOME must be set when this is called, since a std::string cannot be made from a
  // null pointer.
  return std::string(getenv("XDG_CONFIG_HOME")) + "/Team Zimbrel/" + "core_scriptobject_tests/settings.xml";
}

std::string ThisProgram() {
  char path[4096];
  // readlink writes no terminating zero, so the string is built from the returned length; a
  // failure gives an empty path.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// A script's template is stored by the explicit stop, not before, under
// "zimbrel/gui/quarn/PlayerHelper" "TimeFormat"; a fresh process reads it.
TEST_F(PlayerHelperScriptTest, TheStopStoresTheTemplatesAndAFreshProcessReadsThemBack) {
  root->Value(":zimbrel.player.DefaultTimeFormat = \"%(Seconds) s\"");
  // Saving first makes the check mean something: the file would lack the template anyway if the
  // store had simply not been written yet.
  ASSERT_EQ(kOk, Store()->Save());
  EXPECT_EQ(std::string::npos, testsupport::ReadFileBytes(SettingsFile()).find("TimeFormat"))
      << "nothing is stored before the stop";

  ASSERT_EQ(kOk, helper->Stop());
  // Stop works once; the repeated call is refused, and TearDown's later one is as well.
  EXPECT_EQ(kErrNotInitialized, helper->Stop());
  Text stored;
  ASSERT_EQ(kOk, Section("zimbrel/gui/quarn/PlayerHelper")->GetStringW(W(u"TimeFormat"), stored));
  EXPECT_EQ("%(Seconds) s", Narrow(stored));
  // The new process shares only the file with this one, so the stored value must be on disk before
  // it starts.
  ASSERT_EQ(kOk, Store()->Save());
  const std::string file = testsupport::ReadFileBytes(SettingsFile());
  EXPECT_NE(std::string::npos, file.find("PlayerHelper")) << file;
  EXPECT_NE(std::string::npos, file.find("%(Seconds) s")) << file;

  const std::string log = home.dir + "/readback.log";
  // The folder travels in a variable of its own, which the other test requires and then sets as
  // XDG_CONFIG_HOME itself. The single quotes keep spaces in the paths together but would not
  // survive a quote inside them.
  const std::string command = "ZB2_HELPER_READBACK='" + std::string(getenv("XDG_CONFIG_HOME")) + "' '" + ThisProgram() +
                              "' --gtest_also_run_disabled_tests --gtest_filter=PlayerHelperReadBack.* > '" + log +
                              "' 2>&1";
  EXPECT_EQ(0, std::system(command.c_str())) << testsupport::ReadFileBytes(log);
  // The exit code alone is not enough, since a filter that matches no test can also end with 0.
  EXPECT_NE(std::string::npos, testsupport::ReadFileBytes(log).find("[  PASSED  ] 1 test"))
      << testsupport::ReadFileBytes(log);
}

// Run only by the test above, in a process of its own over that test's
// configuration folder.
TEST(PlayerHelperReadBack, DISABLED_AFreshProcessReadsTheStoredTemplate) {
  const char* config = getenv("ZB2_HELPER_READBACK");
  // Without the variable, as when disabled tests are run by hand, the test fails here before it
  // touches any configuration.
  ASSERT_NE(nullptr, config);
  // The folder has to be set before the configuration is bound to it on the next line.
  testsupport::ScopedEnv folder("XDG_CONFIG_HOME", config);
  ASSERT_TRUE(testsupport::BindTestConfiguration());
  {
    // The inner block lets the helper and then the root go before Detach below.
    coretest::ScriptRootDouble root;
    QorPtr<IPlayerHelper> helper = MakeHelper();
    // No core is needed: the calls below take the player's status as an argument instead of
    // looking up a player.
    ASSERT_EQ(kOk, helper->Init(nullptr, Section("zimbrel/gui/quarn").Get()));
    Text out;
    EXPECT_EQ("65 s", Narrow(*helper->GetTimeString(&out, Text(), 0, PlayingAt(65))));
    // The entry has no artist, so the default title template leaves out the artist and the " / "
    // after it.
    EXPECT_EQ("Playing: T", Narrow(*helper->GetTitleString(&out, Text(), PlayingAt(0)))) << "the others stay default";
    EXPECT_EQ(kOk, helper->Stop());
  }
  QorClient::Detach();
}

}  // namespace
