// A player made by the core with the real DSP control objects: it makes one
// of each when it loads its settings, hangs their script objects under the
// script object it is given, and scripts reach the controls there; what they
// change lands in the player's own section, where the player's filters read
// it, and the reload message goes to the player's media chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/filters/dsps/IDspControlPeer.h"
#include "audio/filters/dsps/IEqualizerModule.h"
#include "audio/filters/dsps/IPitchAmpBalControl.h"
#include "core/managers/IPlayerManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayerSettingsSink.h"
#include "core/tests/PlaylistTestSupport.h"
#include "platform/Time.h"
#include "ioworks/prefs/IPrefs.h"
#include "framework/foundation/BasicErrors.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/zml/ScriptValueText.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;
using Text = TString<unsigned short>;

class PlayerDspControlTest : public coretest::BoundCoreTest {
 protected:
  void SetUp() override {
    sink = media.dir + "/played.raw";
    setenv("ZB2_AUDIO_SINK", ("file:" + sink).c_str(), 1);
    BoundCoreTest::SetUp();
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, &made, nullptr));
    core = QorPtr<IMediaCore>(static_cast<IMediaCore*>(made));
    ASSERT_EQ(kOk, core->GetPlayerManager()->Manipulate(Wide("default"), true));
    IPlayer* found = nullptr;
    ASSERT_EQ(kOk, core->GetPlayerManager()->Find(Wide("default"), &found));
    player = QorPtr<IPlayer>(found);
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, &made, nullptr));
    engine = QorPtr<IScriptEngine>(static_cast<IScriptEngine*>(made));
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptObject, &made, nullptr));
    script = QorPtr<IScriptObject>(static_cast<IScriptObject*>(made));
    script->SetName(Wide("default"));
    ASSERT_TRUE(engine->RegisterGlobal(script.Get(), Wide("zimbrel.players.default")));
  }
  void TearDown() override {
    engine->UnregisterGlobal(Wide("zimbrel"));
    script.Reset();
    engine.Reset();
    if (player) core->GetPlayerManager()->Manipulate(Wide("default"), false);
    player.Reset();
    if (core) core->Shutdown();
    core.Reset();
    BoundCoreTest::TearDown();
    unsetenv("ZB2_AUDIO_SINK");
  }
  std::string Run(const std::string& text) {
    IScriptObject* result = nullptr;
    coretest::ConsoleCapture console;
    const int answer = engine->Execute(Wide(text), &result, nullptr, nullptr, nullptr);
    std::string lines;
    for (const auto& [level, line] : console.Lines()) lines += line + "\n";
    EXPECT_EQ(kOk, answer) << text << "\n" << lines;
    const std::string value = result ? testsupport::ScriptValueText(result) : "";
    if (result) result->Release();
    return value;
  }
  QorPtr<IPrefs> Section(const char16_t* path) {
    void* made = nullptr;
    EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr));
    QorPtr<IPrefs> prefs(static_cast<IPrefs*>(made));
    EXPECT_EQ(kOk, prefs->OpenSection(W(path), true));
    return prefs;
  }

  testsupport::ScopedTempDir media;
  std::string sink;
  QorPtr<IMediaCore> core;
  QorPtr<IPlayer> player;
  QorPtr<IScriptEngine> engine;
  QorPtr<IScriptObject> script;
};

