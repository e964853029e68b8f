// The decoder module through the framework: zb2_audio_mp3.so with the audio
// system's packet pool and chain, fed by the test file reader. Probing
// scores, output formats, the packets of a whole stream and its end, event 5
// on format changes and at frame 256, seeking, quick and thorough scans,
// properties and file types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>

#include "Mp3Fixtures.h"
#include "audio/sources/mp3/Mp3Decoder.h"
#include "audio/sources/mp3/XingHeader.h"
#include "audio/sources/mp3/tests/Mp3ChainTest.h"
#include "testsupport/TestSupport.h"

namespace {

class Mp3Module : public Mp3ChainTest {
 protected:
  void SetUp() override {
    Mp3ChainTest::SetUp();
    if (HasFatalFailure()) return;
    // The decoder sends event 5 only: each notification notes how many
    // packets had been handed out when it came.
    listener->onNotify = [this] { atPacket.push_back(packets); };
    ICallbackSource* callbacks = nullptr;
    decoder->QueryInterface(IID_CallbackSource, reinterpret_cast<void**>(&callbacks), false, nullptr);
    ASSERT_EQ(0, callbacks->RegisterCallback(listener.Get(), 1));
  }
  double Double(const char16_t* name) {
    double v = -1;
    EXPECT_EQ(0, props->GetDouble(W(name), &v));
    return v;
  }
  int32_t Int(const char16_t* name) {
    int32_t v = -1;
    EXPECT_EQ(0, props->GetInt(W(name), &v));
    return v;
  }

  QorPtr<testsupport::RecordingListener> listener = testsupport::RecordingListener::Make();
  int packets = 0;
  std::vector<int> atPacket;  // packets handed out when each event 5 came
};

// The first n frames of a file, from its first frame.
std::vector<uint8_t> FirstFrames(const std::vector<uint8_t>& bytes, int n) {
  size_t begin = 0, end = 0;
  for (int i = 0; i < n; ++i) {
    MpegFrameHeader h;
    const int64_t at = MpegFindFrame(bytes.data(), bytes.size(), end, 0, &h);
    if (at == kNoFrameFound) break;
    if (i == 0) begin = size_t(at);
    end = size_t(at) + size_t(h.FrameLength());
  }
  return std::vector<uint8_t>(bytes.begin() + long(begin),
                              bytes.begin() + long(end < bytes.size() ? end : bytes.size()));
}

// The frame count of the file's Xing or Info header, 0 without one.
uint32_t XingFrames(const std::vector<uint8_t>& bytes) {
  XingHeader xing;
  return bytes.size() >= 512 && xing.Parse(bytes.data(), 512) ? xing.frames : 0;
}

// 1 when the bit rate changes within the first n audio frames (the VBR flag
// that probing eight frames caches; a Xing or Info frame at the start is no
// audio frame), else 0.
int BitrateVaries(const std::vector<uint8_t>& bytes, int n) {
  size_t at = 0;
  uint32_t reference = 0;
  int first = -1;
  for (int i = XingFrames(bytes) != 0 ? -1 : 0; i < n; ++i) {
    MpegFrameHeader h;
    int64_t found = MpegFindFrame(bytes.data(), bytes.size(), at, reference, &h);
    if (found < 0) break;
    if (first < 0 && i >= 0) first = h.bitrateIndex;
    if (i >= 0 && h.bitrateIndex != first) return 1;
    reference = MpegFrameHeader::WordAt(bytes.data() + found);
    at = size_t(found) + size_t(h.FrameLength());
  }
  return 0;
}

}  // namespace

