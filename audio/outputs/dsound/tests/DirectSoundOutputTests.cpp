// The DirectSound device: the contract suite over the paced file sink, buffer
// sizes, byte-identical playback in real time, drain and pause, the volume
// and pan mapping, the command thread and its event pool, the device list,
// the settings, the error set and the settings page.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/outputs/dsound/DirectSoundOutput.h"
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
  // Order matters: the members are built as declared, so the directory exists before the path is
  // formed, and the path before the environment variable takes it.
  testsupport::ScopedTempDir dir;
  std::string path = dir / "dsound.raw";
  testsupport::ScopedEnv sink{"ZB2_AUDIO_SINK", ("file:" + path).c_str()};
};
FileSink g_sink;

// The library's command thread, as its attach makes it.
class CommandThreadEnvironment : public ::testing::Environment {
 public:
  // A failed start here is fatal, so gtest runs none of the tests. The framework also owns the
  // registered environment and deletes it.
  void SetUp() override { ASSERT_TRUE(StartDirectSoundCommands()); }
  void TearDown() override { StopDirectSoundCommands(); }
};
const ::testing::Environment* const g_commands = ::testing::AddGlobalTestEnvironment(new CommandThreadEnvironment);

// The device is handed out with a count of 0, so whoever receives it must count it first.
IOutputDevice* MakeDevice() { return new DirectSoundOutput(); }

INSTANTIATE_TEST_SUITE_P(
    DirectSound, OutputDeviceContract,
    ::testing::Values(OutputDeviceCase{"stereo16", &MakeDevice, {FORMAT_PcmAudio, 44100, 2, 16, 0, 1}, 1.2},
                      OutputDeviceCase{"mono8", &MakeDevice, {FORMAT_PcmAudio, 22050, 1, 8, 0, 0}, 0.3}));

// One frame is 2 channels × 2 bytes = 4 bytes and one second is 176400 bytes; the byte counts in
// the tests below follow from these two.
const AudioFormatFields kCd = {FORMAT_PcmAudio, 44100, 2, 16, 0, 1};

// A device of the suite's own, counted, closed and released at the end.
class DirectSoundTest : public ::testing::Test {
 protected:
  // The constructor leaves the count at 0; AddRef makes the fixture the owner, so the Release in
  // TearDown is the one that destroys the device.
  void SetUp() override {
    device = new DirectSoundOutput(enumerate);
    device->AddRef();
  }
  void TearDown() override {
    device->Close();
    device->Release();
  }
  // The format is released whether or not the open succeeds, so a failing test leaks nothing and
  // the device must not lean on the caller's count.
  bool OpenCd(double seconds) {
    AudioFormat* f = AudioFormat::Create(kCd);
    bool ok = device->Open(nullptr, f, seconds);
    f->Release();
    return ok;
  }
  std::string Text(const char16_t* name) {
    TString<unsigned short> value;
    if (device->GetString(W(name), &value) != 0) return "<none>";
    return testsupport::Narrow(value);
  }
  // The enumerator is a constructor argument, so changing it takes a new device. SetUp is virtual:
  // called from a derived fixture, this would run that fixture's whole set-up again, not just the
  // construction.
  void Reset(DirectSoundEnumerator e) {
    device->Release();
    enumerate = e;
    SetUp();
  }

  DirectSoundEnumerator enumerate = nullptr;
  DirectSoundOutput* device = nullptr;
};

