// The player objects under :zimbrel.players, driven by scripts over a core
// player on the real media chain: files made at test time played into the
// paced file sink, the player's events as callbacks on its notification
// thread, the methods' answers and failure texts, the settings children,
// the filter messages reaching a playing equalizer, and the endpoints.
#include <gtest/gtest.h>

#include <strings.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "core/player/IPlayer.h"
#include "core/player/IPlayerListener.h"
#include "core/player/PlayerEvents.h"
#include "core/playlist/IPlaylist.h"
#include "core/tests/PlaylistTestSupport.h"
#include "core/tests/ScriptObjectTestSupport.h"
#include "framework/foundation/QorObject.h"
#include "platform/Time.h"

namespace {

using namespace scriptobjecttest;
using testsupport::Narrow;
using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A native listener beside the scripts: each event's name, text and thread.
struct NativeListener final : QorObject<NativeListener, IPlayerListener> {
  static constexpr Face kFaces[] = {Face::None()};
  struct Heard {
    std::string name, text;
    uint32_t thread;
  };
  int OnEvent(IPlayer*, int32_t code, const Text& text) override {
    std::lock_guard<std::mutex> guard(lock);
    heard.push_back({PlayerEventName(code), Narrow(text), platform::CurrentThreadId()});
    return 0;
  }
  std::vector<Heard> Named(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Heard> out;
    for (const Heard& h : heard)
      if (h.name == name) out.push_back(h);
    return out;
  }
  std::mutex lock;
  std::vector<Heard> heard;
};

class ScriptPlayerTest : public ScriptObjectTest {
 protected:
  void SetUp() override {
    sink = media.dir + "/played.raw";
    setenv("ZB2_AUDIO_SINK", ("file:" + sink).c_str(), 1);
    ScriptObjectTest::SetUp();
    // As the player context starts: the default entries, then the
    // playlists' container before the players'.
    ASSERT_EQ(kOk, Playlists().Manipulate(Wide("default"), true));
    ASSERT_EQ(kOk, Players().Manipulate(Wide("default"), true));
    Hang(KIND_PlaylistsScriptContainer);
    Hang(KIND_PlayersScriptContainer);
    player = Player("default");
    ASSERT_TRUE(player);
    native = new NativeListener;
    native->AddRef();
    ASSERT_EQ(kOk, player->SetListener(native, true));
  }
  void TearDown() override {
    if (player) {
      player->Stop(PlayerCall::kWait);
      player->SetListener(native, false);
    }
    if (native) native->Release();
    player.Reset();
    ScriptObjectTest::TearDown();
    unsetenv("ZB2_AUDIO_SINK");
  }

  static std::string On(const std::string& call) { return ":zimbrel.players.default." + call; }
  static std::string OnList(const std::string& call) { return ":zimbrel.playlists.default." + call; }

  // seconds of a stereo 44.1 kHz 16-bit tone.
  std::string Wav(const std::string& name, double seconds, const std::string& synth = "sine 440") {
    const std::string path = media.dir + "/" + name + ".wav";
    EXPECT_EQ(0, Shell("sox -n -r 44100 -c 2 -b 16 " + path + " synth " + std::to_string(seconds) + " " + synth +
                       " gain -6"));
    return path;
  }
  std::string Mp3(const std::string& name, double seconds) {
    const std::string wav = Wav(name + "_src", seconds);
    const std::string path = media.dir + "/" + name + ".mp3";
    EXPECT_EQ(0, Shell("lame --quiet -b 128 " + wav + " " + path));
    return path;
  }
  Bytes Pcm(const std::string& path) {
    const std::string raw = path + ".raw";
    EXPECT_EQ(0, Shell("sox " + path + " -t raw -e signed -b 16 -L " + raw));
    return ReadAll(raw);
  }
  // The script object below object along the path of child names, counted.
  static QorPtr<IScriptObject> Child(IScriptObject* object, const std::vector<std::string>& path) {
    QorPtr<IScriptObject> at(object);
    if (object) object->AddRef();
    for (const std::string& name : path) {
      IScriptObject* found = nullptr;
      if (!at || !at->FindChild(Wide(name), &found)) return QorPtr<IScriptObject>();
      at = QorPtr<IScriptObject>(found);
    }
    return at;
  }
  // A script associates the playlist; the player takes it on its thread.
  void Associate(const std::string& name) {
    EXPECT_EQ("set", Value(On("SetAssociatedPlaylist(\"" + name + "\")")));
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      IPlaylist* playlist = nullptr;
      player->GetAssociatedPlaylist(&playlist);
      QorPtr<IPlaylist> held(playlist);
      return held.Get() == Playlist("default").Get();
    }));
  }
  // Waits (bounded) until the player stopped by itself.
  bool WaitForStop(int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
      PlayerStatus status;
      if (player->GetInfo(&status) >= 0 && status.state == kChainStopped) return true;
      platform::SleepMs(20);
    }
    return false;
  }

  testsupport::ScopedTempDir media;
  std::string sink;
  QorPtr<IPlayer> player;
  NativeListener* native = nullptr;
};