TEST_F(Mp3Module, ProbingScoresByGoodFrames) {
  std::string path = Mp3MakeFile("mod_48k_128", 48000, 2, "twolame --quiet -b 128 -m s", 12.0);
  std::vector<uint8_t> bytes = Mp3ReadFile(path);
  std::vector<uint8_t> garbage(300 * 1024);
  std::mt19937 rng(5);
  for (uint8_t& b : garbage) b = uint8_t(rng() & 0x7F);  // no 0xFF bytes, so no sync word
  std::vector<uint8_t> seven = FirstFrames(bytes, 7);
  seven.insert(seven.end(), garbage.begin(), garbage.end());
  seven.insert(seven.end(), bytes.begin(), bytes.end());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t s1, s2;
  };
  // A complete stream of fewer than eight frames (it ends right after its
  // last frame) is a match too; frames with bytes after them that hold no
  // further frame are not.
  std::vector<uint8_t> threeThenJunk = FirstFrames(bytes, 3);
  threeThenJunk.insert(threeThenJunk.end(), garbage.begin(), garbage.begin() + 100);
  const Case kCases[] = {
      {"whole.mp2", bytes, 80, 50},
      {"eight.mp2", FirstFrames(bytes, 8), 80, 50},
      {"seven.mp2", FirstFrames(bytes, 7), 80, 50},
      {"three.mp2", FirstFrames(bytes, 3), 80, 50},
      {"one.mp2", FirstFrames(bytes, 1), 80, 50},
      {"three_then_junk.mp2", threeThenJunk, 0, 0},
      {"seven_then_garbage.mp2", seven, 0, 0},
      {"garbage.mp2", garbage, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenFile(WriteBytes(c.name, c.bytes));
    uint32_t s1 = 1, s2 = 1;
    Probe(&s1, &s2);
    EXPECT_EQ(c.s1, s1);
    EXPECT_EQ(c.s2, s2);
    decoder->StateChange(kStateStopped);
  }
  TString<unsigned short> format;
  EXPECT_EQ(0, props->GetString(W(u"format"), &format));
  EXPECT_EQ("MPEG Audio Layer 2", testsupport::Narrow(format));
}

TEST_F(Mp3Module, PlaysAStreamToItsLastPacket) {
  std::string path = Mp3MakeFile("mod_48k_128", 48000, 2, "twolame --quiet -b 128 -m s", 12.0);
  OpenFile(path);
  uint32_t s1 = 0, s2 = 0;
  Probe(&s1, &s2);
  ASSERT_EQ(80u, s1);
  decoder->SetChain(chain);
  AudioPacket* holder = nullptr;
  decoder->StateChange(kStateStopped);
  decoder->StateChange(kStatePlaying);
  EXPECT_EQ(kErrNotInitialized, output->GetPacket(&holder)) << "no output format chosen yet";
  Start(PcmOutput::k16Bit);
  atPacket.clear();
  TString<unsigned short> format;
  int rc = 0;
  double expectedStart = 0;
  uint32_t flagsSeen = 0;
  while ((rc = output->GetPacket(&holder)) == 0) {
    ++packets;
    if (holder->flags & kPacketLast) break;
    ASSERT_EQ(4608u, holder->dataSize);
    EXPECT_NEAR(expectedStart, holder->start, 1e-9);
    EXPECT_NEAR(0.024, holder->length, 1e-6);
    EXPECT_EQ(7u, holder->streamId);
    expectedStart += holder->length;
    flagsSeen |= holder->flags;
    if (packets == 1) {
      EXPECT_EQ(kPacketFirst, holder->flags);
      EXPECT_EQ(0, props->GetString(W(u"format"), &format));
      EXPECT_EQ("MPEG1 Audio Layer 2", testsupport::Narrow(format));
      EXPECT_EQ(128000, Int(u"instantbitrate"));
      EXPECT_EQ(1, Int(u"totaltimeisestimate"));
      EXPECT_NEAR(12.0, Double(u"totaltime"), 0.05);
    }
  }
  ASSERT_EQ(0, rc);
  EXPECT_EQ(0u, holder->dataSize);
  EXPECT_EQ(0.0, holder->length);
  EXPECT_EQ(kPacketFirst, flagsSeen);
  EXPECT_GT(packets, 400);
  // A CBR stream without Xing header: event 5 once, when frame 256 was made.
  ASSERT_EQ(1u, atPacket.size());
  EXPECT_EQ(255, atPacket[0]);
  EXPECT_EQ(0, Int(u"totaltimeisestimate"));
  EXPECT_EQ(0, Int(u"isvbr"));
  EXPECT_NE(0, output->GetPacket(&holder)) << "no more headers after the last packet";
  if (holder) holder->Release();
  decoder->StateChange(kStateStopped);
  double v = 0;
  EXPECT_NE(0, props->GetDouble(W(u"decodetime"), &v)) << "playing-only in state 1";
}

