// The waveOut device: the contract suite over the paced file sink, the buffer
// rules, the format rules, the device list and its saved selection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "audio/outputs/waveout/waveOutOutput.h"
#include "testsupport/audio/OutputDeviceContract.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Time.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

// Every device of this suite plays into a file: no sound card is needed.
struct FileSink {
  FileSink() {
    path = dir / "waveout.raw";
    setenv("ZB2_AUDIO_SINK", ("file:" + path).c_str(), 1);
  }
  testsupport::ScopedTempDir dir;
  std::string path;
};
FileSink g_sink;

IOutputDevice* MakeDevice() { return new waveOutOutput(); }

INSTANTIATE_TEST_SUITE_P(waveOut, OutputDeviceContract,
                         ::testing::Values(OutputDeviceCase{"stereo16", &MakeDevice,
                                                            {FORMAT_PcmAudio, 44100, 2, 16, 0, 1}, 0.2},
                                           OutputDeviceCase{"mono8", &MakeDevice,
                                                            {FORMAT_PcmAudio, 22050, 1, 8, 0, 0}, 1.2}));

void FourNames(StringArray<char>* names) {
  for (const char* n : {"HDA Intel", "USB Audio", "usb audio", "Solo"}) names->Append(n);
}

// The framework bound, so the error texts and the preferences are there.
class WaveOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    device = new waveOutOutput(&FourNames);
    device->AddRef();
  }
  void TearDown() override {
    device->Close();
    device->Release();
    QorClient::Detach();
    unsetenv("QOR_LIBRARY_PATH");
  }
  std::string Text(const char16_t* name) {
    TString<unsigned short> value;
    if (device->GetString(W(name), &value) != 0) return "<none>";
    return testsupport::Narrow(value);
  }

  testsupport::ScopedHome home;
  waveOutOutput* device = nullptr;
};

TEST_F(WaveOutTest, BufferLengthGivesWholeBlocks) {
  const AudioFormatFields cd = {FORMAT_PcmAudio, 44100, 2, 16, 0, 1};
  const struct {
    int32_t ms;
    int result;
    uint32_t blocks;
  } cases[] = {
      {1200, 1, 13},  // 211680 bytes: 12.9 blocks
      {140, 1, 2},    // 24696 bytes
      {139, waveOutOutput::ErrorCode(kWaveOutBufferTooSmall), 0},  // 24516 bytes
      {25, waveOutOutput::ErrorCode(kWaveOutBufferTooSmall), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, device->OpenStep(cd, false, c.ms)) << c.ms;
    if (c.result == 1) {
      EXPECT_EQ(c.blocks * 16384, device->GetBufferSize()) << c.ms;
    }
    device->Close();
  }
}

TEST_F(WaveOutTest, ErrorSetHoldsItsFourTexts) {
  IErrorStrings* errors = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors),
                                         nullptr));
  ErrorEntry* e = errors->FindEntryByCode(waveOutOutput::ErrorCode(kWaveOutBufferTooSmall), nullptr);
  ASSERT_NE(nullptr, e);
  EXPECT_STREQ("WaveOut can not output sound with a buffer size as small as was specified. The buffer must be at "
               "least 8KB large",
               e->text);
  e = errors->FindEntryByCode(waveOutOutput::ErrorCode(kWaveOutCannotInitialize), nullptr);
  ASSERT_NE(nullptr, e);
  EXPECT_STREQ("WaveOut couldn't be initialized; there may not be any WaveOut drivers installed", e->text);
  errors->Release();
}