// A script fills the playlist and plays it: the sink receives the WAV's
// samples from its first byte, then the MP3's; IsPlaying answers "true"
// while it plays; each entry's SongStarted runs its callback, which reads
// the player on the notification thread.
TEST_F(ScriptPlayerTest, AScriptsPlayIsHeardAndItsCallbacksReadThePlayer) {
  const std::string wav = Wav("tone", 1.5), mp3 = Mp3("second", 1.0);
  EXPECT_EQ("registered",
            Value(On("RegisterCallback(\"SongStarted\", \"Record(" + On("GetInfo()") + "[\\\"cursongindex\\\"]);\")")));
  EXPECT_EQ("registered", Value(On("RegisterCallback(\"Stopping\", \"Record(" + On("IsPlaying()") + ");\")")));
  Value(OnList("AddItem({\"file://" + wav + "\", \"file://" + mp3 + "\"})"));
  Associate("default");
  EXPECT_EQ("default", Value(On("GetAssociatedPlaylistName()")));

  EXPECT_EQ("Playing", Value(On("Play()")));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ReadAll(sink).size() > 44100 * 4 / 4; }));
  EXPECT_EQ("true", Value(On("IsPlaying()")));
  EXPECT_EQ("false", Value(On("IsPaused()")));
  ASSERT_TRUE(WaitForStop(20));

  const Bytes played = ReadAll(sink), tone = Pcm(wav);
  ASSERT_FALSE(tone.empty());
  ASSERT_GE(played.size(), tone.size() + 44100 * 4 * 9 / 10) << "the WAV, then most of a second of the MP3";
  EXPECT_EQ(0, std::memcmp(played.data(), tone.data(), tone.size())) << "the WAV from its first byte";
  ASSERT_TRUE(Recorder::Instance().WaitFor(3));
  EXPECT_EQ((std::vector<std::string>{"0", "1", "false"}), Recorder::Instance().Lines());
  const std::vector<NativeListener::Heard> started = native->Named("SongStarted");
  ASSERT_EQ(2u, started.size());
  for (const Recorded& call : Recorder::Instance().Calls()) EXPECT_EQ(started[0].thread, call.thread);
  EXPECT_EQ("false", Value(On("IsPlaying()")));
}

// A missing file: the script's Play succeeds, the start fails on the
// player's thread, and the PlayFailed callback gets the player's error
// text on the thread that tells the native listeners.
TEST_F(ScriptPlayerTest, PlayOfAMissingFileRunsThePlayFailedCallbackWithTheErrorText) {
  EXPECT_EQ("registered", Value(On("RegisterCallback(\"PlayFailed\", \"Record($params[0], $params[1]);\")")));
  Value(OnList("AddItem(\"file://" + media.dir + "/missing.wav\")"));
  ASSERT_EQ(kOk, player->SetAssociatedPlaylist(Playlist("default").Get()));
  Value(On("Play()"));
  ASSERT_TRUE(Recorder::Instance().WaitFor(1));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !native->Named("PlayFailed").empty(); }));
  const NativeListener::Heard failed = native->Named("PlayFailed")[0];
  EXPECT_FALSE(failed.text.empty());
  EXPECT_EQ((std::vector<std::string>{"PlayFailed|" + failed.text}), Recorder::Instance().Lines());
  EXPECT_EQ(failed.thread, Recorder::Instance().Calls()[0].thread);
  EXPECT_NE(platform::CurrentThreadId(), failed.thread);
  EXPECT_EQ("false", Value(On("IsPlaying()")));
}

