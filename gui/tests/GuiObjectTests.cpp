// The GUI object over real services in the test process (GuiObjectFixture.h): its status hub, its
// command line and messages as the launcher hands them over, its add-files queue, and the methods
// of ":zimbrel" and ":app" run as scripts. Addresses are opened by a logging xdg-open put first in
// PATH.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/IStatusListener.h"
#include "gui/app/StatusHub.h"
#include "gui/packages/PackageKinds.h"
#include "gui/tests/GuiObjectFixture.h"
#include "testsupport/Bounded.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/TestSupport.h"
#include "testsupport/core/CoreTestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Narrow;
using testsupport::Wide;

// Every record a listener hears, as text (a named value as "name|value text|value").
class Heard final : public IStatusRecordListener {
 public:
  void OnStatus(const StatusRecord& record, int32_t flag) override {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string text = Narrow(record.text);
    if (record.type == kStatusNamedValue) text += "|" + Narrow(record.valueText) + "|" + std::to_string(record.value);
    m_records.push_back({text, record.kind, flag, std::chrono::steady_clock::now()});
  }
  struct Record {
    std::string text;
    uint32_t kind;
    int32_t flag;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Record> Records() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const Record& r : Records()) texts.push_back(r.text);
    return texts;
  }

 private:
  std::mutex m_lock;
  std::vector<Record> m_records;
};

// A hub on its own (no outer object) for the hub's rules.
class StatusHubTest : public testsupport::BoundSuite {};

TEST_F(StatusHubTest, ANewListenerGetsTheLastStatusLineAndLangTextsAreLookedUp) {
  QorPtr<ILanguageServices> languages;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_LanguageServices, languages.Out(), nullptr));
  const std::string lang = fs::path(ZB_ZIMBREL2_EXE).parent_path().string() + "/lang/*.xml";
  languages->AddLanguageFiles(Wide(lang).Chars(), nullptr);
  StringArrayW english;
  english.Append(W(u"English"));
  languages->SetLanguageList(english);
  for (int32_t flag : {0, 1}) {
    SCOPED_TRACE(flag);
    auto* hub = new gui::StatusHub(nullptr, flag, languages.Get());
    hub->AddRef();
    Heard early;
    ASSERT_EQ(kOk, hub->SetListener(&early, true));
    hub->ShowText(W(u"Playback stopped"), kStatusLine);
    hub->ShowText(W(u"Playing"), kStatusNotice);  // a notice is not remembered
    struct Case {
      const char16_t* text;
      std::string shown;
    } cases[] = {
        {u"LANG://zimbrel gui/openfilesdialog/filedialog.ButtonURL", "Add location"},
        {u"lang://zimbrel gui", "lang://zimbrel gui"},
        {u"lang:///key", "lang:///key"},
        {u"lang://no such module/key", "lang://no such module/key"},
    };
    for (const Case& c : cases) hub->ShowText(W(c.text), kStatusNotice);
    Heard late;
    ASSERT_EQ(kOk, hub->SetListener(&late, true));
    EXPECT_EQ(flag == 0 ? std::vector<std::string>{"Playback stopped"} : std::vector<std::string>{}, late.Texts());
    std::vector<std::string> expected{"", "Playback stopped", "Playing"};
    if (flag != 0) expected.erase(expected.begin());
    for (const Case& c : cases) expected.push_back(c.shown);
    EXPECT_EQ(expected, early.Texts());
    for (const Heard::Record& r : early.Records()) EXPECT_EQ(flag, r.flag);
    EXPECT_EQ(kOk, hub->SetListener(&late, false));
    EXPECT_EQ(kErrInvalidParameter, hub->SetListener(&late, false));
    EXPECT_EQ(kErrInvalidParameter, hub->SetListener(nullptr, false));
    EXPECT_EQ(kOk, hub->SetListener(&early, false));
    hub->Release();
  }
}

class GuiObjectTest : public testsupport::BoundSuite {
 protected:
  void SetUp() override { ASSERT_TRUE(app.started); }

