// The CD reader made by class ID through the framework, reading CUE/BIN
// images (made from sox output) through the platform's image drive: the URL
// forms, a track's bytes and nothing of the next one, seeking (also after the
// read-ahead reached the track's end), the choice between the two ways to the
// drive and its saving, retries and read failures, the properties and the
// settings page.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "audio/sources/zb2_audio_cd_extractor/ICDRaw.h"
#include "audio/system/contract/ISettingsPage.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/xml/IXmlDocument.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/AudioTestSupport.h"
#include "testsupport/audio/CdImageFixture.h"
#include "testsupport/audio/SettingsPageDocument.h"

namespace {

using testsupport::CdImageFixture;
using testsupport::Narrow;
using testsupport::ScopedEnv;
using testsupport::Wide;

constexpr uint32_t kSector = 2352;
constexpr uint32_t kPacket = 1024;
constexpr double kBytesPerSecond = 176400.0;
// A packet that does not come within this long is taken as a hang.
constexpr auto kPacketLimit = std::chrono::seconds(20);

struct Pulled {
  int rc = 0;
  uint32_t flags = 0;
  double start = 0;
  double length = 0;
  uint32_t streamId = 0;
  uint32_t instanceId = 0;
  std::vector<uint8_t> bytes;
};

// Everything a run of packets delivered.
struct Pulls {
  std::vector<uint8_t> bytes;
  std::vector<Pulled> packets;
  int end = 0;  // the code that ended it
};

class CDRawTest : public audiotest::BoundTest {
 protected:
  void SetUp() override {
    BoundTest::SetUp();
    image = CdImageFixture::Make(folder.dir, {1.0, 0.7, 0.5});
    ASSERT_FALSE(image.cue.empty()) << "sox made no image";
    cd = std::make_unique<ScopedEnv>("ZB2_CD_IMAGE", image.cue.c_str());
    faults = std::make_unique<ScopedEnv>("ZB2_CD_FAULTS", nullptr);
    chain = system->CreateChain(false);
    ASSERT_NE(nullptr, chain);
    NewReader();
  }
  void TearDown() override {
    DropReader();
    if (chain) chain->Release();
    chain = nullptr;
    BoundTest::TearDown();
  }

  void NewReader() {
    DropReader();
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_CDRaw, IID_StreamReader, reinterpret_cast<void**>(&reader), nullptr));
    reader->SetChain(chain);
    ASSERT_EQ(0, reader->GetOutput(&pin, 0));
    void* face = nullptr;
    ASSERT_EQ(0, reader->QueryInterface(IID_ModuleSettings, &face, false, nullptr));
    settings = static_cast<IModuleSettings*>(face);
  }
  void DropReader() {
    if (reader) {
      reader->StateChange(kStateStopped);
      reader->Close();
      reader->Release();
    }
    reader = nullptr;
  }
  void Faults(const std::string& text) {
    faults.reset();  // puts the variable back first, so the new guard keeps what was there before the test
    faults = std::make_unique<ScopedEnv>("ZB2_CD_FAULTS", text.c_str());
  }

  Pulled Pull() {
    // On a thread of its own, so that a reader that waits for ever fails the
    // test instead of hanging it.
    auto pulled = std::async(std::launch::async, [this] {
      Pulled p;
      AudioPacket* packet = nullptr;
      p.rc = pin->GetPacket(&packet);
      if (p.rc == 0 && packet) {
        p.flags = packet->flags;
        p.start = packet->start;
        p.length = packet->length;
        p.streamId = packet->streamId;
        p.instanceId = packet->instanceId;
        p.bytes.assign(packet->data, packet->data + packet->dataSize);
        EXPECT_TRUE(packet->format && packet->format->IsPcm() && packet->format->sampleRate == 44100 &&
                    packet->format->channels == 2 && packet->format->bitsPerSample == 16);
      }
      StorePacket(&packet, nullptr);
      return p;
    });
    if (pulled.wait_for(kPacketLimit) != std::future_status::ready) {
      ADD_FAILURE() << "GetPacket did not return";
      std::abort();  // the reader still blocks the thread: nothing sensible can follow
    }
    return pulled.get();
  }
  // Packets until one fails (or `limit` of them).
  Pulls PullAll(size_t limit = 100000) {
    Pulls run;
    while (run.packets.size() < limit) {
      Pulled p = Pull();
      if (p.rc != 0) {
        run.end = p.rc;
        break;
      }
      run.bytes.insert(run.bytes.end(), p.bytes.begin(), p.bytes.end());
      run.packets.push_back(std::move(p));
    }
    return run;
  }
  void OpenAndPlay(const std::string& url) {
    ASSERT_EQ(0, reader->Open(Wide(url).Chars()));
    ASSERT_EQ(0, reader->StateChange(kStatePlaying));
  }
  // A whole track's bytes, its last packet with flag 2 and nothing after it.
  void ExpectTrack(const Pulls& run, size_t track) {
    ASSERT_FALSE(run.packets.empty());
    EXPECT_EQ(Ms(kMsNoMorePackets), run.end);
    EXPECT_EQ(image.tracks[track].size(), run.bytes.size());
    EXPECT_TRUE(run.bytes == image.tracks[track]) << "the track's bytes, and none of the next track's";
    EXPECT_TRUE(run.packets.back().flags & kPacketLast);
    for (size_t i = 0; i + 1 < run.packets.size(); ++i) ASSERT_FALSE(run.packets[i].flags & kPacketLast) << i;
  }
  int32_t Int(const char16_t* name) {
    int32_t v = -1;
    EXPECT_EQ(0, settings->GetInt(W(name), &v)) << Narrow(TString<unsigned short>(W(name)));
    return v;
  }
  std::vector<uint8_t> TrackFrom(size_t track, uint32_t sector) const {
    return std::vector<uint8_t>(image.tracks[track].begin() + long(sector) * kSector, image.tracks[track].end());
  }

  testsupport::ScopedTempDir folder;
  CdImageFixture image;
  std::unique_ptr<ScopedEnv> cd, faults;
  IAudioChain* chain = nullptr;
  IStreamReader* reader = nullptr;
  IAudioOutputPin* pin = nullptr;
  IModuleSettings* settings = nullptr;
};