TEST_F(DirectSoundTest, BufferBytesFollowTheLengthAndFormat) {
  // The division by 1000 comes before the multiplication by the frame size, which keeps a buffer
  // at whole frames: 333 ms at 22050 Hz is 7342.65 frames, cut to 7342. For 1200 ms of CD audio it
  // is 52920 frames × 4 bytes = 211680.
  const struct {
    AudioFormatFields format;
    int32_t ms;
    uint32_t bytes;
  } cases[] = {
      {kCd, 1200, 211680},
      {kCd, DirectSoundOutput::kTrialMs, 17640},
      {{FORMAT_PcmAudio, 48000, 2, 24, 0, 1}, 1000, 288000},  // 3 bytes a sample
      {{FORMAT_PcmAudio, 22050, 1, 8, 0, 0}, 333, 7342},      // frames truncated first
      {kCd, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.bytes, DirectSoundOutput::BufferBytes(c.format, c.ms)) << c.format.bitsPerSample << " " << c.ms;
  // The length given in seconds must arrive as exactly 1200 ms; 1199 ms would make 52875 frames,
  // or 211500 bytes.
  ASSERT_TRUE(OpenCd(1.2));
  EXPECT_EQ(211680u, device->GetBufferSize());
  EXPECT_EQ(211680u, device->Buffer().Size());
  EXPECT_EQ(176400, device->GetBytesPerSecond());
  EXPECT_FALSE(device->WriteBlocks());
}

// A signal every byte of which tells its position, so a lost, doubled or
// moved byte shows.
std::vector<uint8_t> Signal(size_t bytes) {
  std::vector<uint8_t> s(bytes);
  // Or-ing in 1 keeps every byte from being zero, so silence out of the ring can't pass for audio.
  // The i / 251 term shifts the pattern, which would otherwise repeat every 256 bytes: byte 1 is
  // 7, byte 257 is 1800 cut to 8, then 9.
  for (size_t i = 0; i < bytes; ++i) s[i] = uint8_t((i * 7 + i / 251) | 1);
  return s;
}

TEST_F(DirectSoundTest, PlaybackIntoTheFileSinkIsByteIdenticalAndInRealTime) {
  // All tests here share one sink file, so what earlier ones left in it is measured first and
  // skipped in the comparison.
  const size_t existing = testsupport::ReadFileBytes(g_sink.path).size();
  // 352800 bytes against a ring of 211680: the write position has to wrap round, so a fault at the
  // seam would show in the comparison.
  const std::vector<uint8_t> signal = Signal(2 * 176400);  // 2 s
  ASSERT_TRUE(OpenCd(1.2));
  const int64_t start = platform::PerformanceCounter();
  size_t sent = 0;
  bool playing = false;
  while (sent < signal.size()) {
    uint32_t free = device->GetFreeSpace();
    // Rounds down to whole 4-byte frames, as the play cursor may leave any number of bytes free:
    // 1027 becomes 1024. Zero means the ring has no room yet and the loop just waits.
    uint32_t n = uint32_t(std::min<size_t>(free, signal.size() - sent)) / 4 * 4;
    if (n > 0) {
      ASSERT_TRUE(device->Write(signal.data() + sent, n, nullptr));
      sent += n;
    }
    // Playing starts only after the first write has filled the ring. Started earlier, the ring
    // would send silence ahead of the signal and the comparison from the first byte would fail.
    if (!playing) {
      ASSERT_TRUE(device->Play());
      playing = true;
    }
    // In 5 ms about 882 bytes are played, far less than the ring holds, so the writer stays well
    // ahead of the play cursor.
    platform::SleepMs(5);
  }
  // When the last byte has been written, up to 1.2 s of audio is still in the ring; closing
  // without this wait would cut it off.
  ASSERT_TRUE(device->Drain(nullptr));
  // The counter is taken as nanoseconds, hence the division by 1e9.
  const double seconds = double(platform::PerformanceCounter() - start) / 1e9;
  // The device is closed before the file is read. TearDown closes it once more, so Close has to
  // bear being called twice.
  device->Close();
  // The signal lasts 2 s; the limit leaves a tenth of a second of slack.
  EXPECT_GE(seconds, 1.9);  // paced: never faster than the audio lasts

  const std::string played = testsupport::ReadFileBytes(g_sink.path).substr(existing);
  // Must be fatal: the memcmp below reads the signal's full length out of the played bytes.
  ASSERT_GE(played.size(), signal.size());
  EXPECT_EQ(0, std::memcmp(played.data(), signal.data(), signal.size())) << "the played bytes differ";
  // After the audio the ring ran on over silence.
  EXPECT_EQ(std::string::npos, played.find_first_not_of('\0', signal.size()));
}

TEST_F(DirectSoundTest, APauseDuringADrainStopsTheBuffer) {
  ASSERT_TRUE(OpenCd(1.0));
  // Half of a one-second ring is 88200 bytes, or 0.5 s of audio: long enough for a pause to arrive
  // while the drain is still waiting.
  std::vector<uint8_t> half(device->GetBufferSize() / 2, 0x11);
  ASSERT_TRUE(device->Write(half.data(), uint32_t(half.size()), nullptr));
  ASSERT_TRUE(device->Play());
  // Only the flag polled by the loop has to be atomic; the result is read after the join, which
  // orders it behind the thread's write.
  bool drained = false;
  std::atomic<bool> returned{false};
  std::thread drain([&] {
    drained = device->Drain(nullptr);
    returned = true;
  });
  // A pause before the drain has begun only stops the buffer (and the drain
  // would wait): pause again until the drain has returned.
  do {
    platform::SleepMs(20);
    EXPECT_TRUE(device->Pause());
  } while (!returned);
  drain.join();
  // A drain cut short by a pause still answers true, unlike one ended by the stop event, which
  // answers false further down.
  EXPECT_TRUE(drained);
  EXPECT_FALSE(device->Buffer().IsPlaying());

  // A drain that completes leaves the ring running over silence; the stop
  // event ends one at once.
  ASSERT_TRUE(device->Play());
  EXPECT_TRUE(device->Drain(nullptr));
  EXPECT_TRUE(device->Buffer().IsPlaying());
  EXPECT_EQ(device->GetBufferSize(), device->GetFreeSpace());
  ASSERT_TRUE(device->Write(half.data(), uint32_t(half.size()), nullptr));
  // The event is manual-reset and already set, so the drain finds it signalled on entry and gives
  // up although half a ring of audio is held.
  platform::Event stop(platform::EventReset::Manual, platform::EventStart::Set);
  EXPECT_FALSE(device->Drain(&stop));
}

TEST_F(DirectSoundTest, AFullRingIsNotReadAsAnEmptyOne) {
  ASSERT_TRUE(OpenCd(0.5));
  const uint32_t size = device->GetBufferSize();
  ASSERT_EQ(size, device->GetFreeSpace());
  // Filling the ring brings the write position back to where it began, so the distance to the play
  // cursor is the same for a full ring as for an empty one. The positions alone can't decide; the
  // device has to remember which case it is in.
  std::vector<uint8_t> all(size, 0x22);
  ASSERT_TRUE(device->Write(all.data(), size, nullptr));  // stopped: nothing is taken
  EXPECT_EQ(0u, device->GetFreeSpace());
  // The flush moves the answer from 0 to the full size, with the buffer never having been started.
  EXPECT_TRUE(device->Flush());
  EXPECT_EQ(size, device->GetFreeSpace());
}

TEST_F(DirectSoundTest, VolumeAndPanMapToHundredthsOfADecibel) {
  // The mapping is 1000 × log2(volume), so each halving takes off 10 dB: 0.5 gives -1000 and 0.25
  // gives -2000. 0.7 gives -514.57, cut toward zero to -514 and not rounded. Zero and negative
  // volumes have no usable logarithm and get the lowest value.
  const struct {
    double volume;
    int32_t db;
  } cases[] = {
      {0.0, -10000},
      {0.5, -1000},
      {1.0, 0},
      {0.25, -2000},
      {std::pow(2.0, -10), -10000},
      {0.7, -514},
      // Below the smallest step: the quietest value (a fade goes on to silence).
      {std::pow(2.0, -11), -10000},
      {1e-9, -10000},
      {-1.0, -10000},
  };
  for (const auto& c : cases) EXPECT_EQ(c.db, DirectSoundOutput::VolumeToHundredthsDb(c.volume)) << c.volume;
  ASSERT_TRUE(OpenCd(0.5));
  EXPECT_TRUE(device->SetVolume(0.5));
  EXPECT_EQ(-1000, device->Buffer().GetVolume());
  EXPECT_TRUE(device->SetVolume(1e-6));
  EXPECT_EQ(-10000, device->Buffer().GetVolume());
  EXPECT_FALSE(device->SetVolume(2.0));  // above unity is out of the buffer's range
  // NaN compares false with every bound, so a range check written as "below or above" would let it
  // through; the device must refuse it all the same.
  EXPECT_FALSE(device->SetVolume(std::nan("")));
  EXPECT_TRUE(device->SetBalance(-1.0));
  EXPECT_EQ(-10000, device->Buffer().GetPan());
  // Balance is linear, -1..1 scaled by 10000: 0.25 becomes 2500, and 1.5 would be 15000, beyond
  // the range.
  EXPECT_TRUE(device->SetBalance(0.25));
  EXPECT_EQ(2500, device->Buffer().GetPan());
  EXPECT_FALSE(device->SetBalance(1.5));

  uint16_t left = 0, right = 0;
  // -1000 hundredths is -10 dB, an amplitude of 10^(-10/20) = 0.3162 or about 20724 of 65535; the
  // tolerance of 40 covers the factor being shortened to 0.316.
  platform::LoopAudioDevice::Gains(-1000, 0, &left, &right);  // -10 dB on both
  EXPECT_NEAR(65535 * 0.316, left, 40);
  EXPECT_EQ(left, right);
  // Full pan takes 100 dB off the left side: 65535 × 0.00001 is less than one step and has to come
  // out as 0, while the right side keeps full gain.
  platform::LoopAudioDevice::Gains(0, 10000, &left, &right);  // right only
  EXPECT_EQ(0, left);
  EXPECT_EQ(65535, right);
}

TEST_F(DirectSoundTest, BuffersAreCreatedAndStartedOnTheCommandThread) {
  DirectSoundCommandThread* commands = DirectSoundCommands();
  ASSERT_NE(nullptr, commands);
  // The device's recorded thread numbers start at 0, so a command thread numbered 0 would let the
  // comparisons below pass without anything having run.
  ASSERT_NE(0u, commands->ThreadId());
  ASSERT_TRUE(OpenCd(0.5));
  EXPECT_EQ(commands->ThreadId(), device->CreatedOnThread());
  EXPECT_NE(platform::CurrentThreadId(), device->CreatedOnThread());
  ASSERT_TRUE(device->Play());
  EXPECT_EQ(commands->ThreadId(), device->StartedOnThread());
  EXPECT_TRUE(device->Buffer().IsPlaying());
  EXPECT_TRUE(device->Pause());
  EXPECT_FALSE(device->Buffer().IsPlaying());
}

TEST(DirectSoundCommandsTest, CallersAtOnceAreEachAnsweredAndThePoolKeepsOneSpareBlock) {
  DirectSoundCommandThread* commands = DirectSoundCommands();
  ASSERT_NE(nullptr, commands);
  // Eight callers at once, each creating a buffer of its own.
  std::vector<std::thread> callers;
  std::atomic<int> created{0};
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&] {
      // Both the buffer and the command live on the caller's stack and the command thread works on
      // them by pointer, so Run must not return before that thread is done with them.
      platform::LoopAudioDevice buffer;
      DirectSoundCommand create;
      create.kind = DirectSoundCommand::kCreateBuffer;
      create.buffer = &buffer;
      create.format.sampleRate = 8000;
      create.format.channels = 1;
      create.bytes = 1600;
      if (commands->Run(&create) && buffer.IsCreated()) ++created;
      // The command thread writes its number back into the caller's command, which shows that all
      // eight creations ran on the one thread.
      EXPECT_EQ(commands->ThreadId(), create.ranOnThread);
    });
  // The joins come before the count and the pool are read, as callers still running could hold
  // events.
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(8, created.load());
  EXPECT_LE(commands->Pool().BlockCount(), 1);  // every event returned: one idle block at most

  // A burst that needs eight events at once makes two blocks; giving them all
  // back keeps one and frees the other.
  EventPool pool;
  std::vector<EventPool::Slot*> slots;
  // A block holds four events, so the fifth Take needs a second block and the eighth uses up the
  // last free event.
  for (int i = 0; i < 8; ++i) slots.push_back(pool.Take());
  EXPECT_EQ(2, pool.BlockCount());
  EXPECT_EQ(0, pool.FreeCount());
  // The first and last events taken lie in different blocks, so handing all eight back empties
  // both.
  EXPECT_NE(slots[0]->block, slots[7]->block);
  for (EventPool::Slot* s : slots) pool.GiveBack(s);
  EXPECT_EQ(1, pool.BlockCount());
  // Four free events are one whole block: the spare was kept complete and the other block's events
  // no longer count.
  EXPECT_EQ(4, pool.FreeCount());
  EventPool::Slot* again = pool.Take();
  EXPECT_EQ(1, pool.BlockCount());  // the spare is used again
  pool.GiveBack(again);
}