  // Files that exist (the loader adds any file by its address).
  std::vector<std::string> Files(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      paths.push_back(home / name);
      if (!fs::exists(paths.back())) testsupport::WriteFileBytes(paths.back(), "RIFF");
    }
    return paths;
  }
  static std::string Url(const std::string& path) { return "file://" + path; }
  static StringArrayW Words(const std::vector<std::string>& words) {
    StringArrayW out;
    for (const std::string& w : words) out.Append(Wide(w));
    return out;
  }
  // Waits until the worker has emptied the queue and playlist "default" holds count entries.
  bool CountIs(int count) {
    return testsupport::WaitUntil([&] { return app.Playlist()->GetCount() == count; });
  }
  // Waits until the worker has done every request queued so far: requests run in queue order, so
  // one more to a playlist of its own has run once that playlist grows.
  void Drain() {
    IPlaylistManager* playlists = app.services.player->Core()->GetPlaylistManager();
    playlists->Manipulate(Wide("drain"), true);
    QorPtr<IPlaylist> drain = app.Playlist("drain");
    ASSERT_TRUE(drain);
    const int before = drain->GetCount();
    app.Gui().QueueFiles(W(u"drain"), Words(Files({"drain.wav"})), kAddFilesAppend, false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return drain->GetCount() > before; }));
  }
  intptr_t Message(uint32_t message) {
    bool handled = false;
    const intptr_t answer = app.Gui().HandleMessage(message, 0, 0, &handled);
    EXPECT_TRUE(handled) << std::hex << message;
    return answer;
  }
  // A tone of that many seconds as a WAV file made by sox.
  std::string Tone(const std::string& name, double seconds) {
    const std::string path = home / name;
    const std::string command =
        "sox -D -n -r 44100 -c 2 -b 16 '" + path + "' synth " + std::to_string(seconds) + " sine 440 2>/dev/null";
    EXPECT_EQ(0, std::system(command.c_str()));
    return path;
  }

  testsupport::ScopedHome home;
  guitest::GuiObjectFixture app{home.dir};
};

TEST_F(GuiObjectTest, TheGuiObjectAnswersItsStatusHubAndNotItself) {
  void* face = nullptr;
  ASSERT_EQ(kOk, app.Gui().QueryInterface(IID_StatusListener, &face, true, nullptr));
  auto* hub = static_cast<IStatusListener*>(face);
  Heard heard;
  hub->SetListener(&heard, true);
  hub->ShowText(W(u"through the GUI object"), kStatusNotice);
  hub->SetListener(&heard, false);
  hub->Release();
  // The start's status line first: the program text.
  EXPECT_EQ((std::vector<std::string>{Narrow(app.services.player->GetProgramText()), "through the GUI object"}),
            heard.Texts());
  EXPECT_NE(kOk, app.Gui().QueryInterface(IID_QuarnGui, &face, false, nullptr));
}

TEST_F(GuiObjectTest, ClearPlaylistWithTwoFilesLeavesExactlyThoseTwoAndThePlayOptionPlays) {
  const std::vector<std::string> old = Files({"old1.wav", "old2.wav", "old3.wav"});
  for (const std::string& f : old) app.Gui().QueueFiles(W(u"default"), Words({f}), kAddFilesAppend, false);
  ASSERT_TRUE(CountIs(3));
  const std::string a = Tone("a.wav", 30), b = Tone("b.wav", 1);
  // As a second start hands its line over: no program name.
  EXPECT_TRUE(app.Gui().HandleCommandLine(Words({"-clearplaylist", a, b}), 0));
  ASSERT_TRUE(CountIs(2));
  EXPECT_EQ((std::vector<std::string>{Url(a), Url(b)}), app.Urls());
  EXPECT_EQ(2, Message(kMessageGetPlaylistLength));
  // "playimmediately" is on by default: the batch plays once it is in.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Message(kMessageGetPlayState) == 0; })) << "never played";
  EXPECT_EQ(0, Message(kMessageGetPlaylistPosition));

  // With the play flag off, the play option plays the list as it stands.
  app.Player()->Stop(PlayerCall::kWait);
  EXPECT_TRUE(app.Gui().HandleCommandLine(Words({"-n", "-play"}), 0));
  PlayerStatus status;
  ASSERT_EQ(kOk, app.Player()->GetInfo(&status));
  EXPECT_EQ(kChainPlaying, status.state & 3);
}