TEST_F(CDRawTest, UrlsNameTheirTracks) {
  const int notRead = kErrWriteFailed;
  const int noTrack = kErrUnimplemented;
  const struct {
    const char* url;
    int answer;
    size_t track;  // for a 0 answer: the index of the track opened
  } cases[] = {
      {"cdaudio://3", 0, 2},
      {"cdaudio://1/3", 0, 2},
      {"CDAudio://2", 0, 1},
      {"cdaudio://0x2", 0, 1},
      {"cdaudio://1/0x3.5", 0, 2},
      {"cdaudio://2.1", 0, 1},
      {"file://D:\\Track02.cda", 0, 1},
      {"file://D:/CD/TRACK01.CDA", 0, 0},
      {"cdaudio://x", notRead, 0},
      {"cdaudio://", notRead, 0},
      {"cdaudio://1/", notRead, 0},
      {"cdaudio://2.", notRead, 0},
      {"cdaudio://2.x", notRead, 0},
      {"file://D:\\Track.cda", notRead, 0},
      {"file://D:\\Track7a.cda", notRead, 0},
      {"file://D:\\Track07.wav", notRead, 0},
      {"http://host/Track01.cda", notRead, 0},
      {"cdaudio://4", noTrack, 0},
      {"cdaudio://0", noTrack, 0},
      {"cdaudio://99999999999", noTrack, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(c.answer, reader->Open(Wide(c.url).Chars()));
    int64_t length = -1, length2 = -1;
    if (c.answer != 0) {
      EXPECT_EQ(kErrMustOpenFirst, reader->GetLength(&length, &length2));
      continue;
    }
    ASSERT_EQ(0, reader->GetLength(&length, &length2));
    EXPECT_EQ(int64_t(image.tracks[c.track].size()), length);
    EXPECT_EQ(length, length2);
    EXPECT_EQ(0, reader->Close());
  }
  // The ".cda" path is the "url"; a "cdaudio://" URL leaves it as it was.
  TString<unsigned short> url;
  ASSERT_EQ(0, settings->GetString(W(u"url"), &url));
  EXPECT_EQ("D:/CD/TRACK01.CDA", Narrow(url));
}

TEST_F(CDRawTest, ClaimsItsUrlsOnly) {
  const struct {
    const char* url;
    uint32_t score;
  } cases[] = {
      {"cdaudio://1", 100},  {"CDAUDIO://anything", 100}, {"file://D:\\Track01.cda", 100},
      {"FILE://x.CDA", 100}, {"file://a.mp3", 0},         {"cdaudio:/1", 0},
      {"http://x.cda/", 0},
  };
  for (const auto& c : cases) {
    uint32_t s1 = 9, s2 = 9;
    EXPECT_EQ(0, reader->CanRead(Wide(c.url).Chars(), &s1, &s2));
    EXPECT_EQ(c.score, s1) << c.url;
    EXPECT_EQ(c.score, s2) << c.url;
    EXPECT_EQ(768, reader->GetScanCost(Wide(c.url).Chars()));
  }
}

TEST_F(CDRawTest, TrackTwoIsReadWholeAndAlone) {
  OpenAndPlay("cdaudio://2");
  const Pulls run = PullAll();
  ExpectTrack(run, 1);
  EXPECT_EQ(uint32_t(kPacketFirst), run.packets[0].flags & kPacketFirst);
  // Packets of 1024 bytes, each starting where the one before ended.
  for (size_t i = 0; i < run.packets.size(); ++i) {
    const Pulled& p = run.packets[i];
    ASSERT_NEAR(double(i * kPacket) / kBytesPerSecond, p.start, 1e-9) << i;
    ASSERT_NEAR(double(p.bytes.size()) / kBytesPerSecond, p.length, 1e-12) << i;
    if (i + 1 < run.packets.size()) {
      ASSERT_EQ(kPacket, p.bytes.size()) << i;
    }
  }
  EXPECT_EQ(Ms(kMsNoMorePackets), Pull().rc);
}

// The drive path reads on through short reads and up to three I/O errors in a
// row, the pass-through path through a drive that takes only the vendor read
// 0xD8; either way the track arrives whole.
TEST_F(CDRawTest, FaultsTheReaderReadsThrough) {
  const std::string at = std::to_string(image.starts[1] + 30);
  for (const std::string& f : {std::string("short=5"), "ioerror=" + at + ":3", std::string("opcodes=D8")}) {
    SCOPED_TRACE(f);
    Faults(f);
    NewReader();
    OpenAndPlay("cdaudio://2");
    ExpectTrack(PullAll(), 1);
  }
}

// A fourth I/O error in a row ends reading: the packets read before the
// failing chunk come out, then the "CD read failed" code (not the end).
TEST_F(CDRawTest, ReadFailureComesAfterTheBufferedAudio) {
  Faults("ioerror=" + std::to_string(image.starts[1] + 30) + ":4");
  NewReader();
  OpenAndPlay("cdaudio://2");
  const Pulls run = PullAll();
  IErrorStrings* errors = RegisterMediaSystemErrors();
  ASSERT_NE(nullptr, errors);
  EXPECT_TRUE(ErrorCodeIs(errors, run.end, kCdReadFailed, "CDErrors")) << run.end;
  ErrorEntry* entry = errors->FindEntryByCode(run.end, nullptr);
  ASSERT_NE(nullptr, entry);
  EXPECT_STREQ("CD read failed", entry->text);
  errors->Release();
  // The first chunk (26 sectors from the track's start) was read; the second covers the failing sector.
  const std::vector<uint8_t> first(image.tracks[1].begin(), image.tracks[1].begin() + 26 * kSector);
  EXPECT_TRUE(run.bytes == first);
  for (const Pulled& p : run.packets) EXPECT_FALSE(p.flags & kPacketLast);
  EXPECT_EQ(run.end, Pull().rc) << "the failure is answered again";
}

TEST_F(CDRawTest, SeekGivesFlagFourAndTheSectorsFromThere) {
  OpenAndPlay("cdaudio://1");
  for (int i = 0; i < 10; ++i) ASSERT_EQ(0, Pull().rc);
  const struct {
    double time;
    bool flush;
  } seeks[] = {{0.5, true}, {0.013, true}, {0.9, true}};
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.time);
    ASSERT_EQ(0, reader->Seek(s.time, 1, s.flush));
    const uint32_t sector = uint32_t(s.time * 75.0);
    const Pulls run = PullAll();
    ASSERT_FALSE(run.packets.empty());
    EXPECT_EQ(uint32_t(kPacketAfterSeek), run.packets[0].flags & kPacketAfterSeek);
    EXPECT_NEAR(sector * kSector / kBytesPerSecond, run.packets[0].start, 1e-9);
    for (size_t i = 1; i < run.packets.size(); ++i) ASSERT_FALSE(run.packets[i].flags & kPacketAfterSeek);
    EXPECT_TRUE(run.bytes == TrackFrom(0, sector)) << "from the sector of the time to the track's end";
    EXPECT_TRUE(run.packets.back().flags & kPacketLast);
    EXPECT_EQ(Ms(kMsNoMorePackets), run.end);
  }
}

