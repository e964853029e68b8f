// The waveOut device: the contract suite over the paced file sink, the buffer
// rules, the format rules, the device list and its saved selection.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

#include "audio/outputs/waveout/waveOutOutput.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Time.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/OutputDeviceContract.h"
#include "testsupport/audio/SettingsPageDocument.h"
#include "zb_test_paths.h"

namespace {

// Every device of this suite plays into a file: no sound card is needed.
struct FileSink {
  // The order of the members matters: the directory exists before a path is built in it, and the
  // variable is set from that path last. Destruction runs the other way, so sink goes before the
  // directory its path lies in.
  testsupport::ScopedTempDir dir;
  std::string path = dir / "waveout.raw";
  testsupport::ScopedEnv sink{"ZB2_AUDIO_SINK", ("file:" + path).c_str()};
};
// A namespace-scope object, so ZB2_AUDIO_SINK is set before main runs and thus before a test opens
// a device.
FileSink g_sink;

IOutputDevice* MakeDevice() { return new waveOutOutput(); }

// The last two numbers of each format are isFloat and isSigned: the 16-bit case is signed and the
// 8-bit case unsigned, as OpenStep refuses the opposite pairings.
INSTANTIATE_TEST_SUITE_P(
    waveOut, OutputDeviceContract,
    ::testing::Values(OutputDeviceCase{"stereo16", &MakeDevice, {FORMAT_PcmAudio, 44100, 2, 16, 0, 1}, 0.2},
                      OutputDeviceCase{"mono8", &MakeDevice, {FORMAT_PcmAudio, 22050, 1, 8, 0, 0}, 1.2}));

// USB Audio and usb audio differ in case alone, so the device list must treat them as duplicates,
// while the other two must keep their plain names.
void FourNames(StringArray<char>* names) {
  for (const char* n : {"HDA Intel", "USB Audio", "usb audio", "Solo"}) names->Append(n);
}

// The framework bound, so the error texts and the preferences are there.
class WaveOutTest : public ::testing::Test {
 protected:
  // The paths must be in the environment before Attach, and Attach must come before the device,
  // whose constructor asks the framework for its error strings.
  void SetUp() override {
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    device = new waveOutOutput(&FourNames);
    device->AddRef();
  }
  // The device goes before Detach because its destructor releases the error strings it got from
  // the framework.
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

// The turning point is one and a half blocks, 24576 bytes: 140 ms of CD audio (24696) rounds up to
// two full blocks, while 139 ms (24516) rounds to one, which is under the minimum, so the length
// is split in two instead.
TEST_F(WaveOutTest, BufferLengthGivesWholeBlocks) {
  const AudioFormatFields cd = {FORMAT_PcmAudio, 44100, 2, 16, 0, 1}, phone = {FORMAT_PcmAudio, 8000, 1, 16, 0, 1};
  const struct {
    const AudioFormatFields& format;
    int32_t ms;
    int result;
    uint32_t bufferBytes;
  } cases[] = {
      {cd, 1200, waveOutOutput::kOpened, 13 * 16384},  // 211680 bytes: 12.9 blocks
      {cd, 140, waveOutOutput::kOpened, 2 * 16384},    // 24696 bytes
      {cd, 139, waveOutOutput::kOpened, 2 * 12256},    // 24516 bytes: two blocks of half, whole frames
      {cd, 25, waveOutOutput::kOpened, 2 * 2204},      // 4408 bytes
      {phone, 1000, waveOutOutput::kOpened, 2 * 8000},
      {phone, 2000, waveOutOutput::kOpened, 2 * 16384},  // 32000 bytes: 1.95 blocks
      {phone, 25, waveOutOutput::kOpened, 2 * 200},
      {cd, 0, waveOutOutput::ErrorCode(kWaveOutBufferTooSmall), 0},  // under two frames
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, device->OpenStep(c.format, waveOutOutput::OpenKind::Real, c.ms)) << c.ms;
    // A failed open leaves the size of an earlier one in place, so the size is compared only after
    // success.
    if (c.result == waveOutOutput::kOpened) {
      EXPECT_EQ(c.bufferBytes, device->GetBufferSize()) << c.ms;
    }
    device->Close();
  }
}

// Every length the settings page's slider offers (25 to 2000 ms, as the seconds it sets) opens
// the device for CD audio and for 8 kHz mono, with a buffer of at most that length in whole frames;
// at the shortest and the default length (1.2 s) a whole buffer is written, and the shortest drains.
TEST_F(WaveOutTest, EveryLengthTheSettingsPageOffersOpensTheDevice) {
  for (const AudioFormatFields& f : {AudioFormatFields{FORMAT_PcmAudio, 44100, 2, 16, 0, 1},
                                     AudioFormatFields{FORMAT_PcmAudio, 8000, 1, 16, 0, 1}}) {
    AudioFormat* format = AudioFormat::Create(f);
    ASSERT_NE(nullptr, format);
    // One sample for each channel: 4 bytes for CD audio, 2 for 8 kHz mono.
    const uint32_t frame = uint32_t(f.channels * f.bitsPerSample / 8);
    int refused = 0;
    for (int ms = 25; ms <= 2000; ++ms) {
      const bool opened = device->Open(nullptr, format, ms / 1000.0);
      // The milliseconds are turned into whole frames before bytes, in the same order as OpenStep:
      // 25 ms at 44100 Hz is 1102 frames, or 4408 bytes.
      const uint32_t size = device->GetBufferSize(), asked = uint32_t(ms * f.sampleRate / 1000) * frame;
      // The buffer must split into two blocks of whole frames. It may exceed the length asked for
      // only in full 16384-byte blocks, since the block count is rounded to the nearest: 1200 ms
      // of CD audio asks for 211680 bytes and gets 212992.
      if (!opened || size % (2 * frame) != 0 || (size > asked && size % 16384 != 0)) {
        // Only the first five refusals are spelled out; the count still covers the rest and is
        // checked after the loop.
        if (refused++ < 5) ADD_FAILURE() << f.sampleRate << " Hz, " << ms << " ms: buffer " << size;
      }
      // A whole buffer fills each block exactly once, so Write can queue it all without waiting
      // for a block to come back.
      if (opened && (ms == 25 || ms == 1200)) {
        const std::vector<uint8_t> silence(size, f.bitsPerSample == 8 ? 0x80 : 0);
        EXPECT_TRUE(device->Play());
        EXPECT_TRUE(device->Write(silence.data(), size, nullptr)) << ms;
        if (ms == 25) {
          EXPECT_TRUE(device->Drain(nullptr));
        }
      }
      device->Close();
    }
    EXPECT_EQ(0, refused) << f.sampleRate << " Hz";
    format->Release();
  }
}

TEST_F(WaveOutTest, ErrorSetHoldsItsFourTexts) {
  IErrorStrings* errors = nullptr;
  ASSERT_EQ(0,
            QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr));
  // Codes run downwards from the registered base, so each text is found through ErrorCode and not
  // by a fixed number.
  ErrorEntry* e = errors->FindEntryByCode(waveOutOutput::ErrorCode(kWaveOutBufferTooSmall), nullptr);
  ASSERT_NE(nullptr, e);
  EXPECT_STREQ(
      "WaveOut can not output sound with a buffer size as small as was specified. The buffer must be at "
      "least 8KB large",
      e->text);
  e = errors->FindEntryByCode(waveOutOutput::ErrorCode(kWaveOutCannotInitialize), nullptr);
  ASSERT_NE(nullptr, e);
  EXPECT_STREQ("WaveOut couldn't be initialized; there may not be any WaveOut drivers installed", e->text);
  errors->Release();
}