TEST_F(GuiObjectTest, ThePlayStateMessageAnswersTwoForAStoppedPlayerAlsoWithRepeatOn) {
  const std::string tone = Tone("tone.wav", 30);
  app.Gui().QueueFiles(W(u"default"), Words({tone}), kAddFilesAppend, false);
  ASSERT_TRUE(CountIs(1));
  IPlayer* player = app.Player().Get();
  for (int32_t repeat : {kRepeatOff, kRepeatAll, kRepeatOne}) {
    SCOPED_TRACE(repeat);
    ASSERT_EQ(kOk, player->SetRepeat(repeat));
    player->Stop(PlayerCall::kWait);  // a stopped player answers that it is stopped already
    EXPECT_EQ(2, Message(kMessageGetPlayState));
    ASSERT_GE(player->Play(PlayerCall::kWait), 0);
    EXPECT_EQ(0, Message(kMessageGetPlayState));
    ASSERT_GE(player->Pause(PlayerCall::kWait), 0);
    EXPECT_EQ(1, Message(kMessageGetPlayState));
  }
  bool handled = true;
  EXPECT_EQ(0, app.Gui().HandleMessage(0x9003, 0, 0, &handled));
  EXPECT_FALSE(handled);
}

TEST_F(GuiObjectTest, OptionsActInOrderAndFilesFormOneBatch) {
  const std::vector<std::string> f = Files({"one.wav", "two.wav", "three.wav"});
  IPlayer* player = app.Player().Get();
  ASSERT_EQ(kOk, player->SetVolume(0.25));
  struct Case {
    const char* what;
    std::vector<std::string> words;
    bool acted;
    std::vector<std::string> urls;  // playlist "default" afterwards
  } cases[] = {
      // -r, a file, -a, a file: one batch, appended (the last flag option wins).
      {"flags", {"-n", "-r", f[0], "-a", f[1]}, true, {Url(f[0]), Url(f[1])}},
      // The word after -shuffle is its argument, not a file.
      {"shuffle", {"-shuffle", f[2]}, true, {Url(f[0]), Url(f[1])}},
      // An unknown option takes no argument: the file after it is queued.
      {"unknown", {"-n", "-add", f[2]}, true, {Url(f[0]), Url(f[1]), Url(f[2])}},
      // Without the append flag the batch replaces the entries.
      // "/" also begins options; an absolute path is a file all the same.
      {"replace", {"/n", "/r", f[1]}, true, {Url(f[1])}},
      {"flags alone", {"-a", "-n", "-i", "-appendonly", "-startsong"}, false, {Url(f[1])}},
      {"scan of no number", {"-scan", "soon"}, false, {Url(f[1])}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.acted, app.Gui().HandleCommandLine(Words(c.words), 0));
    Drain();
    EXPECT_EQ(c.urls, app.Urls());
  }
  bool shuffle = false;
  ASSERT_EQ(kOk, player->GetShuffle(&shuffle));
  EXPECT_TRUE(shuffle);

  struct Setting {
    std::vector<std::string> words;
    int32_t repeat;
    double volume;
  } settings[] = {
      {{"-repeat", "ALL"}, kRepeatAll, 0.25},
      {{"-loop", "off"}, kRepeatOff, 0.25},
      {{"-repeat"}, kRepeatOne, 0.25},  // the last argument: repeat one
      {{"-setvolume", "32768"}, kRepeatOne, 32768 / 65535.0},
      {{"-setvolume", "-6553"}, kRepeatOne, (32768 - 6553) / 65535.0},
      {{"-deltavolume", "0x100"}, kRepeatOne, (32768 - 6553 + 256) / 65535.0},
      {{"-setvolume", "0200"}, kRepeatOne, 128 / 65535.0},  // octal
      {{"-setvolume", "+99999999"}, kRepeatOne, 1.0},        // kept within full volume
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.words[0] + (s.words.size() > 1 ? " " + s.words[1] : ""));
    EXPECT_TRUE(app.Gui().HandleCommandLine(Words(s.words), 0));
    int32_t repeat = -1;
    double volume = -1;
    ASSERT_EQ(kOk, player->GetRepeat(&repeat));
    ASSERT_EQ(kOk, player->GetVolume(&volume));
    EXPECT_EQ(s.repeat, repeat);
    EXPECT_NEAR(s.volume, volume, 1e-6);
  }
  // At start the program's name is element 0 and is not read, and "-r <host>" is the remote
  // player's option, not a file; handed over, "-r" is the append flag's.
  EXPECT_FALSE(app.Gui().HandleCommandLine(Words({f[0]}), 1));
  EXPECT_FALSE(app.Gui().HandleCommandLine(Words({"zimbrel2", "-r", "127.0.0.1"}), 1));
  EXPECT_TRUE(app.Gui().HandleCommandLine(Words({"-a", "-n", "-r", f[2]}), 0));
  Drain();
  EXPECT_EQ(std::vector<std::string>{Url(f[2])}, app.Urls());
}