// A thread starter that never yields a thread, to stand for the system refusing one.
std::unique_ptr<platform::Thread> NoThread(platform::ThreadProc, void*) { return nullptr; }

TEST(DirectSoundCommandsTest, AThreadThatCannotStartFailsTheStartAndNobodyWaits) {
  // Takes away the thread shared by the whole program, so it must be started again at the end. The
  // checks in between are non-fatal ones: an ASSERT that failed would return early and leave later
  // tests without a command thread.
  StopDirectSoundCommands();
  EXPECT_FALSE(StartDirectSoundCommands(&NoThread));
  EXPECT_EQ(nullptr, DirectSoundCommands());
  // Constructing a device needs no command thread; only opening does, and that is where the
  // failure is reported.
  DirectSoundOutput* device = new DirectSoundOutput();
  device->AddRef();
  AudioFormat* f = AudioFormat::Create(kCd);
  EXPECT_FALSE(device->Open(nullptr, f, 0.5));  // answered at once, without a thread
  EXPECT_EQ(DirectSoundOutput::ErrorCode(kDsCannotInitialize), device->OpenStep(kCd, true));
  f->Release();
  device->Release();
  ASSERT_TRUE(StartDirectSoundCommands());
}

// The enumerations the device-list tests see.
bool TwoCards(std::vector<DirectSoundDeviceInfo>* d) {
  *d = {{"Primary Sound Driver", false, 0}, {"Card", true, 0}, {"card", true, 7}, {"Solo", true, 0}};
  return true;
}
bool PrimaryOnly(std::vector<DirectSoundDeviceInfo>* d) {
  *d = {{"Primary Sound Driver", false, 0}};
  return true;
}
bool Nothing(std::vector<DirectSoundDeviceInfo>* d) {
  d->clear();
  // An empty list is still a successful listing, so the open step has to recognise it by its
  // contents and not by the enumerator's answer.
  return true;
}
std::atomic<int> g_listings{0};
bool SoloGoes(std::vector<DirectSoundDeviceInfo>* d) {
  TwoCards(d);
  // The counter is 0 at the first call, which gives the full list; every later call drops the last
  // entry, Solo.
  if (g_listings++ > 0) d->pop_back();  // unplugged after the list was made
  return true;
}