TEST_F(Mp3Module, FormatChangeSendsEventBeforeTheNewFramesPacket) {
  std::vector<uint8_t> a =
      FirstFrames(Mp3ReadFile(Mp3MakeFile("mod_48k_128", 48000, 2, "twolame --quiet -b 128 -m s", 12.0)), 20);
  std::vector<uint8_t> b =
      FirstFrames(Mp3ReadFile(Mp3MakeFile("mod_32k_mono", 32000, 1, "twolame --quiet -b 64 -m m", 1.0)), 10);
  // Frames of another rate fail the check against the reference header until
  // a failed candidate clears it: the last 48 kHz frame differs from the one
  // before (private bit), so it is checked against what follows, and fails.
  a[19 * 384 + 2] ^= 0x01;  // 384 bytes per frame at 128 kbit/s and 48 kHz
  a.insert(a.end(), b.begin(), b.end());
  OpenFile(WriteBytes("change.mp2", a));
  uint32_t s1 = 0, s2 = 0;
  Probe(&s1, &s2);
  Start(PcmOutput::kFloat);
  atPacket.clear();
  AudioPacket* holder = nullptr;
  std::vector<int> rates;
  while (output->GetPacket(&holder) == 0 && !(holder->flags & kPacketLast)) {
    ++packets;
    rates.push_back(holder->format->sampleRate);
    EXPECT_EQ(holder->format->channels == 2 ? 9216u : 4608u, holder->dataSize);
    EXPECT_TRUE(holder->format->isFloat);
  }
  if (holder) holder->Release();
  ASSERT_EQ(29u, rates.size());
  EXPECT_EQ(48000, rates[18]);
  EXPECT_EQ(32000, rates[19]);
  // Event 5 for the new format comes before the packet of the first new
  // frame (the total-time announcements after it may add more).
  EXPECT_NE(std::find(atPacket.begin(), atPacket.end(), 19), atPacket.end());
  EXPECT_EQ(std::find(atPacket.begin(), atPacket.end(), 18), atPacket.end());
}

TEST_F(Mp3Module, SeekLandsWithinOneFrameAndFlagsTheNextPacket) {
  std::string path = Mp3MakeFile("mod_48k_192_3min", 48000, 2, "twolame --quiet -b 192 -m j", 180.0);
  OpenFile(path);
  uint32_t s1 = 0, s2 = 0;
  Probe(&s1, &s2);
  Start(PcmOutput::k16Bit);
  AudioPacket* holder = nullptr;
  ASSERT_EQ(0, output->GetPacket(&holder));
  // Seek targets by round, any one rerun alone with ZB2_MP3_SEEK_ROUND=<n>.
  const testsupport::SeededRounds rounds = testsupport::RoundsToRun("ZB2_MP3_SEEK_ROUND", 20);
  for (int round = rounds.first; round < rounds.last; ++round) {
    std::mt19937 rng(testsupport::RoundSeed(11, round));
    double t = std::uniform_real_distribution<double>(0.0, 179.0)(rng);
    SCOPED_TRACE(testing::Message() << "round " << round << " seeks to " << t);
    ASSERT_EQ(0, decoder->Seek(t, 1, false));
    EXPECT_NEAR(t, Double(u"decodetime"), 0.024);
    ASSERT_EQ(0, output->GetPacket(&holder));
    EXPECT_TRUE(holder->flags & kPacketAfterSeek);
    EXPECT_NEAR(t, holder->start, 0.024);
    ASSERT_EQ(0, output->GetPacket(&holder));
    EXPECT_FALSE(holder->flags & kPacketAfterSeek);
  }
  // A seek past the end: the wait for good frames ends with the stream.
  EXPECT_EQ(0, decoder->Seek(179.99, 1, false));
  int rc = 0;
  for (int i = 0; i < 4 && rc == 0 && !(holder->flags & kPacketLast); ++i) rc = output->GetPacket(&holder);
  EXPECT_TRUE(rc != 0 || (holder->flags & kPacketLast));
  if (holder) holder->Release();
}