TEST_F(GuiObjectTest, ExecuteOpensOnlyWebAddressesAndExistingFilesWithOneArgument) {
  guitest::LoggingOpener opener(home.dir);
  const std::string file = Files({"notes.txt"})[0];
  EXPECT_FALSE(app.Gui().HandleCommandLine(Words({"-execute", "ftp://127.0.0.1/x"}), 0));
  EXPECT_FALSE(app.Gui().HandleCommandLine(Words({"-execute", "--help"}), 0));
  EXPECT_FALSE(app.Gui().HandleCommandLine(Words({"-openurl", "file:///etc/passwd"}), 0));
  EXPECT_EQ("", opener.Log());
  EXPECT_TRUE(app.Gui().HandleCommandLine(Words({"-openurl", "http://127.0.0.1/a b;c"}), 0));
  EXPECT_TRUE(app.Gui().HandleCommandLine(Words({"-execute", file}), 0));
  EXPECT_EQ("1\nhttp://127.0.0.1/a b;c\n1\n" + fs::canonical(file).string() + "\n", opener.Log());
}

TEST_F(GuiObjectTest, AFileThatCannotBeAddedLeavesTheTargetAsItWasAndSaysSo) {
  const std::vector<std::string> f = Files({"kept.wav", "new.wav"});
  app.Gui().QueueFiles(W(u"default"), Words({f[0]}), kAddFilesAppend, false);
  ASSERT_TRUE(CountIs(1));
  void* face = nullptr;
  ASSERT_EQ(kOk, app.Gui().QueryInterface(IID_StatusListener, &face, false, nullptr));
  Heard heard;
  static_cast<IStatusListener*>(face)->SetListener(&heard, true);
  // The first element names the playlist; a missing file ends the request.
  app.Gui().QueueFiles(nullptr, Words({"default", f[1], home / "missing.wav"}), 0, true);
  // A request of no files queues nothing.
  EXPECT_EQ(kOk, app.Gui().QueueFiles(W(u"default"), StringArrayW(), 0, false));
  // Other status texts (the player's modes) may come between; the refusal is the one looked for.
  Heard::Record refusal{};
  const bool refused = testsupport::WaitUntil([&] {
    for (const Heard::Record& r : heard.Records())
      if (r.text.rfind("Unable to add files to playlist - ", 0) == 0) {
        refusal = r;
        return true;
      }
    return false;
  });
  static_cast<IStatusListener*>(face)->SetListener(&heard, false);
  ASSERT_TRUE(refused) << heard.Records().size() << " texts heard, none the refusal";
  EXPECT_EQ(static_cast<uint32_t>(kStatusError), refusal.kind);
  EXPECT_EQ(std::vector<std::string>{Url(f[0])}, app.Urls());
  // The temporary playlist is gone.
  StringArray<unsigned short> names;
  app.services.player->Core()->GetPlaylistManager()->GetList(&names);
  EXPECT_EQ(1, names.Count());
}