// Track 3 fits in the ring: the reading thread reaches the track's end long
// before the packets are taken. A seek after that reads again from there.
TEST_F(CDRawTest, SeekAfterTheReadAheadEndedReadsAgain) {
  OpenAndPlay("cdaudio://3");
  ExpectTrack(PullAll(), 2);
  ASSERT_EQ(0, reader->Seek(0.2, 1, true));
  const Pulls again = PullAll();
  EXPECT_TRUE(again.bytes == TrackFrom(2, 15));
  EXPECT_EQ(Ms(kMsNoMorePackets), again.end);
  // Also while the rest of the track is still held: the flushing seek drops it.
  ASSERT_EQ(0, reader->Seek(0.0, 1, true));
  ASSERT_EQ(0, Pull().rc);
  ASSERT_EQ(0, reader->Seek(0.4, 1, true));
  EXPECT_TRUE(PullAll().bytes == TrackFrom(2, 30));
}

TEST_F(CDRawTest, SeekRefusals) {
  EXPECT_EQ(Ms(kMsWrongState), reader->Seek(0.0, 1, true));
  ASSERT_EQ(0, reader->StateChange(kStatePlaying));
  EXPECT_EQ(kErrMustOpenFirst, reader->Seek(0.0, 1, true));
  ASSERT_EQ(0, reader->StateChange(kStateStopped));
  OpenAndPlay("cdaudio://3");
  const double length = (image.tracks[2].size() / kSector) / 75.0;
  EXPECT_EQ(kErrUnknown, reader->Seek(-1.0, 1, true));
  EXPECT_EQ(kErrUnknown, reader->Seek(length + 0.01, 1, true));
  EXPECT_EQ(0, reader->Seek(length, 1, true));
  const Pulls run = PullAll();
  EXPECT_LE(run.bytes.size(), kSector) << "at most the last sector";
  EXPECT_EQ(Ms(kMsNoMorePackets), run.end);
}