// The refusals cover samples wider than 16 bits, floating point, signed 8-bit, unsigned 16-bit and
// a format that is not PCM. CanHandle only queries, so the device stays closed throughout the
// table.
TEST_F(WaveOutTest, FormatRules) {
  const struct {
    AudioFormatFields format;
    int answer;
  } cases[] = {
      {{FORMAT_PcmAudio, 44100, 2, 16, 0, 1}, waveOutOutput::kOpened},
      {{FORMAT_PcmAudio, 8000, 1, 8, 0, 0}, waveOutOutput::kOpened},
      {{FORMAT_PcmAudio, 44100, 2, 24, 0, 1}, waveOutOutput::kRefusedByRule},
      {{FORMAT_PcmAudio, 44100, 2, 32, 1, 1}, waveOutOutput::kRefusedByRule},
      {{FORMAT_PcmAudio, 44100, 2, 8, 0, 1}, waveOutOutput::kRefusedByRule},
      {{FORMAT_PcmAudio, 44100, 2, 16, 0, 0}, waveOutOutput::kRefusedByRule},
      {{FORMAT_ByteStream, 0, 0, 0, 0, 0}, waveOutOutput::kRefusedByRule},
  };
  for (const auto& c : cases) {
    AudioFormat* f = AudioFormat::Create(c.format);
    EXPECT_EQ(c.answer, device->CanHandle(f)) << c.format.bitsPerSample;
    f->Release();
  }
  AudioFormat* cd = AudioFormat::CreatePcm(44100, 2, 16);
  // The rating is the sample rate plus one, times the bits: 44101 * 16 = 705616.
  EXPECT_EQ(44101 * 16, device->RateFormat(cd));
  AudioFormat* bytes = AudioFormat::CreateByteStream();
  EXPECT_FALSE(device->Open(nullptr, bytes, 1.2));
  bytes->Release();
  ASSERT_TRUE(device->Open(nullptr, cd, 1.2));
  // 16 bits * 2 channels * 44100 Hz is 1411200 bits, or 176400 bytes, a second.
  EXPECT_EQ(176400, device->GetBytesPerSecond());
  EXPECT_EQ(kPriorityTimeCritical, device->GetRealTimePriority(true));
  EXPECT_EQ(kPriorityAboveNormal, device->GetRealTimePriority(false));
  cd->Release();
}