TEST_F(GuiObjectTest, ADroppedInterfaceFolderIsInstalledAndAddsNothing) {
  const std::string folder = home / "dropped_skin";
  guitest::WriteInterfaceFolder(folder, "teamzimbrel/dropped_skin/1");
  const std::string file = Files({"after.wav"})[0];
  coretest::ConsoleCapture console;
  app.Gui().QueueFiles(W(u"default"), Words({folder, file}), kAddFilesAppend, false);
  ASSERT_TRUE(CountIs(1));
  EXPECT_EQ(std::vector<std::string>{Url(file)}, app.Urls());
  gui::InterfaceInfo info;
  EXPECT_TRUE(app.services.enumerator->FindByUniqueName(W(u"teamzimbrel/dropped_skin/1"), &info));
  std::string lines;
  for (const auto& [level, text] : console.Lines()) lines += text + "\n";
  EXPECT_NE(std::string::npos, lines.find("dropped_skin")) << lines;
  EXPECT_TRUE(gui::IsInterfacePackage(Wide(home / "x.DAF")));
  EXPECT_TRUE(gui::IsInterfacePackage(Wide(home / "x.zimbrelinterface")));
  EXPECT_FALSE(gui::IsInterfacePackage(Wide(home.dir)));
  EXPECT_TRUE(gui::IsVisualFile(Wide("a/b.ZVP")));
  EXPECT_FALSE(gui::IsVisualFile(Wide("a.zvp/b")));
}

TEST_F(GuiObjectTest, TenThousandDroppedPathsArriveInOneCopyWithFewProgressTexts) {
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) names.push_back("drop/" + std::to_string(i) + ".wav");
  fs::create_directories(home / "drop");
  const StringArrayW files = Words(Files(names));
  void* face = nullptr;
  ASSERT_EQ(kOk, app.Gui().QueryInterface(IID_StatusListener, &face, false, nullptr));
  Heard heard;
  static_cast<IStatusListener*>(face)->SetListener(&heard, true);
  // The visible playlist changes only in the final copy: when it first holds entries, the
  // temporary playlist the worker filled holds all of them (or is gone already).
  std::atomic<int> filledWhenSeen{-1};
  std::atomic<bool> watching{true};
  std::thread watcher([&] {
    while (watching && filledWhenSeen < 0) {
      if (app.Playlist()->GetCount() == 0) continue;
      int filled = 10000;
      StringArray<unsigned short> names;
      app.services.player->Core()->GetPlaylistManager()->GetList(&names);
      for (int i = 0; i < names.Count(); ++i)
        if (Narrow(names[i]) != "default")
          if (QorPtr<IPlaylist> temporary = app.Playlist(Narrow(names[i]).c_str())) filled = temporary->GetCount();
      filledWhenSeen = filled;
    }
  });
  const auto start = std::chrono::steady_clock::now();
  app.Gui().QueueFiles(W(u"default"), files, kAddFilesAppend, false);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return app.Playlist()->GetCount() == 10000; }, 300000));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  watching = false;
  watcher.join();
  static_cast<IStatusListener*>(face)->SetListener(&heard, false);
  std::vector<Heard::Record> progress;
  for (const Heard::Record& r : heard.Records())
    if (r.text.rfind("Adding files to default playlist... ", 0) == 0) progress.push_back(r);
  // At most one a 100 ms: ten a second, and any two at least that far apart.
  EXPECT_LE(progress.size(), static_cast<size_t>(seconds * 10) + 1) << seconds << " s";
  for (size_t i = 1; i < progress.size(); ++i)
    EXPECT_GE(std::chrono::duration<double>(progress[i].at - progress[i - 1].at).count(), 0.099);
  EXPECT_EQ(10000, filledWhenSeen.load());
}