// Every listed row in order with its flags, and what each typed getter
// answers stopped and playing: the tag rows have no value in any state, the
// playing rows answer "MediaSystem" error 5 while stopped.
TEST_F(Mp3Module, PropertyRowsAnswerByTypeAndState) {
  const struct {
    const char* name;
    uint32_t flags;
  } kListed[] = {
      {"modulename", kPropModuleInfo | kPropString},
      {"moduledescription", kPropModuleInfo | kPropString},
      {"modulecopyright", kPropModuleInfo | kPropString},
      {"moduleversion", kPropModuleInfo | kPropDouble},
      {"warmuptime", kPropModuleInfo | kPropDouble},
      {"format", kPropString},
      {"album", kPropPlaybackOnly | kPropBuffer | kPropString},
      {"author", kPropPlaybackOnly | kPropBuffer | kPropString},
      {"comment", kPropPlaybackOnly | kPropBuffer | kPropString},
      {"genre", kPropPlaybackOnly | kPropBuffer | kPropString},
      {"title", kPropPlaybackOnly | kPropBuffer | kPropString},
      {"year", kPropPlaybackOnly | kPropBuffer | kPropString},
      {"instantbitrate", kPropPlaybackOnly | kPropInt},
      {"averagebitrate", kPropPlaybackOnly | kPropInt},
      {"isvbr", kPropPlaybackOnly | kPropStream | kPropInt},
      {"totaltime", kPropPlaybackOnly | kPropStream | kPropDouble},
      {"totaltimeisestimate", kPropPlaybackOnly | kPropStream | kPropInt},
      {"decodetime", kPropPlaybackOnly | kPropDouble},
  };
  PropertyList rows;
  ASSERT_EQ(0, props->EnumProperties(&rows));
  ASSERT_EQ(int(std::size(kListed)), rows.Count());
  for (size_t i = 0; i < std::size(kListed); ++i) {
    EXPECT_EQ(kListed[i].name, testsupport::Narrow(rows[int(i)].name));
    EXPECT_EQ(kListed[i].flags, rows[int(i)].flags) << kListed[i].name;
  }

  enum Type { kString, kInt, kDouble };
  const int kWrongState = MediaSystemError(kMsWrongState);
  const struct {
    const char16_t* name;
    Type type;
    int stopped, playing;
  } kAnswers[] = {
      {u"modulename", kString, kOk, kOk},
      {u"moduleversion", kDouble, kOk, kOk},
      {u"moduleversion", kInt, kErrNotFound, kErrNotFound},
      {u"warmuptime", kDouble, kOk, kOk},
      {u"format", kString, kOk, kOk},
      {u"format", kInt, kErrNotFound, kErrNotFound},
      {u"Album", kString, kErrNotFound, kErrNotFound},
      {u"year", kInt, kErrNotFound, kErrNotFound},
      {u"instantbitrate", kInt, kWrongState, kOk},
      {u"averagebitrate", kInt, kWrongState, kOk},
      {u"isvbr", kInt, kWrongState, kOk},
      {u"totaltime", kDouble, kWrongState, kOk},
      {u"totaltimeisestimate", kInt, kWrongState, kOk},
      {u"decodetime", kDouble, kWrongState, kOk},
      {u"decodetime", kString, kErrNotFound, kErrNotFound},
      {u"nosuch", kString, kErrNotFound, kErrNotFound},
  };
  auto answer = [&](const char16_t* name, Type type) {
    TString<unsigned short> text;
    int32_t number = 0;
    double real = 0;
    return type == kString ? props->GetString(W(name), &text)
           : type == kInt  ? props->GetInt(W(name), &number)
                           : props->GetDouble(W(name), &real);
  };
  OpenFile(Mp3MakeFile("mod_48k_128", 48000, 2, "twolame --quiet -b 128 -m s", 12.0));
  uint32_t s1 = 0, s2 = 0;
  Probe(&s1, &s2);
  decoder->StateChange(kStateStopped);
  for (const auto& a : kAnswers)
    EXPECT_EQ(a.stopped, answer(a.name, a.type)) << testsupport::Narrow(TString<unsigned short>(W(a.name)));
  Start(PcmOutput::k16Bit);
  AudioPacket* holder = nullptr;
  ASSERT_EQ(0, output->GetPacket(&holder));
  holder->Release();
  for (const auto& a : kAnswers)
    EXPECT_EQ(a.playing, answer(a.name, a.type)) << testsupport::Narrow(TString<unsigned short>(W(a.name)));
  EXPECT_EQ(kErrInvalidParameter, props->GetString(W(u"format"), nullptr));
  int32_t number = 0;
  EXPECT_EQ(kErrInvalidParameter, props->GetInt(W(u"isvbr"), nullptr));
  EXPECT_EQ(kErrNotFound, props->GetInt(nullptr, &number));
}