TEST_F(DirectSoundTest, DeviceListSelectionAndOpenErrors) {
  Reset(&TwoCards);
  int32_t count = 0;
  ASSERT_EQ(0, device->GetInt(W(u"numoutputdevices"), &count));
  EXPECT_EQ(4, count);
  // "Card" and "card" count as the same name because case is ignored, so each gets a digit in list
  // order but keeps its own spelling; "Solo" is unique and stays bare. The position in a property
  // name may be written in hex (0x2), and position 4 is past the end of four devices.
  const struct {
    const char16_t* name;
    const char* shown;
  } names[] = {
      {u"outputdevice0", "Primary Sound Driver"},
      {u"outputdevice1", "Card1"},
      {u"outputdevice0x2", "card2"},
      {u"outputdevice3", "Solo"},
      {u"outputdevice4", "<none>"},
      {u"curoutputdevice", "Primary Sound Driver"},
      {u"modulename", "DirectSoundOutput"},
      {u"moduledescription", "DirectSound Audio Output"},
  };
  for (const auto& n : names) EXPECT_EQ(n.shown, Text(n.name)) << n.shown;

  // The entry shown with the digit 2 opens the second "card" of the
  // enumeration: here a device the platform does not have.
  const struct {
    const char16_t* select;
    int answer;
    int platformDevice;
  } opens[] = {
      {u"CARD1", DirectSoundOutput::kOpened, 0},
      {u"card2", DirectSoundOutput::ErrorCode(kDsDriverFailed), -1},
      {u"Primary Sound Driver", DirectSoundOutput::kOpened, 0},
  };
  // The selection is matched by the shown name, digit included and case ignored. A trial is enough
  // to see which platform device was reached; -1 marks the row where none is expected.
  for (const auto& o : opens) {
    ASSERT_EQ(0, device->SetString(W(u"curoutputdevice"), W(o.select)));
    EXPECT_EQ(o.answer, device->OpenStep(kCd, true)) << testsupport::Narrow(TString<unsigned short>(W(o.select)));
    if (o.platformDevice >= 0) {
      EXPECT_EQ(o.platformDevice, device->OpenedPlatformDevice());
    }
  }
  // The two refusals differ: a name not in the list is out of range for a settable property, while
  // the count can't be set and is answered as not found.
  EXPECT_EQ(kErrOutOfRange, device->SetString(W(u"curoutputdevice"), W(u"nothing")));
  EXPECT_EQ(kErrNotFound, device->SetString(W(u"numoutputdevices"), W(u"1")));

  // The primary driver alone counts as having no devices, the same as an empty list, both for a
  // trial and for a real open.
  Reset(&PrimaryOnly);
  EXPECT_EQ(DirectSoundOutput::ErrorCode(kDsNoDevices), device->OpenStep(kCd, true));
  Reset(&Nothing);
  EXPECT_EQ(DirectSoundOutput::ErrorCode(kDsNoDevices), device->OpenStep(kCd, false));
  EXPECT_EQ("", Text(u"curoutputdevice"));
  // Must be zeroed before the new device is made, so that its first listing still contains Solo
  // and the selection below succeeds.
  g_listings = 0;
  Reset(&SoloGoes);
  ASSERT_EQ(0, device->SetString(W(u"curoutputdevice"), W(u"solo")));
  // The open step reads the devices afresh and looks the selected one up again, so a device gone
  // since the selection gives its own error and not the one for a failed driver.
  EXPECT_EQ(DirectSoundOutput::ErrorCode(kDsDeviceNotFound), device->OpenStep(kCd, true));
}