TEST_F(GuiObjectTest, StatusTextsFollowThePlayer) {
  const std::string tone = Tone("tone.wav", 30);
  app.Gui().QueueFiles(W(u"default"), Words({tone}), kAddFilesAppend, false);
  ASSERT_TRUE(CountIs(1));
  void* face = nullptr;
  ASSERT_EQ(kOk, app.Gui().QueryInterface(IID_StatusListener, &face, false, nullptr));
  auto* hub = static_cast<IStatusListener*>(face);
  Heard heard;
  hub->SetListener(&heard, true);
  const std::string program = Narrow(app.services.player->GetProgramText());
  EXPECT_EQ(std::vector<std::string>{program}, heard.Texts()) << "the start's status line";
  IPlayer* player = app.Player().Get();
  // The player's settings live in the process's preference store, which earlier tests changed:
  // every step changes what it finds, so each raises its event.
  bool shuffle = false;
  int32_t repeat = kRepeatOff;
  double volume = 0;
  ASSERT_EQ(kOk, player->GetShuffle(&shuffle));
  ASSERT_EQ(kOk, player->GetRepeat(&repeat));
  ASSERT_EQ(kOk, player->GetVolume(&volume));
  const double newVolume = volume == 0.5 ? 0.25 : 0.5;
  const int32_t firstRepeat = repeat == kRepeatAll ? kRepeatOne : kRepeatAll;
  const int32_t secondRepeat = firstRepeat == kRepeatAll ? kRepeatOne : kRepeatAll;
  auto repeatText = [](int32_t mode) { return mode == kRepeatAll ? "Repeat all" : "Repeat one"; };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> shown;  // the records it adds, in order
  } steps[] = {
      {"play", [&] { player->Play(PlayerCall::kWait); }, {"Playing"}},
      {"volume", [&] { player->SetVolume(newVolume); },
       {newVolume == 0.5 ? "Volume|(50%)|0.500000" : "Volume|(25%)|0.250000"}},
      {"shuffle", [&] { player->SetShuffle(!shuffle); }, {shuffle ? "Shuffle play: off" : "Shuffle play: on"}},
      {"repeat", [&] { player->SetRepeat(firstRepeat); }, {repeatText(firstRepeat)}},
      {"repeat again", [&] { player->SetRepeat(secondRepeat); }, {repeatText(secondRepeat)}},
      {"pause", [&] { player->Pause(PlayerCall::kWait); }, {"Playback paused"}},
      {"stop", [&] { player->Stop(PlayerCall::kWait); }, {"Playback stopped", program}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const size_t before = heard.Records().size();
    step.act();
    std::vector<std::string> added;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      const std::vector<std::string> all = heard.Texts();
      added.assign(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
      // A new entry's title comes with the first play: it is not this table's.
      added.erase(std::remove_if(added.begin(), added.end(),
                                 [](const std::string& t) { return t.find("tone") != std::string::npos; }),
                  added.end());
      return added.size() >= step.shown.size();
    })) << "heard: " << ::testing::PrintToString(added);
    EXPECT_EQ(step.shown, added);
  }
  hub->SetListener(&heard, false);
  // The last status line is the program text a stop put back; notices are not remembered.
  Heard late;
  hub->SetListener(&late, true);
  EXPECT_EQ(std::vector<std::string>{program}, late.Texts());
  hub->SetListener(&late, false);
  EXPECT_EQ(0u, program.find("Gui_object_tests ")) << program;

  struct Time {
    double seconds;
    const char* text;
  } times[] = {{0, "00:00"}, {59.9, "00:59"}, {3599, "59:59"}, {3600, "1:00:00"}, {36061, "10:01:01"}};
  for (const Time& t : times) EXPECT_EQ(t.text, Narrow(gui::PlayerContext::TimeText(t.seconds))) << t.seconds;
}

}  // namespace
