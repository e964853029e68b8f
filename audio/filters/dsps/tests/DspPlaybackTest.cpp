// End to end: an MP3 file plays through a chain the audio system builds with
// its DSP filters (file reader, decoder, equalizer, pitch filter, generic
// output with the waveOut device into the paced file sink), their settings
// loaded by the chain from the preference store. Neutral settings play the
// file as a chain without filters does; pitch 2.0 plays it in half the
// frames; a reload message with new gains changes the sound; a script that
// sets a band gain on the equalizer's control object reaches the running
// equalizer, and what is heard changes from then on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "audio/filters/dsps/IEqualizerModule.h"
#include "audio/filters/dsps/IPitchAmpBalModule.h"
#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/system/contract/IAudioSystem.h"
#include "core/player/IDspControl.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/RecordingListener.h"
#include "testsupport/audio/SinkPlaybackTest.h"
#include "testsupport/core/CoreTestSupport.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace {

class DspPlayback : public audiotest::SinkPlaybackTest {
 protected:
  void SetUp() override {
    SinkPlaybackTest::SetUp();
    file = Tone("tone", 1.5);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
    ASSERT_EQ(0, prefs->OpenSection(W(u"dsptest/player"), true));
  }
  void TearDown() override {
    if (prefs) prefs->Release();
    SinkPlaybackTest::TearDown();
  }
  // An MP3 file of seconds of a tone with partials at 300 and 2000 Hz; empty
  // when it could not be made.
  std::string Tone(const std::string& name, double seconds) {
    const std::string wav = media / (name + ".wav"), mp3 = media / (name + ".mp3");
    const std::string made = "sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(seconds) +
                             " sine 300 sine 2000 gain -10 >/dev/null 2>&1 && lame --quiet -b 160 '" + wav + "' '" +
                             mp3 + "' >/dev/null 2>&1";
    return std::system(made.c_str()) == 0 ? mp3 : std::string();
  }
  // Two bands of the equalizer's section on the tone's partials, with gains.
  void TwoBands(double low, double high) {
    QorPtr<IPrefs> eq = ModuleSection(u"Equalizer");
    eq->SetLong(W(u"NumBands"), 2);
    TArray<double> widths, centres, gains;
    widths.Append(200.0), widths.Append(3000.0);
    centres.Append(300.0), centres.Append(2000.0);
    gains.Append(low), gains.Append(high);
    eq->SetDoubleList(W(u"BandWidth"), widths);
    eq->SetDoubleList(W(u"Frequency"), centres);
    eq->SetDoubleList(W(u"Gain"), gains);
  }
  // The section the chain opens for a module below the player's.
  QorPtr<IPrefs> ModuleSection(const char16_t* name) {
    IPrefs* p = nullptr;
    QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&p), nullptr);
    p->CopyFrom(prefs);
    p->OpenSection(W(name), true);
    return QorPtr<IPrefs>(p);
  }
  // Plays the file to its end; between starting and the end, `during` runs.
  std::string Play(bool withFilters, const std::function<void(IAudioChain*)>& during = nullptr) {
    std::remove(sink.c_str());
    chain = system->CreateChain(withFilters);
    chain->GetMergedSettings()->LoadSettings(prefs);
    IAudioModule* endpoint = nullptr;
    EXPECT_EQ(0, QorClient::CreateInstance(CLSID_WaveOutOutput, IID_AudioModule, reinterpret_cast<void**>(&endpoint),
                                           nullptr));
    EXPECT_EQ(0, chain->SetEndpoint(endpoint));
    endpoint->Release();
    EXPECT_EQ(0, chain->Build(testsupport::Wide("file://" + file).Data(), 1000));
    QorPtr<testsupport::RecordingListener> listener = testsupport::RecordingListener::Make();
    chain->RegisterCallback(listener.Get(), 1);
    EXPECT_EQ(0, chain->Play(0.5));
    if (during) during(chain);
    EXPECT_TRUE(listener->WaitFor(kNotifyEnded, std::chrono::seconds(20)));
    chain->UnregisterCallback(listener.Get(), 1);
    chain->SetState(kStateStopped);
    lineLength = 0;
    for (IAudioModule* m = nullptr; chain->GetNextModule(&m) == 0;) ++lineLength;
    chain->Release();
    chain = nullptr;
    return SinkWhenClosed();
  }
  // The sink's file once the device closed it (its writes are buffered until
  // then), trailing silence removed.
  std::string SinkWhenClosed() {
    std::string played = testsupport::ReadFileBytes(sink);
    for (int quiet = 0, waited = 0; quiet < 5 && waited < 100; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::string again = testsupport::ReadFileBytes(sink);
      quiet = again.size() == played.size() ? quiet + 1 : 0;
      played.swap(again);
    }
    while (!played.empty() && played.back() == '\0') played.pop_back();
    return played;
  }

  testsupport::ScopedTempDir media;
  std::string file;
  IPrefs* prefs = nullptr;
  int lineLength = 0;
};