TEST_F(CDRawTest, StoppedAndStartedAgainPlaysTheTrackAgain) {
  OpenAndPlay("cdaudio://3");
  ExpectTrack(PullAll(), 2);
  ASSERT_EQ(0, reader->StateChange(kStateStopped));
  ASSERT_EQ(0, reader->StateChange(kStatePrebuffering));
  ASSERT_EQ(0, reader->StateChange(kStatePlaying));
  ExpectTrack(PullAll(), 2);
}

// The way to the drive that worked is the one tried first next time, and it
// is saved: the first attempt failing hands over to the other one.
TEST_F(CDRawTest, TheOtherWayIsChosenAndSaved) {
  IPrefs* prefs = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
  ASSERT_EQ(0, prefs->OpenSection(W(u"CDRaw"), true));
  const struct {
    const char* faults;
    int32_t useAspiBefore;
    int32_t useAspiAfter;
    int32_t readType;  // the saved read type
  } cases[] = {
      {"opcodes=D8", 0, 1, 5},     // the drive path cannot read: the pass-through with 0xD8
      {"nopassthrough", 1, 0, 5},  // no pass-through: the drive path (the read type stays)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    Faults(c.faults);
    NewReader();
    ASSERT_EQ(0, settings->LoadSettings(prefs));
    ASSERT_EQ(0, settings->SetInt(W(u"useASPI"), c.useAspiBefore));
    ASSERT_EQ(0, reader->Open(W(u"cdaudio://2")));
    EXPECT_EQ(c.useAspiAfter, Int(u"useASPI"));
    EXPECT_EQ(c.readType, Int(u"readType"));
    ASSERT_EQ(0, reader->StateChange(kStatePlaying));
    ExpectTrack(PullAll(), 1);
    // Saved by the reader's end into the accessor it was loaded from.
    DropReader();
    int32_t stored = -1;
    ASSERT_EQ(0, prefs->GetLong(W(u"useASPI"), stored));
    EXPECT_EQ(c.useAspiAfter, stored);
    ASSERT_EQ(0, prefs->GetLong(W(u"readType"), stored));
    EXPECT_EQ(c.readType, stored);
  }
  prefs->Release();
}