// The decoder registers its own "Vellaphon" set; the end of a stream answers
// its no-more-headers code.
TEST_F(Mp3Module, RegistersTheVellaphonSet) {
  IErrorStrings* errors = nullptr;
  ASSERT_EQ(0,
            QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr));
  ErrorSet* set = errors->FindSet("Vellaphon");
  ASSERT_NE(nullptr, set);
  ASSERT_EQ(kVellaphonErrorCount, set->entries.Count());
  const int noMoreHeaders = set->base - kVellaphonNoMoreHeaders;
  ErrorEntry* e = errors->FindEntryByCode(noMoreHeaders, set);
  ASSERT_NE(nullptr, e);
  EXPECT_STREQ("Vellaphon couldn't find any more MPEG headers; perhaps this file is corrupt", e->text);
  errors->Release();

  std::vector<uint8_t> bytes = Mp3ReadFile(Mp3MakeFile("mod_48k_128", 48000, 2, "twolame --quiet -b 128 -m s", 12.0));
  OpenFile(WriteBytes("twenty.mp2", FirstFrames(bytes, 20)));
  uint32_t s1 = 0, s2 = 0;
  Probe(&s1, &s2);
  Start(PcmOutput::k16Bit);
  AudioPacket* holder = nullptr;
  int rc = 0;
  while ((rc = output->GetPacket(&holder)) == 0 && !(holder->flags & kPacketLast)) {
  }
  ASSERT_EQ(0, rc);
  EXPECT_EQ(noMoreHeaders, output->GetPacket(&holder));
  if (holder) holder->Release();
}

TEST_F(Mp3Module, PropertiesAndFileTypes) {
  PropertyList rows;
  ASSERT_EQ(0, props->EnumProperties(&rows));
  ASSERT_EQ(18, rows.Count());
  EXPECT_EQ("modulename", testsupport::Narrow(rows[0].name));
  EXPECT_EQ("decodetime", testsupport::Narrow(rows[17].name));
  EXPECT_EQ(kPropPlaybackOnly | kPropDouble, rows[17].flags);
  TString<unsigned short> s;
  EXPECT_EQ(0, props->GetString(W(u"ModuleName"), &s));
  EXPECT_EQ("VellaphonMP3", testsupport::Narrow(s));
  EXPECT_EQ(kErrNotFound, props->GetString(W(u"album"), &s));
  EXPECT_EQ(3.0, Double(u"warmuptime"));
  EXPECT_EQ(1.0, Double(u"moduleversion"));
  IFileTypes* types = nullptr;
  ASSERT_EQ(0, decoder->QueryInterface(IID_FileTypes, reinterpret_cast<void**>(&types), false, nullptr));
  FileTypeList files, mimes;
  types->GetFileTypes(&files);
  types->GetMimeTypes(&mimes);
  ASSERT_EQ(4, files.Count());
  ASSERT_EQ(6, mimes.Count());
  EXPECT_EQ("*.mp2", testsupport::Narrow(files[3].pattern));
  EXPECT_EQ("MPEG Audio Files", testsupport::Narrow(files[3].description));
  EXPECT_EQ("audio/x-mpg", testsupport::Narrow(mimes[5].pattern));
  void* face = nullptr;
  EXPECT_EQ(0, decoder->QueryInterface(IID_VellaphonMP3, &face, false, nullptr));
  EXPECT_EQ(kErrUnknownType, decoder->QueryInterface(IID_ModuleSettings, &face, false, nullptr));
  // The class object makes the module for its own interface too.
  IQorObject* own = nullptr;
  ASSERT_EQ(0,
            QorClient::CreateInstance(CLSID_VellaphonMP3, IID_VellaphonMP3, reinterpret_cast<void**>(&own), nullptr));
  own->Release();
}
// Every audio frame becomes one packet of its 1152 sample frames, the last
// one included: a lame stream's header words change with the padding bit, so
// its last frame is found by the search (nothing after it) rather than by
// repeating the previous word. The Info frame at the start is metadata and
// gives no packet, so the stream has exactly the reference decoder's sample
// count (gapless trimming off). A stream cut inside its last frame still
// gives that frame's samples (decoded from zeros where its bytes are missing).
TEST_F(Mp3Module, EveryFrameBecomesAPacketTheLastIncluded) {
  const std::string path = Mp3MakeFile("mod_44k_128_lame", 44100, 2, "lame --quiet -b 128 -m j --resample 44.1", 1.2);
  std::vector<uint8_t> bytes = Mp3ReadFile(path);
  const int audioFrames = Mp3OwnDecode(bytes, MpegFastPath::Sse).frames;
  const long referenceFrames = long(Mp3ReferenceDecode(path, PcmOutput::k16Bit).samples.size() / 2);
  ASSERT_EQ(referenceFrames, long(audioFrames) * 1152);
  std::vector<uint8_t> trailing = bytes;
  trailing.insert(trailing.end(), {0x12, 0x34, 0x56});
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 150);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int packets;  // with data, the last empty one not counted
  };
  const Case kCases[] = {
      {"lame_whole.mp3", bytes, audioFrames},
      {"lame_three_trailing.mp3", trailing, audioFrames},
      {"lame_cut_in_last_frame.mp3", cut, audioFrames},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenFile(WriteBytes(c.name, c.bytes));
    uint32_t s1 = 0, s2 = 0;
    Probe(&s1, &s2);
    Start(PcmOutput::k16Bit);
    AudioPacket* holder = nullptr;
    int withData = 0;
    long sampleFrames = 0;
    while (output->GetPacket(&holder) == 0 && !(holder->flags & kPacketLast)) {
      withData += holder->dataSize != 0;
      sampleFrames += long(holder->dataSize / 4);
      EXPECT_EQ(4608u, holder->dataSize) << "packet " << withData;
    }
    if (holder) holder->Release();
    EXPECT_EQ(c.packets, withData);
    EXPECT_EQ(referenceFrames, sampleFrames);
    decoder->StateChange(kStateStopped);
  }
}