TEST_F(DspPlayback, FiltersInTheChainShapeWhatIsPlayed) {
  const std::string bare = Play(false);
  ASSERT_GT(bare.size(), 100000u);
  EXPECT_EQ(3, lineLength);
  // Neutral settings: the filters are in the line and change nothing.
  const std::string neutral = Play(true);
  EXPECT_EQ(5, lineLength) << "reader, decoder, two filters, endpoint";
  EXPECT_TRUE(neutral == bare) << neutral.size() << " vs " << bare.size();
  // Pitch 2.0 from the store: half the frames.
  ModuleSection(u"PitchAmpBal")->SetDouble(W(u"pitch"), 2.0);
  const std::string fast = Play(true);
  EXPECT_NEAR(double(bare.size()) / 2, double(fast.size()), 4 * 1152.0 * 4);
  ModuleSection(u"PitchAmpBal")->SetDouble(W(u"pitch"), 1.0);
  // New gains reach a playing equalizer through the reload message.
  TwoBands(0.0, 0.0);
  const std::string shaped = Play(true, [](IAudioChain* c) {
    IPrefs* p = nullptr;
    QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&p), nullptr);
    p->OpenSection(W(u"dsptest/player/Equalizer"), true);
    TArray<double> loud;
    loud.Append(-0.9), loud.Append(0.9);
    p->SetDoubleList(W(u"Gain"), loud);
    p->Release();
    c->GetMergedSettings()->SendMessage(W(kEqualizerReloadSettings), 0);
  });
  EXPECT_NEAR(double(bare.size()), double(shaped.size()), 4608.0) << "the same length";
  EXPECT_FALSE(shaped == bare) << "the reloaded gains are heard";
}

// The chain of the playing player, for the native method a skin's
// "eqchanged" script calls: the reload message, as the player's
// SendFilterMessage passes it to its chain.
IAudioChain* g_playing = nullptr;

int ReloadMethod(ScriptCallContext*) {
  return g_playing ? g_playing->GetMergedSettings()->SendMessage(W(kEqualizerReloadSettings), 0) : kErrNotFound;
}

TEST_F(DspPlayback, AScriptsBandGainIsHeardFromTheReloadOn) {
  // Long enough that the output has not pulled the whole file when the
  // script runs; two bands on the tone's partials, silent for now.
  file = Tone("long", 3);
  ASSERT_FALSE(file.empty());
  TwoBands(0.0, 0.0);
  const std::string neutral = Play(true);
  ASSERT_GT(neutral.size(), 200000u);

  // The player's script object with its equalizer control (on the player's
  // section, which the chain's filters read too) and a skin object whose
  // native method sends the reload message.
  void* made = nullptr;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, &made, nullptr));
  QorPtr<IScriptEngine> engine(static_cast<IScriptEngine*>(made));
  auto container = [](const char* name) {
    void* object = nullptr;
    QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptObject, &object, nullptr);
    QorPtr<IScriptObject> made(static_cast<IScriptObject*>(object));
    made->SetName(testsupport::Wide(name));
    return made;
  };
  QorPtr<IScriptObject> player = container("player"), skin = container("skin");
  ASSERT_TRUE(engine->RegisterGlobal(player.Get(), TString<unsigned short>()));
  ASSERT_TRUE(skin->Attach(nullptr));
  static_cast<IScriptContainer*>(skin->QueryScriptInterface(IID_ScriptContainer))
      ->RegisterMethod(testsupport::Wide("Reload"), testsupport::Wide("reload"), false, &ReloadMethod, skin.Get(), 0,
                       0);
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_Equalizer, IID_DspControl, &made, nullptr));
  QorPtr<IDspControl> control(static_cast<IDspControl*>(made));
  ASSERT_EQ(kOk, control->LoadSettings(prefs));
  ASSERT_EQ(kOk, control->AttachToScriptObject(player.Get()));
  auto run = [&](const char* script) {
    return engine->Execute(testsupport::Wide(script), nullptr, skin.Get(), nullptr, nullptr);
  };
  ASSERT_EQ(kOk, run(":player.equalizer.RegisterChangeCallback(\"eqchanged\", \"Reload();\")"));

  coretest::ConsoleCapture console;
  const std::string shaped = Play(true, [&](IAudioChain* playing) {
    g_playing = playing;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(kOk, run(":player.equalizer.SetBandGain(0, -0.9); :player.equalizer.SetBandGain(1, 0.9)"));
    g_playing = nullptr;
  });
  for (const auto& [level, line] : console.Lines()) EXPECT_NE(7, level) << line;
  ASSERT_NEAR(double(neutral.size()), double(shaped.size()), 4608.0) << "the same length";
  // Up to the reload the filter played what it played before; from the first
  // packet it filtered after the reload (a decoder packet: 1152 frames, 4608
  // bytes) every packet sounds different.
  size_t changed = 0;
  const size_t common = std::min(neutral.size(), shaped.size());
  while (changed < common && neutral[changed] == shaped[changed]) ++changed;
  ASSERT_LT(changed, common) << "the new gains are heard";
  EXPECT_GT(changed, size_t(44100 * 4 / 5)) << "not before the script ran (0.2 s of audio at least)";
  EXPECT_EQ(0u, changed % 4608) << "at a packet's start";
  size_t windows = 0, differing = 0;
  for (size_t at = changed; at + 4608 <= common; at += 4608, ++windows)
    differing += neutral.compare(at, 4608, shaped, at, 4608) != 0;
  EXPECT_GT(windows, 50u);
  EXPECT_EQ(windows, differing) << "every later packet is shaped";

  control->Detach();
  control.Reset();
  skin->Detach(nullptr);
  engine->UnregisterGlobal(testsupport::Wide("player"));
}

}  // namespace