TEST_F(DirectSoundTest, FormatsAndFloatingPoint) {
  const AudioFormatFields flt = {FORMAT_PcmAudio, 44100, 2, 32, 1, 1};
  AudioFormat* f = AudioFormat::Create(flt);
  EXPECT_EQ(0, device->CanHandle(f));  // refused until enabled
  // Any nonzero value is stored as 1, which the read-back shows.
  EXPECT_EQ(0, device->SetInt(W(u"enablefloatingpoint"), 5));
  int32_t on = 0;
  ASSERT_EQ(0, device->GetInt(W(u"enablefloatingpoint"), &on));
  EXPECT_EQ(1, on);
  EXPECT_EQ(1, device->CanHandle(f));
  f->Release();
  // A format that isn't PCM is refused by the query and the open alike, and always counts as
  // different, so it can't be mistaken for the device's current one.
  AudioFormat* bytes = AudioFormat::CreateByteStream();
  EXPECT_EQ(0, device->CanHandle(bytes));
  EXPECT_FALSE(device->Open(nullptr, bytes, 1.0));
  EXPECT_TRUE(device->FormatDiffers(bytes));
  bytes->Release();
  AudioFormat* cd = AudioFormat::Create(kCd);
  EXPECT_EQ(44101 * 16, device->RateFormat(cd));
  ASSERT_TRUE(device->Open(nullptr, cd, 0.5));
  EXPECT_FALSE(device->FormatDiffers(cd));
  EXPECT_EQ(kPriorityTimeCritical, device->GetRealTimePriority(true));
  EXPECT_EQ(kPriorityAboveNormal, device->GetRealTimePriority(false));
  cd->Release();

  // A format change plays out what is held, then the ring takes the new format.
  AudioFormat* mono = AudioFormat::CreatePcm(22050, 1, 16);
  ASSERT_TRUE(device->Play());
  EXPECT_TRUE(device->ChangeFormat(mono));
  EXPECT_FALSE(device->FormatDiffers(mono));
  // The length asked for at the open, 500 ms, outlives the change and only the bytes are worked
  // out anew: 11025 frames × 2 bytes = 22050, against 88200 for the CD format.
  EXPECT_EQ(DirectSoundOutput::BufferBytes(*mono, 500), device->GetBufferSize());
  EXPECT_EQ(device->GetBufferSize(), device->Buffer().Size());
  mono->Release();
}

