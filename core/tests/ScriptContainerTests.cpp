// The players and playlists script containers under a stand-in for
// `:zimbrel`, over a core's registries (no audio modules registered): the
// children following the registry from Init on (in order, with their
// events), the registry methods and their failure texts, removal by name as
// the registry matches names, the playlists' combining and idle scans, the
// module lists of an audio system without modules, and registry changes
// made on other threads while scripts read the containers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/playlist/IPlaylist.h"
#include "core/scriptobjects/IScriptPlayer.h"
#include "core/scriptobjects/IScriptPlaylist.h"
#include "core/tests/PlaylistTestSupport.h"
#include "core/tests/ScriptObjectTestSupport.h"

namespace {

using namespace scriptobjecttest;
using testsupport::Narrow;

// The names of the containers among a script object's children.
std::vector<std::string> ChildNames(IScriptObject* object) {
  StringArray<unsigned short> names;
  object->ListChildNames(names, kScriptContainer, false);
  std::vector<std::string> out;
  for (const Text& name : names) out.push_back(Narrow(name));
  return out;
}

class ScriptContainerTest : public ScriptObjectTest {
 protected:
  IScriptObject* Container(const char* name) {
    IScriptObject* found = nullptr;
    root->Root()->FindChild(Wide(name), &found);
    QorPtr<IScriptObject> held(found);
    return held.Get();  // the root holds it
  }
};

TEST_F(ScriptContainerTest, InitMakesAChildPerEntryInRegistryOrderAndTellsEachAdded) {
  ASSERT_EQ(kOk, Players().Manipulate(Wide("default"), true));
  ASSERT_EQ(kOk, Players().Manipulate(Wide("main"), true));
  // Hung and subscribed before Init, so its first events are heard.
  QorPtr<IScriptRegistryContainer> players = MakeContainer(KIND_PlayersScriptContainer);
  ASSERT_TRUE(root->Hang(ScriptOf(players.Get())));
  EXPECT_EQ("registered", Value(":zimbrel.players.RegisterCallback(\"\", \"Record($params[0], $params[1]);\")"));
  ASSERT_EQ(kOk, players->Init(core.Get()));
  hung.push_back(players);

  EXPECT_EQ((std::vector<std::string>{"Added|default", "Added|main"}), Recorder::Instance().Lines());
  EXPECT_EQ((std::vector<std::string>{"default", "main"}), ChildNames(Container("players")));
  EXPECT_EQ("{default,main}", Value(":zimbrel.players.GetPlayerList()"));
  Text className;
  ScriptOf(Player("main").Get())->GetClassName(className);
  EXPECT_TRUE(Mentions(Narrow(className), "Script Player Object"));
  // The engine's script object is the child, and answers IScriptPlayer.
  void* face = nullptr;
  ASSERT_EQ(kOk, Player("main")->QueryInterface(IID_ScriptPlayer, &face, true, nullptr));
  Text name;
  static_cast<IScriptPlayer*>(face)->GetName(&name);
  static_cast<IScriptPlayer*>(face)->Release();
  EXPECT_EQ("main", Narrow(name));
  EXPECT_EQ(kErrAlreadyInitialized, players->Init(core.Get()));
}

// The registry methods of both containers, in one table run in order over a
// core that holds the playlist "default".
TEST_F(ScriptContainerTest, TheRegistryMethodsAnswerAndReportAsTheRegistryAnswers) {
  ASSERT_EQ(kOk, Playlists().Manipulate(Wide("default"), true));
  HangBoth();
  const struct {
    const char* script;
    const char* value;  // the result; null when the call fails
    const char* error;  // a part of the error it reports
  } cases[] = {
      {":zimbrel.playlists.AddPlaylist(\"a\")", "done", nullptr},
      {":zimbrel.playlists.AddPlaylist(\"A\")", nullptr,
       "AddPlaylist: Core::Player or Playlist::Manipilate failed - already exists"},
      {":zimbrel.playlists.GetPlaylistList()", "{default,a}", nullptr},
      {":zimbrel.playlists.a.GetCount()", "0", nullptr},
      {":zimbrel.playlists.RenamePlaylist(\"a\", \"b\")", "renamed", nullptr},
      {":zimbrel.playlists.b.GetCount()", "0", nullptr},
      {":zimbrel.playlists.RenamePlaylist(\"zzz\", \"y\")", nullptr,
       "RenamePlaylist: Core::Player/Playlist::Rename failed - not found"},
      {":zimbrel.playlists.GetPlaylistList(1)", nullptr, "GetPlaylistList: Invalid Parameters. See Help()"},
      {":zimbrel.playlists.RemovePlaylist(\"b\")", "done", nullptr},
      {":zimbrel.playlists.GetPlaylistList()", "{default}", nullptr},
      {":zimbrel.players.GetPlayerList()", "", nullptr},
      {":zimbrel.players.RemovePlayer(\"ghost\")", nullptr,
       "RemovePlayer: Core::Player or Playlist::Manipilate failed - not found"},
      {":zimbrel.players.AddPlayer(\"p\")", "done", nullptr},
      {":zimbrel.players.p.IsPlaying()", "false", nullptr},
      {":zimbrel.players.AddPlayer()", nullptr, "AddPlayer: Invalid Parameters. See Help()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ExpectAnswer(c.script, c.value, c.error);
  }
  // A temporary entry: its name made from the base, and its child.
  const std::string temp = Value(":zimbrel.playlists.MakeTempPlaylist(\"t\")");
  ASSERT_EQ(10u, temp.size()) << temp;
  EXPECT_EQ("t_", temp.substr(0, 2));
  EXPECT_EQ("0", Value(":zimbrel.playlists." + temp + ".GetCount()"));
}

// The registry compares names without regard to case, and hands on the name
// its caller gave: the child of the entry it removed or renamed goes or
// follows all the same, so no child outlives its entry.
TEST_F(ScriptContainerTest, RemovalAndRenamingFindTheChildAsTheRegistryFindsTheEntry) {
  ASSERT_EQ(kOk, Playlists().Manipulate(Wide("default"), true));
  HangBoth();
  EXPECT_EQ("registered", Value(":zimbrel.playlists.RegisterCallback(\"Removed\", \"Record($params[1]);\")"));
  EXPECT_EQ("registered", Value(":zimbrel.playlists.RegisterCallback(\"Renamed\", \"Record($params[1]);\")"));
  ASSERT_EQ(kOk, Playlists().Manipulate(Wide("other"), true));

  ASSERT_EQ(kOk, Playlists().Rename(Wide("OTHER"), Wide("second")));
  ASSERT_EQ(kOk, Playlists().Manipulate(Wide("DEFAULT"), false));
  EXPECT_EQ((std::vector<std::string>{"{oldname:OTHER,newname:second}", "DEFAULT"}), Recorder::Instance().Lines());
  EXPECT_EQ((std::vector<std::string>{"second"}), ChildNames(Container("playlists")));
  EXPECT_EQ("0", Value(":zimbrel.playlists.second.GetCount()"));

  // A new "default" is a new entry with a child of its own, which follows
  // the new playlist.
  ASSERT_EQ(kOk, Playlists().Manipulate(Wide("default"), true));
  EXPECT_EQ("{0x", Value(":zimbrel.playlists.default.AddItem(\"file:///a.wav\")").substr(0, 3));
  EXPECT_EQ(1, Playlist("default")->GetCount());
}

TEST_F(ScriptContainerTest, CombinePlaylistsAppendsOrReplacesAndLeavesTheSourceAlone) {
  ASSERT_EQ(kOk, Playlists().Manipulate(Wide("A"), true));
  ASSERT_EQ(kOk, Playlists().Manipulate(Wide("B"), true));
  HangBoth();
  ASSERT_EQ(kOk, Playlist("A")->AddItems(
                     playlisttest::Items({playlisttest::Item("file:///a1.wav"), playlisttest::Item("file:///a2.wav")}),
                     kAfterLast, nullptr));
  ASSERT_EQ(kOk,
            Playlist("B")->AddItems(playlisttest::Items({playlisttest::Item("file:///b1.wav")}), kAfterLast, nullptr));
  EXPECT_EQ("combined", Value(":zimbrel.playlists.CombinePlaylists(\"A\", \"B\")"));
  EXPECT_EQ(3, Playlist("A")->GetCount());
  EXPECT_EQ("combined", Value(":zimbrel.playlists.CombinePlaylists(\"a\", \"b\", \"false\")"));
  EXPECT_EQ(1, Playlist("A")->GetCount());
  EXPECT_EQ(1, Playlist("B")->GetCount());
  EXPECT_TRUE(Mentions(Failure(":zimbrel.playlists.CombinePlaylists(\"A\", \"nope\")"),
                       "CombinePlaylists: MPlaylist::Rename failed - not found"));
}

// The idle scan setting, by the registry: what the words hand it, seen in
// the scan that a playlist made afterwards starts or not (the registry
// hands every new playlist the setting).
TEST_F(ScriptContainerTest, SetIdleScanHandsTheRegistryTheKindTheWordNames) {
  HangBoth();
  const struct {
    const char* arguments;
    const char* scanning;  // CurrentlyIdleScanning of a playlist made afterwards
  } cases[] = {
      {"\"NONE\", \"true\"", "false"},   {"\"thorough\", \"true\"", "true"}, {"\"none\", \"true\"", "false"},
      {"\"Quick\", \"false\"", "false"}, {"\"quick\", \"true\"", "true"},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ("set", Value(std::string(":zimbrel.playlists.SetIdleScan(") + c.arguments + ")"));
    const std::string name = "N" + std::to_string(made++);
    ASSERT_EQ(kOk, Playlists().Manipulate(Wide(name), true));
    EXPECT_EQ(c.scanning, Value(":zimbrel.playlists." + name + ".CurrentlyIdleScanning()"));
  }
  EXPECT_TRUE(Mentions(Failure(":zimbrel.playlists.SetIdleScan(\"fast\", \"true\")"),
                       "SetIdleScan: Valid idle scan types are 'none', 'quick' or 'thorough'."));
  EXPECT_TRUE(Mentions(Failure(":zimbrel.playlists.SetIdleScan(\"quick\")"), "Invalid Parameters"));
}

TEST_F(ScriptContainerTest, TheModuleListsOfAnAudioSystemWithoutModulesReportTheirTexts) {
  HangBoth();
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {":zimbrel.players.GetEndpointList()", "GetEndpointList: No endpoints found"},
      {":zimbrel.players.GetStreamList()", "GetStreamList: No streams found"},
      {":zimbrel.players.GetFilterList()", "GetFilterList: No streams found"},
      {":zimbrel.players.GetDSPList()", "GetDSPList: No streams found"},
      {":zimbrel.players.GetMiscAudioList()", "GetMiscAudioList: No misc. audio plugins found"},
      {":zimbrel.players.SelectDefaultEndpoint(\"Wave Out\")", "SelectDefaultEndpoint: Endpoint not found"},
      {":zimbrel.players.GetEndpointList(1)", "GetEndpointList: Invalid Parameters. See Help()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_TRUE(Mentions(Failure(c.script), c.error));
  }
}

// The core changes its registries from its own threads while scripts list
// them and call the children: the children array stays whole, the events
// come on the threads that made the changes, and at the end the children
// are the registry's entries.
TEST_F(ScriptContainerTest, RegistryChangesOnOtherThreadsKeepTheChildrenWhole) {
  HangBoth();
  EXPECT_EQ("registered", Value(":zimbrel.playlists.RegisterCallback(\"Removed\", \"Record($params[1]);\")"));
  constexpr int kThreads = 4, kRounds = 12;
  std::atomic<bool> done{false};
  std::vector<std::thread> changers;
  for (int t = 0; t < kThreads; ++t) {
    changers.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        const Text name = Wide("t" + std::to_string(t) + "_" + std::to_string(r));
        EXPECT_EQ(kOk, Playlists().Manipulate(name, true));
        if (r % 3 != 2) {
          EXPECT_EQ(kOk, Playlists().Manipulate(name, false));
        }
      }
    });
  }
  std::thread reader([&] {
    while (!done.load()) {
      const coretest::ScriptRan ran = Run(":zimbrel.playlists.GetPlaylistList(); :zimbrel.playlists.Children()");
      EXPECT_EQ(kOk, ran.answer) << ran.AllErrors();
    }
  });
  for (std::thread& t : changers) t.join();
  done = true;
  reader.join();

  StringArray<unsigned short> entries;
  ASSERT_EQ(kOk, Playlists().GetList(&entries));
  std::vector<std::string> names;
  for (const Text& e : entries) names.push_back(Narrow(e));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(size_t(kThreads * (kRounds / 3)), names.size());
  EXPECT_EQ(names, ChildNames(Container("playlists")));
  const std::vector<Recorded> removed = Recorder::Instance().Calls();
  EXPECT_EQ(size_t(kThreads * (kRounds - kRounds / 3)), removed.size());
  for (const Recorded& call : removed) EXPECT_NE(platform::CurrentThreadId(), call.thread);
}

}  // namespace