// Position 0 is the mapper, so the four names follow at 1 to 4 and the count is 5. The two USB
// names get the suffixes 1 and 2 in list order, each keeping its own case. An index may be written
// in hexadecimal or with leading zeros; a missing, negative or too large one finds nothing.
TEST_F(WaveOutTest, DeviceListNumbersDuplicates) {
  int32_t count = 0;
  ASSERT_EQ(0, device->GetInt(W(u"numoutputdevices"), &count));
  EXPECT_EQ(5, count);
  const struct {
    const char16_t* name;
    const char* shown;
  } cases[] = {
      {u"outputdevice0", "Windows Wave Mapper"},
      {u"outputdevice1", "HDA Intel"},
      {u"outputdevice2", "USB Audio1"},
      {u"outputdevice0x3", "usb audio2"},
      {u"outputdevice04", "Solo"},
      {u"outputdevice", "<none>"},
      {u"outputdevice5", "<none>"},
      {u"outputdevice-1", "<none>"},
      {u"curoutputdevice", "Windows Wave Mapper"},
      {u"modulename", "waveOutOutput"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.shown, Text(c.name)) << testsupport::Narrow(TString<unsigned short>(W(c.name)));
  // A name that is not in the list is refused, and the lookup ignores case but wants the number
  // suffix that is shown. The text read back is the list's own spelling, not the caller's.
  EXPECT_EQ(kErrOutOfRange, device->SetString(W(u"curoutputdevice"), W(u"nothing")));
  EXPECT_EQ(0, device->SetString(W(u"curoutputdevice"), W(u"usb AUDIO2")));
  EXPECT_EQ("usb audio2", Text(u"curoutputdevice"));
  PropertyList rows;
  ASSERT_EQ(0, device->EnumProperties(&rows));
  // Four module rows, the device count, five devices and the selection make 11. The devices take
  // rows 5 to 9, so row 9 is outputdevice4 and row 10 the selection.
  ASSERT_EQ(11, rows.Count());
  EXPECT_EQ("outputdevice4", testsupport::Narrow(rows[9].name));
  EXPECT_EQ(kPropSettable | kPropString, rows[10].flags);
}

TEST_F(WaveOutTest, PropertiesAnswerByTypeAndListInOrder) {
  PropertyList rows;
  ASSERT_EQ(0, device->EnumProperties(&rows));
  const struct {
    const char* name;
    uint32_t flags;
    const char* help;
  } kListed[] = {
      {"modulename", kPropModuleInfo | kPropString, "the name of this audio component"},
      {"moduledescription", kPropModuleInfo | kPropString, "the human readable name of this audio component"},
      {"modulecopyright", kPropModuleInfo | kPropString, "the owner of the copyright of this audio component"},
      {"moduleversion", kPropModuleInfo | kPropDouble, "the revision number of this audio component"},
      {"numoutputdevices", kPropBuffer | kPropInt,
       "the number of different audio devices this output module can send sound to"},
      {"outputdevice0", kPropBuffer | kPropString,
       "the name of each audio device this output module can send sound to"},
  };
  // Only the start of the list is compared here; the other devices and the selection come after
  // these six rows.
  ASSERT_GE(rows.Count(), int(std::size(kListed)));
  for (size_t i = 0; i < std::size(kListed); ++i) {
    SCOPED_TRACE(kListed[i].name);
    EXPECT_EQ(kListed[i].name, testsupport::Narrow(rows[int(i)].name));
    EXPECT_EQ(kListed[i].flags, rows[int(i)].flags);
    EXPECT_EQ(kListed[i].help, testsupport::Narrow(rows[int(i)].help));
  }
  EXPECT_EQ("the name of the output devices that this module is currently set to send sound to",
            testsupport::Narrow(rows[rows.Count() - 1].help));

  double version = 0;
  EXPECT_EQ(0, device->GetDouble(W(u"ModuleVersion"), &version));
  EXPECT_EQ(1.0, version);
  int32_t number = 0;
  TString<unsigned short> text;
  // A property asked for by the wrong type counts as not found, the same answer as for an unknown
  // name, and so does setting one that is read-only.
  EXPECT_EQ(kErrNotFound, device->GetDouble(W(u"numoutputdevices"), &version));
  EXPECT_EQ(kErrNotFound, device->GetInt(W(u"curoutputdevice"), &number));
  EXPECT_EQ(kErrInvalidParameter, device->GetString(nullptr, &text));
  EXPECT_EQ(kErrInvalidParameter, device->GetString(W(u"modulename"), nullptr));
  EXPECT_EQ(kErrNotFound, device->SetString(W(u"modulename"), W(u"x")));
  // The name is a settable one, so a null value is judged as a device name that matches nothing.
  EXPECT_EQ(kErrOutOfRange, device->SetString(W(u"curoutputdevice"), nullptr));
  EXPECT_EQ(kErrNotFound, device->SetInt(W(u"numoutputdevices"), 1));
  EXPECT_EQ(kErrNotFound, device->SetDouble(W(u"moduleversion"), 2.0));
  // Starts as a non-null pointer, so the check below proves that a refused interface clears the
  // caller's pointer.
  void* face = &face;
  EXPECT_EQ(kErrUnknownType, device->QueryInterface(IID_ModuleSettings, &face, true, nullptr));
  EXPECT_EQ(nullptr, face);
}

// What is stored is the display name, not the position, so the second device must be given the
// same names for the text to be found again.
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
  // A new device starts on the mapper, so seeing Solo afterwards shows that the value came from
  // the preferences.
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
  // Half of the buffer, so Write returns although the device is still paused and no block can come
  // back. Here 0.5 s gives 5 blocks (81920 bytes); the 40960 written queue two blocks and half
  // fill a third, which Drain completes with silence.
  ASSERT_TRUE(device->Write(second.data(), device->GetBufferSize() / 2, nullptr));
  ASSERT_TRUE(device->Play());
  bool drained = false;
  std::atomic<bool> returned{false};
  std::thread drain([&] {
    drained = device->Drain(nullptr);
    returned = true;
  });
  // A pause that comes before the drain has begun (a loaded machine) only
  // pauses the device, and the drain would then wait for ever: pause again
  // until the drain has returned.
  do {
    // About 0.28 s of sound is queued (49152 bytes), so a pause after 20 ms normally meets a drain
    // that is still waiting.
    platform::SleepMs(20);
    EXPECT_TRUE(device->Pause());
  } while (!returned);
  drain.join();
  EXPECT_TRUE(drained);
  // After a reset or a finished drain the whole buffer would be free again.
  EXPECT_LT(device->GetFreeSpace(), device->GetBufferSize());  // still queued: no reset
  cd->Release();
}

TEST_F(WaveOutTest, TheClassHandsOutItsSettingsPage) {
  testsupport::ExpectSettingsPage(CLSID_WaveOutOutput, "dlgs.xml", "teamzimbrel/zimbrel2_waveoutprefs/1.0",
                                  "waveOutOutput", "0,0,0,110",
                                  {
                                      {"devicepicker", "200,-200,400,-180"},
                                      {"buffersize", "200,-160,400,-146"},
                                      {"RealtimeCheckbox", "200,-122,200,-107"},
                                      {"Realtime_title", "-200,-155,-200,-145"},
                                  });
  // The settings page is not reached by creating the class with the settings interface; that
  // request is refused.
  void* other = nullptr;
  EXPECT_EQ(kErrUnknownType, QorClient::CreateInstance(CLSID_WaveOutOutput, IID_ModuleSettings, &other, nullptr));
}

}  // namespace