TEST_F(CDRawTest, MissingPassThroughIsReportedOnTheConsole) {
  Faults("nopassthrough,opcodes=D8");
  NewReader();
  ASSERT_EQ(0, settings->SetInt(W(u"useASPI"), 1));
  EXPECT_EQ(kErrWriteFailed, reader->Open(W(u"cdaudio://1"))) << "neither way reads the track";
  EXPECT_EQ(1, Int(u"useASPI")) << "back where it started";
  IConsoleLog* console = nullptr;
  ASSERT_EQ(
      0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, reinterpret_cast<void**>(&console), nullptr));
  int last = 0, count = 0;
  console->GetLineRange(&last, &count);
  bool reported = false;
  for (int n = last - count + 1; n <= last && !reported; ++n) {
    TString<unsigned short> line;
    int level = 0;
    console->GetLine(line, n, &level);
    reported = Narrow(line).find("LoadLibrary: WNASPI32.DLL not found.") != std::string::npos && level == 7;
  }
  console->Release();
  EXPECT_TRUE(reported);
}

TEST_F(CDRawTest, PropertiesInTheirOrderWithTheirRules) {
  PropertyList rows;
  ASSERT_EQ(0, settings->EnumProperties(&rows));
  const struct {
    const char* name;
    uint32_t flags;
  } expected[] = {
      {"modulename", 0x31},
      {"moduledescription", 0x31},
      {"modulecopyright", 0x31},
      {"format", 0x31},
      {"url", 0x21},
      {"moduleversion", 0x33},
      {"warmuptime", 0x33},
      {"totaltime", 0x33},
      {"decodetime", 0x83},
      {"streamid", 0x42},
      {"instanceid", 0x42},
      {"totaltimeisestimate", 0x92},
      {"streamdatalength", 0xA2},
      {"streamdataavailable", 0xA2},
      {"instantbitrate", 0x82},
      {"averagebitrate", 0x82},
      {"isvbr", 0x92},
      {"useASPI", 0x52},
      {"readType", 0x52},
      {"sectorsAtOnce", 0x42},
  };
  ASSERT_EQ(std::size(expected), size_t(rows.Count()));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(expected[i].name, Narrow(rows[int(i)].name));
    EXPECT_EQ(expected[i].flags, rows[int(i)].flags) << expected[i].name;
    EXPECT_FALSE(rows[int(i)].help.IsEmpty()) << expected[i].name;
  }
  EXPECT_EQ("whether CD Raw will attempt to access audio CD's vis ASPI first or not.", Narrow(rows[17].help));

  TString<unsigned short> text;
  const struct {
    const char16_t* name;
    const char* value;
  } strings[] = {{u"modulename", "CDRaw"}, {u"MODULEDESCRIPTION", "CD raw digital reader"}, {u"format", "CD Audio"}};
  for (const auto& s : strings) {
    ASSERT_EQ(0, settings->GetString(W(s.name), &text));
    EXPECT_EQ(s.value, Narrow(text));
  }
  EXPECT_EQ(kErrNotFound, settings->GetString(W(u"nothing"), &text));
  double d = 0;
  ASSERT_EQ(0, settings->GetDouble(W(u"warmuptime"), &d));
  EXPECT_DOUBLE_EQ(5.0, d);
  ASSERT_EQ(0, settings->GetDouble(W(u"moduleversion"), &d));
  EXPECT_DOUBLE_EQ(1.0, d);

  // Stopped, without a track.
  const int wrongState = Ms(kMsWrongState);
  int32_t i = -1;
  EXPECT_EQ(kErrMustOpenFirst, settings->GetDouble(W(u"totaltime"), &d));
  EXPECT_EQ(kErrMustOpenFirst, settings->GetInt(W(u"streamdatalength"), &i));
  for (const char16_t* name : {u"instantbitrate", u"averagebitrate", u"isvbr"})
    EXPECT_EQ(wrongState, settings->GetInt(W(name), &i));
  EXPECT_EQ(wrongState, settings->GetDouble(W(u"decodetime"), &d));
  EXPECT_EQ(0, Int(u"totaltimeisestimate"));
  EXPECT_EQ(0, Int(u"useASPI"));
  EXPECT_EQ(0, Int(u"readType"));
  EXPECT_EQ(26, Int(u"sectorsAtOnce"));

  // With track 1 open, stopped and then playing.
  ASSERT_EQ(0, reader->Open(W(u"cdaudio://1")));
  const int32_t bytes = int32_t(image.tracks[0].size());
  EXPECT_EQ(bytes, Int(u"streamdatalength"));
  EXPECT_EQ(bytes, Int(u"streamdataavailable"));
  EXPECT_EQ(wrongState, settings->GetDouble(W(u"totaltime"), &d));
  ASSERT_EQ(0, reader->StateChange(kStatePlaying));
  ASSERT_EQ(0, settings->GetDouble(W(u"totaltime"), &d));
  EXPECT_DOUBLE_EQ((bytes / kSector) / 75.0, d);
  EXPECT_EQ(176400, Int(u"instantbitrate"));
  EXPECT_EQ(176400, Int(u"averagebitrate"));
  EXPECT_EQ(0, Int(u"isvbr"));
  for (int n = 0; n < 7; ++n) ASSERT_EQ(0, Pull().rc);
  ASSERT_EQ(0, settings->GetDouble(W(u"decodetime"), &d));
  EXPECT_DOUBLE_EQ(double(7 * kPacket / kSector) / 75.0, d) << "whole sectors handed out";

  // Setting.
  ASSERT_EQ(0, settings->SetInt(W(u"streamid"), 41));
  ASSERT_EQ(0, settings->SetInt(W(u"instanceid"), 42));
  const Pulled p = Pull();
  ASSERT_EQ(0, p.rc);
  EXPECT_EQ(41, Int(u"streamid"));
  ASSERT_EQ(0, settings->SetInt(W(u"readType"), 0x105));
  EXPECT_EQ(5, Int(u"readType")) << "the low byte";
  ASSERT_EQ(0, settings->SetInt(W(u"useASPI"), 7));
  EXPECT_EQ(1, Int(u"useASPI"));
  for (int32_t refused : {0, -3, 1 << 20}) EXPECT_EQ(kErrOutOfRange, settings->SetInt(W(u"sectorsAtOnce"), refused));
  ASSERT_EQ(0, settings->SetInt(W(u"sectorsAtOnce"), 500));
  EXPECT_EQ(500, Int(u"sectorsAtOnce"));
  EXPECT_EQ(kErrNotFound, settings->SetInt(W(u"totaltimeisestimate"), 1));
  EXPECT_EQ(kErrNotFound, settings->SetString(W(u"url"), W(u"x")));
  EXPECT_EQ(kErrNotFound, settings->SetDouble(W(u"warmuptime"), 1.0));
}