TEST_F(PlayerDspControlTest, TheCoresPlayerHangsBothControlsUnderItsScriptObject) {
  void* face = nullptr;
  ASSERT_EQ(kOk, player->QueryDspControl(IID_DspControlPeer, &face));
  auto* peer = static_cast<IDspControlPeer*>(face);
  ASSERT_EQ(kOk, player->QueryDspControl(IID_PitchAmpBalControl, &face));
  auto* values = static_cast<IPitchAmpBalControl*>(face);
  void* sink = nullptr;
  ASSERT_EQ(kOk, player->QueryInterface(IID_PlayerSettingsSink, &sink, false, nullptr));
  ASSERT_EQ(kOk, static_cast<IPlayerSettingsSink*>(sink)->AttachSettings(script.Get()));

  EXPECT_EQ("20", Run(":zimbrel.players.default.equalizer.GetNumBands()"));
  EXPECT_EQ("set", Run(":zimbrel.players.default.equalizer.SetBandGain(3, 0.5)"));
  EXPECT_EQ("set", Run(":zimbrel.players.default.PitchAmpBal.SetPitch(2)"));
  double gain = 0, pitch = 0;
  EXPECT_EQ(kOk, peer->GetBandGain(3, &gain));
  EXPECT_EQ(0.5, gain);
  EXPECT_EQ(kOk, values->GetPitch(&pitch));
  EXPECT_EQ(2.0, pitch);

  // The player's section, where the chain's filters of this player read
  // ("Equalizer" and "PitchAmpBal" below it, matched without case).
  TArray<double> gains;
  ASSERT_EQ(kOk, Section(u"zimbrel/gui/player/default/Equalizer")->GetDoubleList(W(u"Gain"), gains));
  ASSERT_EQ(20, gains.Count());
  EXPECT_EQ(0.5, gains[3]);
  double stored = 0;
  ASSERT_EQ(kOk, Section(u"zimbrel/gui/player/default/PitchAmpBal")->GetDouble(W(u"pitch"), stored));
  EXPECT_EQ(2.0, stored);

  // Settings loaded again make new controls: the old ones leave the script
  // object, the new ones take their places there.
  IPrefs* players = Section(u"zimbrel/gui/player").Detach();
  ASSERT_EQ(kOk, player->LoadSettings(players));
  players->Release();
  ASSERT_EQ(kOk, static_cast<IPlayerSettingsSink*>(sink)->AttachSettings(script.Get()));
  EXPECT_EQ("0.5", Run(":zimbrel.players.default.equalizer.GetBandGain(3)"));
  EXPECT_EQ("2", Run(":zimbrel.players.default.PitchAmpBal.GetPitch()"));
}

// A script's band gains on a playing player of the core are heard once the
// reload message has gone through the player to its chain's equalizer.
TEST_F(PlayerDspControlTest, AScriptsBandGainsOnAPlayingPlayerAreHeard) {
  const std::string tone = media.dir + "/tone.wav";
  ASSERT_EQ(0, std::system(("sox -n -r 44100 -c 2 -b 16 " + tone +
                            " synth 4 sine 300 sine 2000 gain -10 >/dev/null 2>&1").c_str()));
  IPrefs* players = Section(u"zimbrel/gui/player").Detach();
  ASSERT_EQ(kOk, player->LoadSettings(players));  // the controls, and the chain's module settings
  players->Release();
  void* sinkFace = nullptr;
  ASSERT_EQ(kOk, player->QueryInterface(IID_PlayerSettingsSink, &sinkFace, false, nullptr));
  ASSERT_EQ(kOk, static_cast<IPlayerSettingsSink*>(sinkFace)->AttachSettings(script.Get()));
  PlaylistEngine* playlist = playlisttest::NewPlaylist();
  ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Items({playlisttest::Item("file://" + tone)}), kAfterLast, nullptr));
  ASSERT_EQ(kOk, player->SetAssociatedPlaylist(playlist));
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  platform::SleepMs(800);
  // Every band cut as far as it goes, then the reload message.
  const int bands = std::atoi(Run(":zimbrel.players.default.equalizer.GetNumBands()").c_str());
  ASSERT_GT(bands, 0);
  for (int b = 0; b < bands; ++b)
    EXPECT_EQ("set", Run(":zimbrel.players.default.equalizer.SetBandGain(" + std::to_string(b) + ", -1)"));
  ASSERT_EQ(kOk, player->SendFilterMessage(W(kEqualizerReloadSettings), 0));
  PlayerStatus status;
  for (int i = 0; i < 800 && player->GetInfo(&status) >= 0 && status.state != kChainStopped; ++i) platform::SleepMs(10);
  EXPECT_EQ(kChainStopped, status.state) << "the entry played to its end";
  player->Stop(PlayerCall::kWait);
  playlist->Shutdown();
  playlist->Release();

  std::ifstream in(sink, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t frames = bytes.size() / 4;
  ASSERT_GT(frames, size_t(3.5 * 44100));
  auto rms = [&](size_t from, size_t count) {
    double sum = 0;
    for (size_t f = from; f < from + count; ++f) {
      const int16_t s = int16_t(uint16_t(uint8_t(bytes[4 * f])) | uint16_t(uint8_t(bytes[4 * f + 1]) << 8));
      sum += double(s) * s;
    }
    return std::sqrt(sum / double(count));
  };
  const double before = rms(4410, 22050), after = rms(size_t(3.2 * 44100), 22050);
  RecordProperty("rms_before", std::to_string(before));
  RecordProperty("rms_after", std::to_string(after));
  EXPECT_GT(before, 1000.0);
  EXPECT_LT(after, 0.6 * before) << "the cut bands are heard";
}

}  // namespace
