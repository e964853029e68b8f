// A player made by the core with the real DSP control objects: it makes one
// of each when it loads its settings, hangs their script objects under the
// script object it is given, and scripts reach the controls there; what they
// change lands in the player's own section, where the player's filters read
// it, and the reload message goes to the player's media chain.
#include <gtest/gtest.h>

#include <string>

#include "audio/filters/dsps/IDspControlPeer.h"
#include "audio/filters/dsps/IEqualizerModule.h"
#include "audio/filters/dsps/IPitchAmpBalControl.h"
#include "core/managers/IPlayerManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayerSettingsSink.h"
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

}  // namespace