// Small chunks (a sector count set before the start) read the same track;
// every packet carries the ids.
TEST_F(CDRawTest, PacketsCarryTheIdsWhateverTheChunkSize) {
  ASSERT_EQ(0, settings->SetInt(W(u"streamid"), 41));
  ASSERT_EQ(0, settings->SetInt(W(u"instanceid"), 42));
  ASSERT_EQ(0, settings->SetInt(W(u"sectorsAtOnce"), 3));
  OpenAndPlay("cdaudio://3");
  const Pulls run = PullAll();
  ExpectTrack(run, 2);
  for (const Pulled& p : run.packets) {
    ASSERT_EQ(41u, p.streamId);
    ASSERT_EQ(42u, p.instanceId);
  }
}

TEST_F(CDRawTest, FileTypesAndFaces) {
  void* face = nullptr;
  ASSERT_EQ(0, reader->QueryInterface(IID_FileTypes, &face, false, nullptr));
  IFileTypes* types = static_cast<IFileTypes*>(face);
  FileTypeList list;
  ASSERT_EQ(0, types->GetFileTypes(&list));
  ASSERT_EQ(1, list.Count());
  EXPECT_EQ("*.cda", Narrow(list[0].pattern));
  EXPECT_EQ("CD Audio Files", Narrow(list[0].description));
  ASSERT_EQ(0, types->GetMimeTypes(&list));
  EXPECT_EQ(0, list.Count());
  for (const Guid* iid : {&IID_CDRaw, &IID_AudioModule, &IID_StreamReader, &IID_ModuleProperties})
    EXPECT_EQ(0, reader->QueryInterface(*iid, &face, false, nullptr));
  EXPECT_EQ(kErrUnknownType, reader->QueryInterface(IID_VolumeControl, &face, false, nullptr));
  IAudioModule* module = nullptr;
  EXPECT_EQ(kErrUnknownType,
            QorClient::CreateInstance(CLSID_CDRaw, IID_AudioModule, reinterpret_cast<void**>(&module), nullptr));
  EXPECT_EQ(0, reader->GetInputCount());
  EXPECT_EQ(1, reader->GetOutputCount());
  uint32_t read = 9;
  EXPECT_EQ(kErrNotImplemented, reader->ReadAt(0, &read, 4, &read));
  EXPECT_EQ(0u, read);
  int64_t position = 0;
  EXPECT_EQ(kErrNotImplemented, reader->GetPosition(&position));
  EXPECT_EQ(kErrNotImplemented, reader->SeekTo(0));
  EXPECT_TRUE(reader->IsSeekable());
}