// The framework bound: the error texts, the preferences and the library's page.
class DirectSoundBoundTest : public DirectSoundTest {
 protected:
  // The order is needed: the variables are set ahead of Attach, and the device is made after it,
  // so that it is constructed with the framework already bound.
  void SetUp() override {
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    DirectSoundTest::SetUp();
  }
  // The reverse of the set-up: the device is released while the framework is still attached.
  void TearDown() override {
    DirectSoundTest::TearDown();
    QorClient::Detach();
    unsetenv("QOR_LIBRARY_PATH");
  }
  // As a member it is in place before SetUp runs and stays until after TearDown, so it covers the
  // whole time the framework is attached.
  testsupport::ScopedHome home;
};

TEST_F(DirectSoundBoundTest, PropertiesListInOrderWithTheirHelp) {
  PropertyList rows;
  ASSERT_EQ(0, device->EnumProperties(&rows));
  const char* const kNames[] = {"modulename",       "moduledescription", "modulecopyright", "moduleversion",
                                "numoutputdevices", "outputdevice0",     "outputdevice1",   "curoutputdevice"};
  // Fatal, because the loop and the checks below index the rows by fixed positions. Two
  // outputdevice rows appear here: the primary driver and the file sink.
  ASSERT_EQ(int(std::size(kNames)), rows.Count());  // enablefloatingpoint is not listed
  for (size_t i = 0; i < std::size(kNames); ++i) EXPECT_EQ(kNames[i], testsupport::Narrow(rows[int(i)].name));
  EXPECT_EQ(kPropBuffer | kPropInt, rows[4].flags);
  EXPECT_EQ(kPropSettable | kPropString, rows[7].flags);
  EXPECT_EQ("the name of each audio device this output module can send sound to", testsupport::Narrow(rows[5].help));
  double version = 0;
  EXPECT_EQ(0, device->GetDouble(W(u"moduleversion"), &version));
  EXPECT_EQ(1.0, version);

  // The texts are looked up through the framework's table by code, so this also checks that the
  // device registered its set there and that the positions still match the enum.
  IErrorStrings* errors = nullptr;
  ASSERT_EQ(0,
            QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr));
  const struct {
    int index;
    const char* text;
  } texts[] = {
      {kDsCannotInitialize, "DirectSound couldn't be initialized; there may not be any DirectSound drivers installed"},
      {kDsDeviceNotFound,
       "the DirectSound device that is selected to be the current output device could not be found. You may need to "
       "select a new output device"},
      {kDsNoDevices, "no DirectSound devices found - is there a sound output device installed?"},
  };
  for (const auto& t : texts) {
    ErrorEntry* e = errors->FindEntryByCode(DirectSoundOutput::ErrorCode(t.index), nullptr);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ(t.text, e->text);
  }
  errors->Release();
}

