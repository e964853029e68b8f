// End to end: an MP3 file plays through a chain the audio system builds with
// its DSP filters (file reader, decoder, equalizer, pitch filter, generic
// output with the waveOut device into the paced file sink), their settings
// loaded by the chain from the preference store. Neutral settings play the
// file as a chain without filters does; pitch 2.0 plays it in half the
// frames; a reload message with new gains changes the sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "audio/filters/dsps/IEqualizerModule.h"
#include "audio/filters/dsps/IPitchAmpBalModule.h"
#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/RecordingListener.h"
#include "testsupport/audio/SinkPlaybackTest.h"

namespace {

class DspPlayback : public audiotest::SinkPlaybackTest {
 protected:
  void SetUp() override {
    SinkPlaybackTest::SetUp();
    const std::string wav = media / "tone.wav";
    file = media / "tone.mp3";
    ASSERT_EQ(0, std::system(("sox -n -r 44100 -c 2 -b 16 '" + wav +
                              "' synth 1.5 sine 300 sine 2000 gain -10 >/dev/null 2>&1 && lame --quiet -b 160 '" + wav +
                              "' '" + file + "' >/dev/null 2>&1")
                                 .c_str()));
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
    ASSERT_EQ(0, prefs->OpenSection(W(u"dsptest/player"), true));
  }
  void TearDown() override {
    if (prefs) prefs->Release();
    SinkPlaybackTest::TearDown();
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
  std::string Play(bool withFilters, void (*during)(IAudioChain*) = nullptr) {
    std::remove(sink.c_str());
    chain = system->CreateChain(withFilters);
    chain->GetMergedSettings()->LoadSettings(prefs);
    IAudioModule* endpoint = nullptr;
    EXPECT_EQ(0, QorClient::CreateInstance(CLSID_WaveOutEndpoint, IID_AudioModule, reinterpret_cast<void**>(&endpoint),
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
  QorPtr<IPrefs> eq = ModuleSection(u"Equalizer");
  eq->SetLong(W(u"NumBands"), 2);
  TArray<double> widths, centres, gains;
  widths.Append(200.0), widths.Append(3000.0);
  centres.Append(300.0), centres.Append(2000.0);
  gains.Append(0.0), gains.Append(0.0);
  eq->SetDoubleList(W(u"BandWidth"), widths);
  eq->SetDoubleList(W(u"Frequency"), centres);
  eq->SetDoubleList(W(u"Gain"), gains);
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

}  // namespace