// The methods of a stopped player, in one table run in order: the answers,
// the tolerated errors' empty results and the failure texts.
TEST_F(ScriptPlayerTest, TheMethodsOfAStoppedPlayerAnswerAndReport) {
  const struct {
    const char* call;
    const char* value;  // null: the call fails with error
    const char* error;
  } cases[] = {
      {"SetVolume(\"70000\")", "set", nullptr},
      {"GetVolume()", "65536", nullptr},
      {"SetVolume(\"-5\")", "set", nullptr},
      {"GetVolume()", "0", nullptr},
      {"SetVolume(\"16384\")", "set", nullptr},
      {"GetVolume()", "16384", nullptr},
      {"SetVolume(\"loud\")", nullptr, "SetVolume: Invalid Parameters. See Help()"},
      {"SetRepeat(\"ALL\")", "set", nullptr},
      {"GetRepeat()", "all", nullptr},
      {"ToggleRepeat()", "", nullptr},
      {"GetRepeat()", "one", nullptr},
      {"ToggleRepeat()", "", nullptr},
      {"GetRepeat()", "off", nullptr},
      {"SetRepeat(\"twice\")", nullptr, "SetRepeat: twice -- unrecognised repeat format"},
      {"SetShuffle(\"true\")", "set", nullptr},
      {"GetShuffle()", "true", nullptr},
      {"ToggleShuffle()", "", nullptr},
      {"GetShuffle()", "false", nullptr},
      {"SetPlaybackMethod(\"Crossfade\", \"2.5\")", "set", nullptr},
      {"GetPlaybackMethod()", "{method:crossfade,transitiontime:2.5}", nullptr},
      {"SetPlaybackMethod(\"normal\")", "set", nullptr},
      {"SetPlaybackMethod(\"normal\", \"1\")", nullptr, "SetPlaybackMethod: Invalid Parameters. See Help()"},
      {"SetPlaybackMethod(\"fast\")", nullptr,
       "SetPlaybackMethod: Invalid playback method. Must be 'normal', 'seamless' or 'crossfade'."},
      {"SetPlaybackMethod(\"seamless\", \"soon\")", nullptr,
       "SetPlaybackMethod: Transition time is not a valid floating point value."},
      {"Stop()", "Stopped", nullptr},
      {"Pause()", "", nullptr},
      {"TogglePause()", "PauseToggled", nullptr},
      {"IsPlaying()", "false", nullptr},
      {"GetPlayProgress()", nullptr,
       "GetPlayProgress: Unable to get play progress - no playlist has been selected to play files from"},
      {"GetAssociatedPlaylistName()", "", nullptr},
      {"SetAssociatedPlaylist(\"nowhere\")", nullptr, "SetAssociatedPlaylist: nowhere -- playlist not found"},
      {"Next()", "Next", nullptr},
      {"GetInfo(1)", nullptr, "GetInfo: Invalid Parameters. See Help()"},
      {"SendFilterMessage()", nullptr, "SendFilterMessage: Invalid Parameters. See Help()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ExpectAnswer(On(c.call), c.value, c.error);
  }
  double volume = 0;
  ASSERT_EQ(kOk, player->GetVolume(&volume));
  EXPECT_DOUBLE_EQ(0.25, volume);

  // Found without case; the player takes it on its thread. Its own script
  // object by its handle; an empty playlist's progress is no error.
  Associate("DEFAULT");
  EXPECT_EQ("default", Value(On("GetAssociatedPlaylistName()")));
  EXPECT_EQ("", Value(On("GetPlayProgress()")));
  Text handle;
  ScriptOf(Playlist("default").Get())->GetValue(handle);
  EXPECT_EQ(Narrow(handle), Value(On("GetAssociatedPlaylist()")));
  EXPECT_EQ(
      "{playstate:{state:stopped,shuffled:false,repeat:off},cursongid:0x00000000,numsongs:0,cursongindex:0,"
      "curplaytime:0}",
      Value(On("GetInfo()")));
  const std::string extensions = Value(On("GetFileExtensions()"));
  EXPECT_TRUE(Mentions(extensions, "{ext:wav,desc:"));
  EXPECT_TRUE(Mentions(extensions, "{ext:mp3,desc:"));
}

// Fire walks a copy of the records: a callback that registers another, or
// unregisters its own event, changes the next event's walk, not this one's.
TEST_F(ScriptPlayerTest, CallbacksThatChangeTheirListChangeTheNextEventOnly) {
  const std::string adds = On("RegisterCallback(\\\"VolumeChanged\\\", \\\"Record(\\\\\\\"added\\\\\\\");\\\")");
  EXPECT_EQ("registered", Value(On("RegisterCallback(\"VolumeChanged\", \"Record(\\\"first\\\"); " + adds + ";\")")));
  const std::string drops = On("UnregisterCallback(\\\"ShuffleChanged\\\")");
  EXPECT_EQ("registered", Value(On("RegisterCallback(\"ShuffleChanged\", \"Record(\\\"once\\\"); " + drops + ";\")")));

  EXPECT_EQ("set", Value(On("SetVolume(\"1000\")")));
  ASSERT_TRUE(Recorder::Instance().WaitFor(1));
  EXPECT_EQ("set", Value(On("SetShuffle(\"true\")")));
  ASSERT_TRUE(Recorder::Instance().WaitFor(2));
  EXPECT_EQ("set", Value(On("SetShuffle(\"false\")")));
  EXPECT_EQ("set", Value(On("SetVolume(\"2000\")")));
  ASSERT_TRUE(Recorder::Instance().WaitFor(4));
  // The second volume event: the first callback, then the one it added (the
  // first added another, which the walk that added it does not run).
  EXPECT_EQ((std::vector<std::string>{"first", "once", "first", "added"}), Recorder::Instance().Lines());
  EXPECT_EQ(2u, native->Named("ShuffleChanged").size());
}

// A callback runs on the object it names (by default the caller): only the
// window has Mark. Once that object is gone its record is dropped and the
// others still run.
TEST_F(ScriptPlayerTest, ACallbackRunsOnItsObjectAndGoesWithIt) {
  void* made = nullptr;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptObject, &made, nullptr));
  QorPtr<IScriptObject> window(static_cast<IScriptObject*>(made));
  window->SetName(Wide("window"));
  ASSERT_TRUE(window->Attach(nullptr));
  static_cast<IScriptContainer*>(window->QueryScriptInterface(IID_ScriptContainer))
      ->RegisterMethod(Wide("Mark"), Wide("mark"), false, &Recorder::Method, window.Get(), 0, 0);
  Text handle;
  window->GetValue(handle);
  EXPECT_EQ("registered",
            Value(On("RegisterCallback(\"VolumeChanged\", \"Mark(\\\"window\\\");\", \"" + Narrow(handle) + "\")")));
  EXPECT_EQ("registered", Value(On("RegisterCallback(\"VolumeChanged\", \"Record(\\\"skin\\\");\")")));
  EXPECT_EQ("set", Value(On("SetVolume(\"1000\")")));
  ASSERT_TRUE(Recorder::Instance().WaitFor(2));
  EXPECT_EQ((std::vector<std::string>{"window", "skin"}), Recorder::Instance().Lines());

  window->Detach(nullptr);
  window.Reset();
  Recorder::Instance().Clear();
  EXPECT_EQ("set", Value(On("SetVolume(\"2000\")")));
  EXPECT_EQ("set", Value(On("SetVolume(\"3000\")")));
  ASSERT_TRUE(Recorder::Instance().WaitFor(2));
  EXPECT_EQ((std::vector<std::string>{"skin", "skin"}), Recorder::Instance().Lines());
}