TEST_F(DirectSoundBoundTest, SettingsAreSavedInTheModulesSection) {
  IPrefs* prefs = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
  ASSERT_EQ(0, prefs->OpenSection(W(u"DirectSoundOutput"), true));
  EXPECT_EQ(0, device->LoadSettings(prefs));  // absent: the current name is written, floats stay off
  TString<unsigned short> stored;
  // Read straight from the preferences, which shows that loading wrote the missing entry and did
  // not merely keep a default in the device.
  ASSERT_EQ(0, prefs->GetStringW(W(u"curoutputdevice"), stored));
  EXPECT_EQ("Primary Sound Driver", testsupport::Narrow(stored));
  ASSERT_EQ(0, device->SetInt(W(u"enablefloatingpoint"), 1));
  // The file sink is listed under the same text as the environment variable holds, so that text
  // serves as the device name to select.
  std::string sinkName = "file:" + g_sink.path;
  TString<unsigned short> sinkText;
  sinkText.AssignA(sinkName.c_str());
  ASSERT_EQ(0, device->SetString(W(u"curoutputdevice"), sinkText.Chars()));
  EXPECT_EQ(0, device->SaveSettings(prefs));
  bool flag = false;
  ASSERT_EQ(0, prefs->GetBool(W(u"enablefloatingpoint"), flag));
  EXPECT_TRUE(flag);
  // A second device starts from its defaults, so the values it shows after loading can only have
  // come from the preferences.
  DirectSoundOutput* again = new DirectSoundOutput();
  again->AddRef();
  EXPECT_EQ(0, again->LoadSettings(prefs));
  int32_t on = 0;
  again->GetInt(W(u"enablefloatingpoint"), &on);
  EXPECT_EQ(1, on);
  TString<unsigned short> shown;
  again->GetString(W(u"curoutputdevice"), &shown);
  EXPECT_EQ(sinkName, testsupport::Narrow(shown));
  // Released by hand, as the fixture knows only its own device; the preferences follow, both
  // before TearDown detaches the framework.
  again->Release();
  prefs->Release();
}