// A short sound: lame's Info frame and the first 1, 3 or 7 audio frames of a
// file, a complete stream of fewer frames than probing looks at, probes as
// MPEG audio and decodes whole, sample for sample as the reference does.
TEST_F(Mp3Module, ShortCompleteFilesProbeAndDecodeWhole) {
  const std::vector<uint8_t> bytes =
      Mp3ReadFile(Mp3MakeFile("mod_44k_128_lame", 44100, 2, "lame --quiet -b 128 -m j --resample 44.1", 1.2));
  ASSERT_NE(0u, XingFrames(bytes));
  for (int frames : {1, 3, 7}) {
    SCOPED_TRACE(testing::Message() << frames << " frames");
    const std::string path = WriteBytes("short_" + std::to_string(frames) + ".mp3", FirstFrames(bytes, frames + 1));
    const DecodedAudio ref = Mp3ReferenceDecode(path, PcmOutput::k16Bit);
    ASSERT_EQ(size_t(frames) * 1152 * 2, ref.samples.size());
    OpenFile(path);
    uint32_t s1 = 0, s2 = 0;
    Probe(&s1, &s2);
    EXPECT_EQ(80u, s1);
    EXPECT_EQ(50u, s2);
    Start(PcmOutput::k16Bit);
    DecodedAudio own;
    own.rate = 44100;
    own.channels = 2;
    AudioPacket* holder = nullptr;
    while (output->GetPacket(&holder) == 0 && !(holder->flags & kPacketLast)) {
      const int16_t* pcm = reinterpret_cast<const int16_t*>(holder->data);
      for (uint32_t i = 0; i < holder->dataSize / 2; ++i) own.samples.push_back(float(pcm[i]) / 32768.0f);
    }
    if (holder) holder->Release();
    ASSERT_EQ(ref.samples.size(), own.samples.size());
    const Mp3Difference diff = Mp3CompareAt(ref, own, 0);
    EXPECT_LT(diff.rms, std::pow(2.0, -15) / std::sqrt(12.0)) << "worst " << diff.worst;
    EXPECT_LE(diff.worst, std::pow(2.0, -14)) << "rms " << diff.rms;
    decoder->StateChange(kStateStopped);
  }
}