// The settings child follows the player's modules with settings: a child per
// module, whose Get and Set reach the player's own settings of it; a setting
// object a script still holds after its player left reaches nothing.
TEST_F(ScriptPlayerTest, TheSettingsChildrenReachThePlayersModuleSettings) {
  EXPECT_EQ("{DirectSoundOutput,FileReader,URLReader,waveOutOutput}", Value(On("settings.Children()")));
  int32_t devices = 0;
  ASSERT_EQ(kOk, player->GetModuleInt(W(u"waveOutOutput"), W(u"numoutputdevices"), &devices));
  Text device;
  ASSERT_EQ(kOk, player->GetModuleString(W(u"waveOutOutput"), W(u"curoutputdevice"), &device));
  const std::string out = On("settings.waveOutOutput.");
  const struct {
    std::string call;
    const char* value;  // null: the call fails with error
    const char* error;
  } cases[] = {
      {"Get(\"modulename\")", "waveOutOutput", nullptr},
      {"Get(\"numoutputdevices\")", nullptr, nullptr},  // the native count, below
      {"Get(\"moduleversion\")", "1", nullptr},
      {"Get(\"nothing\")", "", nullptr},
      {"Set(\"curoutputdevice\", \"" + Narrow(device) + "\")", "set", nullptr},
      {"Set(\"curoutputdevice\", \"No Such Device\")", nullptr, "Set: "},
      {"Set(\"numoutputdevices\", \"3\")", nullptr, "Set: "},
      {"Get()", nullptr, "Get: Invalid Parameters. See Help()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    if (c.value || c.error)
      ExpectAnswer(out + c.call, c.value, c.error);
    else
      EXPECT_EQ(std::to_string(devices), Value(out + c.call));
  }
  Text still;
  ASSERT_EQ(kOk, player->GetModuleString(W(u"waveOutOutput"), W(u"curoutputdevice"), &still));
  EXPECT_EQ(Narrow(device), Narrow(still));

  // Held by a native caller past the removal of its player (the engine
  // gone with the fixture's count), the object answers as for an item the
  // module lacks.
  QorPtr<IScriptObject> held = Child(ScriptOf(player.Get()), {"settings", "waveOutOutput"});
  ASSERT_TRUE(held);
  player->SetListener(native, false);
  player.Reset();
  EXPECT_EQ("done", Value(":zimbrel.players.RemovePlayer(\"default\")"));
  EXPECT_EQ("", root->Value("Get(\"modulename\")", held.Get()));
  EXPECT_EQ("", Value(":zimbrel.players.GetPlayerList()"));
}

// A script's band gains on a playing player are heard once its
// SendFilterMessage has reached the chain's equalizer.
TEST_F(ScriptPlayerTest, SendFilterMessageReachesThePlayingEqualizer) {
  const std::string tone = Wav("bands", 4, "sine 300 sine 2000");
  Value(OnList("AddItem(\"file://" + tone + "\")"));
  Associate("default");
  EXPECT_EQ("Playing", Value(On("Play()")));
  platform::SleepMs(800);
  const int bands = std::atoi(Value(On("equalizer.GetNumBands()")).c_str());
  ASSERT_GT(bands, 0);
  for (int b = 0; b < bands; ++b) EXPECT_EQ("set", Value(On("equalizer.SetBandGain(" + std::to_string(b) + ", -1)")));
  EXPECT_EQ("sent", Value(On("SendFilterMessage(\"EqualizerReloadSettings\")")));
  ASSERT_TRUE(WaitForStop(20));

  const Bytes bytes = ReadAll(sink);
  const size_t frames = bytes.size() / 4;
  ASSERT_GT(frames, size_t(3.5 * 44100));
  auto rms = [&](size_t from, size_t count) {
    double sum = 0;
    for (size_t f = from; f < from + count; ++f) {
      const int16_t s = int16_t(uint16_t(bytes[4 * f] | (bytes[4 * f + 1] << 8)));
      sum += double(s) * s;
    }
    return std::sqrt(sum / double(count));
  };
  const double before = rms(4410, 22050), after = rms(size_t(3.2 * 44100), 22050);
  EXPECT_GT(before, 1000.0);
  EXPECT_LT(after, 0.6 * before) << "the cut bands are heard";
}

// The endpoints of the audio system, listed, and the default one chosen by
// its name written in other case; the audio system's answer is the result.
TEST_F(ScriptPlayerTest, TheDefaultEndpointIsChosenByItsNameWithoutCase) {
  const std::string endpoints = Value(":zimbrel.players.GetEndpointList()");
  EXPECT_TRUE(Mentions(endpoints, "{name:waveOutOutput,description:Windows WaveOut Audio Output,factoryID:"));
  EXPECT_TRUE(Mentions(endpoints, "{name:DirectSoundOutput,description:DirectSound Audio Output,factoryID:"));
  for (const char* name : {"DIRECTSOUNDOUTPUT", "waveoutoutput", "directSoundOutput"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ("set", Value(":zimbrel.players.SelectDefaultEndpoint(\"" + std::string(name) + "\")"));
    const std::string chosen = Value(":zimbrel.players.QueryDefaultEndpoint()");
    EXPECT_EQ(0, strcasecmp(name, chosen.c_str())) << chosen;
  }
  EXPECT_TRUE(Mentions(Failure(":zimbrel.players.SelectDefaultEndpoint(\"Wave\")"),
                       "SelectDefaultEndpoint: Endpoint not found"));
  EXPECT_EQ("DirectSoundOutput", Value(":zimbrel.players.QueryDefaultEndpoint()"));
}

}  // namespace