TEST_F(DirectSoundBoundTest, TheClassHandsOutAnOutputAndItsSettingsPage) {
  IAudioModule* module = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_DirectSoundOutput, IID_DirectSoundOutput,
                                         reinterpret_cast<void**>(&module), nullptr));
  TString<unsigned short> name;
  IModuleSettings* settings = nullptr;
  // The settings face carries a count of its own, so it and the module are each released.
  ASSERT_EQ(0, module->QueryInterface(IID_ModuleSettings, reinterpret_cast<void**>(&settings), true, nullptr));
  EXPECT_EQ(0, settings->GetString(W(u"modulename"), &name));
  EXPECT_EQ("DirectSoundOutput", testsupport::Narrow(name));
  settings->Release();
  module->Release();
  void* other = nullptr;
  // The settings face can be reached from an existing object but not asked for at creation: only
  // QueryInterface above yields it. Nothing is handed out on the refusal, so there is nothing to
  // release.
  EXPECT_EQ(kErrUnknownType, QorClient::CreateInstance(CLSID_DirectSoundOutput, IID_ModuleSettings, &other, nullptr));

  // The names repeat those of kDirectSoundPage and the positions those of the page's markup; a
  // change to either has to be made here too.
  testsupport::ExpectSettingsPage(CLSID_DirectSoundOutput, "dlgs.xml", "teamzimbrel/zimbrel2_directsoundprefs/1.0",
                                  "DirectSoundOutput", "0,0,0,130",
                                  {
                                      {"devicepicker", "-200,-200,0,-180"},
                                      {"buffersize", "-200,-160,0,-146"},
                                      {"RealtimeCheckbox", "-200,-122,-200,-107"},
                                      {"FloatingpointCheckbox", "-200,-102,-200,-87"},
                                      {"Floatingpoint_title", "-200,-155,-200,-145"},
                                  });
}

}  // namespace