// Scans in state 5 from a fresh start (frame count 0). Quick: 32 frames where
// the reader is when the length is unknown, left there; with a known length 32
// more after each step to 1/4, 2/4 and 3/4 of it (a step only moves forward),
// then back to byte 0. Thorough: to the end, but a CBR stream stops after 256
// frames and a stream with a Xing (or Info) header is not read at all. The
// frames a scan read show in the decode time (frames times the duration).
TEST_F(Mp3Module, QuickAndThoroughScans) {
  // Layer II without a VBR header: 384-byte frames of 24 ms.
  const std::string cbrPath = Mp3MakeFile("mod_48k_128", 48000, 2, "twolame --quiet -b 128 -m s", 12.0);
  const std::vector<uint8_t> cbr = Mp3ReadFile(cbrPath);
  const std::string shortPath = WriteBytes("scan_100_frames.mp2", FirstFrames(cbr, 100));
  // Layer III of 1152/44.1 ms frames: VBR without (-t) and with a Xing
  // header, CBR with lame's Info header.
  const std::string vbrPath = Mp3MakeFile("mod_44k_vbr_bare", 44100, 2, "lame --quiet -V 2 -t --resample 44.1", 12.0);
  const std::string xingPath = Mp3MakeFile("mod_44k_vbr_xing", 44100, 2, "lame --quiet -V 2 --resample 44.1", 12.0);
  const std::string infoPath =
      Mp3MakeFile("mod_44k_128_info", 44100, 2, "lame --quiet -b 128 -m j --resample 44.1", 12.0);
  const std::vector<uint8_t> xing = Mp3ReadFile(xingPath), info = Mp3ReadFile(infoPath);
  const int cbrFrames = int(cbr.size() / 384);
  const int vbrFrames = Mp3OwnDecode(Mp3ReadFile(vbrPath), MpegFastPath::Plain).frames;
  ASSERT_EQ(cbr.size(), size_t(cbrFrames) * 384);
  ASSERT_GT(cbrFrames, 4 * 96);
  ASSERT_GT(vbrFrames, 4 * 96);
  ASSERT_NE(0u, XingFrames(xing));
  ASSERT_NE(0u, XingFrames(info));
  const double kL2 = 0.024, kL3 = 1152.0 / 44100.0;
  const double kUnchecked = NAN;
  enum Where { kAtStart, kInside, kAtEnd };
  struct Case {
    const char* name;
    std::string path;
    bool lengthKnown;
    int mode;
    double frameSeconds;
    int frames;    // the decode time after the scan, in frames
    Where reader;  // where the reader stands afterwards
    int estimate;  // totaltimeisestimate
    int vbr;       // isvbr
    double total;  // totaltime in seconds; 0: answers -5 (unknown)
  };
  // After a quick scan with a known length the reader is back at 0 and the
  // decode time with it, so the total (remaining bytes over the average frame
  // length, plus the decode time) is the stream's own. Up to 8 frames the
  // totals and VBR flags are those probing cached.
  const Case kCases[] = {
      {"quick, unknown length", cbrPath, false, 1, kL2, 32, kInside, 1, 0, 0},
      {"quick, CBR", cbrPath, true, 1, kL2, 0, kAtStart, 1, 0, cbrFrames * kL2},
      {"quick, 100 frames", shortPath, true, 1, kL2, 0, kAtStart, 1, 0, 100 * kL2},
      {"quick, VBR", vbrPath, true, 1, kL3, 0, kAtStart, 1, 1, kUnchecked},
      {"thorough, CBR", cbrPath, true, 2, kL2, 256, kInside, 0, 0, cbrFrames * kL2},
      {"thorough, VBR", vbrPath, true, 2, kL3, vbrFrames, kAtEnd, 1, 1, std::floor(vbrFrames * kL3 * 1000) / 1000},
      {"thorough, Xing", xingPath, true, 2, kL3, 0, kAtStart, 0, BitrateVaries(xing, 8), XingFrames(xing) * kL3},
      {"thorough, Info", infoPath, true, 2, kL3, 0, kAtStart, 0, BitrateVaries(info, 8), XingFrames(info) * kL3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenFile(c.path, c.lengthKnown ? CLSID_Mp3TestReader : CLSID_Mp3TestReaderUnknownLength);
    uint32_t s1 = 0, s2 = 0;
    Probe(&s1, &s2);
    ASSERT_EQ(80u, s1);
    Start(PcmOutput::k16Bit);
    ASSERT_EQ(0, decoder->Scan(c.mode));
    EXPECT_EQ(c.frames, int(std::lround(Double(u"decodetime") / c.frameSeconds)));
    int64_t position = -1, length = 0;
    reader->GetPosition(&position);
    length = int64_t(Mp3ReadFile(c.path).size());
    switch (c.reader) {
      case kAtStart:
        EXPECT_EQ(0, position);
        break;
      case kInside:
        EXPECT_TRUE(position > 0 && position < length) << position;
        break;
      case kAtEnd:
        EXPECT_EQ(length, position);
        break;
    }
    EXPECT_EQ(c.estimate, Int(u"totaltimeisestimate"));
    EXPECT_EQ(c.vbr, Int(u"isvbr"));
    double total = -1;
    int rc = props->GetDouble(W(u"totaltime"), &total);
    if (c.total == 0) {
      EXPECT_EQ(kErrNotFound, rc);
    } else if (!std::isnan(c.total)) {
      EXPECT_EQ(0, rc);
      EXPECT_NEAR(c.total, total, 0.0015);
    }
    if (c.mode == 1 && c.lengthKnown) {
      // Playback after the scan starts at the beginning, at time 0.
      AudioPacket* holder = nullptr;
      ASSERT_EQ(0, output->GetPacket(&holder));
      EXPECT_NEAR(0.0, holder->start, 1e-9);
      holder->Release();
    }
    decoder->StateChange(kStateStopped);
  }
}

namespace {

// A lame file's Info frame with its frame and byte counts replaced (both
// fields present); the offset of the tag found in the first frame.
std::vector<uint8_t> WithXingCounts(std::vector<uint8_t> bytes, uint32_t frames, uint32_t size) {
  size_t tag = 0;
  while (tag + 16 < bytes.size() && tag < 512 && std::memcmp(&bytes[tag], "Info", 4) != 0 &&
         std::memcmp(&bytes[tag], "Xing", 4) != 0)
    ++tag;
  EXPECT_LT(tag, 512u) << "no Info frame";
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (24 - 8 * i));
  };
  const uint32_t flags = uint32_t(bytes[tag + 4]) << 24 | uint32_t(bytes[tag + 5]) << 16 |
                         uint32_t(bytes[tag + 6]) << 8 | bytes[tag + 7];
  EXPECT_EQ(3u, flags & 3u) << "lame writes both counts";
  put(tag + 8, frames);
  put(tag + 12, size);
  return bytes;
}

}  // namespace