TEST_F(WaveOutTest, FormatRules) {
  const struct {
    AudioFormatFields format;
    int answer;
  } cases[] = {
      {{FORMAT_PcmAudio, 44100, 2, 16, 0, 1}, 1}, {{FORMAT_PcmAudio, 8000, 1, 8, 0, 0}, 1},
      {{FORMAT_PcmAudio, 44100, 2, 24, 0, 1}, 0}, {{FORMAT_PcmAudio, 44100, 2, 32, 1, 1}, 0},
      {{FORMAT_PcmAudio, 44100, 2, 8, 0, 1}, 0},  {{FORMAT_PcmAudio, 44100, 2, 16, 0, 0}, 0},
      {{FORMAT_ByteStream, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    AudioFormat* f = AudioFormat::Create(c.format);
    EXPECT_EQ(c.answer, device->CanHandle(f)) << c.format.bitsPerSample;
    f->Release();
  }
  AudioFormat* cd = AudioFormat::CreatePcm(44100, 2, 16);
  EXPECT_EQ(44101 * 16, device->RateFormat(cd));
  AudioFormat* bytes = AudioFormat::CreateByteStream();
  EXPECT_FALSE(device->Open(nullptr, bytes, 1.2));
  bytes->Release();
  ASSERT_TRUE(device->Open(nullptr, cd, 1.2));
  EXPECT_EQ(176400, device->GetBytesPerSecond());
  EXPECT_EQ(kPriorityTimeCritical, device->GetRealTimePriority(true));
  EXPECT_EQ(kPriorityAboveNormal, device->GetRealTimePriority(false));
  cd->Release();
}

TEST_F(WaveOutTest, DeviceListNumbersDuplicates) {
  int32_t count = 0;
  ASSERT_EQ(0, device->GetInt(W(u"numoutputdevices"), &count));
  EXPECT_EQ(5, count);
  const struct {
    const char16_t* name;
    const char* shown;
  } cases[] = {
      {u"outputdevice0", "Windows Wave Mapper"}, {u"outputdevice1", "HDA Intel"},
      {u"outputdevice2", "USB Audio1"},          {u"outputdevice0x3", "usb audio2"},
      {u"outputdevice04", "Solo"},               {u"outputdevice", "<none>"},
      {u"outputdevice5", "<none>"},              {u"outputdevice-1", "<none>"},
      {u"curoutputdevice", "Windows Wave Mapper"}, {u"modulename", "waveOutOutput"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, Text(c.name)) << testsupport::Narrow(TString<unsigned short>(W(c.name)));
  EXPECT_EQ(-21, device->SetString(W(u"curoutputdevice"), W(u"nothing")));
  EXPECT_EQ(0, device->SetString(W(u"curoutputdevice"), W(u"usb AUDIO2")));
  EXPECT_EQ("usb audio2", Text(u"curoutputdevice"));
  PropertyList rows;
  ASSERT_EQ(0, device->EnumProperties(&rows));
  ASSERT_EQ(11, rows.Count());
  EXPECT_EQ("outputdevice4", testsupport::Narrow(rows[9].name));
  EXPECT_EQ(0x41u, rows[10].flags);
}

TEST_F(WaveOutTest, SelectionIsSavedInItsSection) {
  IPrefs* prefs = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
  ASSERT_EQ(0, prefs->OpenSection(W(u"waveOutOutput"), true));
  EXPECT_EQ(0, device->LoadSettings(prefs));  // absent: the current name is written
  TString<unsigned short> stored;
  ASSERT_EQ(0, prefs->GetStringW(W(u"curoutputdevice"), stored));
  EXPECT_EQ("Windows Wave Mapper", testsupport::Narrow(stored));
  ASSERT_EQ(0, device->SetString(W(u"curoutputdevice"), W(u"Solo")));
  EXPECT_EQ(0, device->SaveSettings(prefs));
  waveOutOutput* again = new waveOutOutput(&FourNames);
  again->AddRef();
  EXPECT_EQ(0, again->LoadSettings(prefs));
  TString<unsigned short> shown;
  again->GetString(W(u"curoutputdevice"), &shown);
  EXPECT_EQ("Solo", testsupport::Narrow(shown));
  again->Release();
  prefs->Release();
}

TEST_F(WaveOutTest, PauseDuringADrainEndsItWithoutAReset) {
  AudioFormat* cd = AudioFormat::CreatePcm(44100, 2, 16);
  ASSERT_TRUE(device->Open(nullptr, cd, 0.5));
  std::vector<uint8_t> second(176400, 0);
  ASSERT_TRUE(device->Write(second.data(), device->GetBufferSize() / 2, nullptr));
  ASSERT_TRUE(device->Play());
  bool drained = false;
  std::thread drain([&] { drained = device->Drain(nullptr); });
  platform::SleepMs(20);
  EXPECT_TRUE(device->Pause());
  drain.join();
  EXPECT_TRUE(drained);
  EXPECT_LT(device->GetFreeSpace(), device->GetBufferSize());  // still queued: no reset
  cd->Release();
}

}  // namespace