// Depth-first: the element whose attribute "name" has the value, or null.
IXmlElement* FindNamed(IXmlElement* element, const char* name) {
  TString<unsigned short> value;
  element->GetAttribute(value, "name", W(u""), false);
  if (Narrow(value) == name) return element;
  for (int i = 0; i < element->CountChildren(kXmlElement); ++i)
    if (IXmlElement* found = FindNamed(element->GetChild(i, kXmlElement), name)) return found;
  return nullptr;
}

std::string TextOf(IXmlElement* element, const char* child) {
  IXmlElement* e = element ? element->FindChildNamed(child, 0, kXmlElement) : nullptr;
  return e ? Narrow(TString<unsigned short>(e->GetTextOr(W(u"")))) : "";
}

TEST_F(CDRawTest, SettingsPageParsesAndNamesItsWindows) {
  testsupport::SettingsPageDocument page;
  ASSERT_NO_FATAL_FAILURE(testsupport::LoadSettingsPage(CLSID_CDRaw, "cdraw.xml", &page));
  ASSERT_NE(nullptr, page.doc);
  EXPECT_EQ("CDRaw.xml", page.entryName);
  EXPECT_EQ("teamzimbrel/zimbrel2_CDRaw_prefs/1.0", page.uniqueName);
  EXPECT_EQ("CDRaw", page.moduleName);
  IXmlDocument* doc = page.doc;

  IXmlElement* root = doc->GetRoot();
  IXmlElement* version = root->FindChildNamed("zml", 0, kXmlSpecialTag);
  ASSERT_NE(nullptr, version);
  EXPECT_EQ("version=\"0.5\"", Narrow(TString<unsigned short>(version->GetTextOr(W(u"")))));
  IXmlElement* zml = root->FindChildNamed("zml", 0, kXmlElement);
  ASSERT_NE(nullptr, zml);
  IXmlElement* face = zml->FindChildNamed("interface", 0, kXmlElement);
  ASSERT_NE(nullptr, face);
  TString<unsigned short> unique;
  face->GetAttribute(unique, "unique_name", W(u""), false);
  EXPECT_EQ("teamzimbrel/zimbrel2_CDRaw_prefs/1.0", Narrow(unique));
  ASSERT_EQ(1, face->CountChildrenNamed("window", kXmlElement));
  IXmlElement* window = face->FindChildWithAttribute("window", "name", W(u"CDRaw"), 0, kXmlElement);
  ASSERT_NE(nullptr, window);
  EXPECT_EQ("0,0,0,115", TextOf(window, "offset"));
  const struct {
    const char* name;
    const char* offset;  // where it starts, outside the page
  } windows[] = {
      {"use_aspi_title", "-170,200,-200,215"},
      {"use_aspi", "-170,200,0,215"},
      {"sectors_at_once_section", "-170,275,30,320"},
      {"sectors_at_once_title", "0,0,0,15"},
      {"sectors_at_once", "0,15,0,28"},
      {"sectors_display", "0,30,20,45"},
      {"sectors_at_once_note", "25,30,0,45"},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    IXmlElement* found = FindNamed(window, w.name);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(w.offset, TextOf(found, "offset"));
  }
}

}  // namespace