// Extreme counts in a Xing or Info frame (0 frames, 0xFFFFFFFF frames or
// bytes) give defined times and bit rates, saturated at the ends of their
// 32-bit properties, and the file still plays all its frames.
TEST_F(Mp3Module, ExtremeXingCountsGiveDefinedTimesAndPlay) {
  const std::vector<uint8_t> lame =
      Mp3ReadFile(Mp3MakeFile("mod_44k_128_xing_counts", 44100, 2, "lame --quiet -b 128 -m j --resample 44.1", 1.2));
  const int audioFrames = Mp3OwnDecode(lame, MpegFastPath::Plain).frames;
  ASSERT_GT(audioFrames, 40);
  struct Case {
    uint32_t frames, bytes;
    double minTotal, maxTotal;  // seconds
    int32_t minKbps, maxKbps;   // averagebitrate / 1000 once playing
  };
  constexpr double kMaxSeconds = 4294967295.0 / 1000.0;
  const Case cases[] = {
      {0, 0, 0.5, 5.0, 100, 160},                            // no counts: the estimate from the stream
      {0xFFFFFFFFu, 1000, kMaxSeconds, kMaxSeconds, 0, 160},  // more frames than 2^32 ms hold
      {1, 0xFFFFFFFFu, 0.0, 1.0, INT32_MAX / 1000, INT32_MAX / 1000 + 1},
      {0xFFFFFFFFu, 0xFFFFFFFFu, kMaxSeconds, kMaxSeconds, 0, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frames " << c.frames << " bytes " << c.bytes);
    OpenFile(WriteBytes("xing_counts.mp3", WithXingCounts(lame, c.frames, c.bytes)));
    uint32_t s1 = 0, s2 = 0;
    Probe(&s1, &s2);
    ASSERT_GT(s1, 0u);
    Start(PcmOutput::k16Bit);
    int packets = 0;
    AudioPacket* holder = nullptr;
    while (output->GetPacket(&holder) == 0 && !(holder->flags & kPacketLast)) {
      ++packets;
      if (packets == 10) {
        double total = -1;
        if (props->GetDouble(W(u"totaltime"), &total) == 0) {
          EXPECT_GE(total, c.minTotal);
          EXPECT_LE(total, c.maxTotal + 0.001);
        }
        const int32_t kbps = Int(u"averagebitrate") / 1000;
        EXPECT_GE(kbps, c.minKbps);
        EXPECT_LE(kbps, c.maxKbps);
      }
    }
    if (holder) holder->Release();
    EXPECT_EQ(audioFrames, packets);
    decoder->StateChange(kStateStopped);
  }
}
