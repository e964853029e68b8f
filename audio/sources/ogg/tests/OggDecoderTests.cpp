// The Ogg Vorbis decoder of zb2_audio_ogg.so, driven as a chain drives it,
// over the file reader of zb2_audio_io.so. oggenc makes the files and oggdec
// is the reference: the 16-bit output must be bit-identical.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/sources/io/IFileReader.h"
#include "audio/sources/ogg/IOggVorbisDecoder.h"
#include "audio/sources/ogg/tests/OggMedia.h"
#include "testsupport/audio/AudioTestSupport.h"
#include "testsupport/audio/MemoryStreamReader.h"

namespace {

// What Drain gathers from one run. The packets' data lies back to back in bytes, while flags,
// rates and sizes run in parallel, so index i in each describes the same packet and the sizes add
// up to bytes.size().
struct Decoded {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> flags;
  std::vector<int32_t> rates;  // of each packet's format
  std::vector<uint32_t> sizes;
  // The negative answer of GetPacket that ended the run, be it the normal end of the stream or a
  // failure.
  int end = 0;
};

// Holds one decoder and at most one reader, and walks them through a chain's steps: NewDecoder,
// OpenFile, Probe, Start, Drain. The pins and props are faces of those two objects, never released
// here and fetched again whenever their object is replaced, so a test must not keep one across
// NewDecoder.
class OggDecoderTest : public audiotest::BoundChainTest {
 protected:
  void SetUp() override {
    BoundChainTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function. Without this check a
    // decoder would be created on a framework that may not be bound.
    if (HasFatalFailure()) return;
    NewDecoder();
  }
  // The decoder is stopped and let go before the reader whose pin its input was connected to, and
  // both before the base fixture takes down what they run on.
  void TearDown() override {
    if (decoder) {
      decoder->StateChange(kStateStopped);
      // The 1 must be the value given at registration: a listener is found by the pair, and the
      // same listener with a 2 is answered "not found".
      ModuleFace<ICallbackSource>(decoder, IID_CallbackSource)->UnregisterCallback(listener.Get(), 1);
      decoder->Release();
    }
    if (reader) reader->Release();
    BoundChainTest::TearDown();
  }
  void NewDecoder() {
    if (decoder) {
      decoder->StateChange(kStateStopped);
      ModuleFace<ICallbackSource>(decoder, IID_CallbackSource)->UnregisterCallback(listener.Get(), 1);
      decoder->Release();
    }
    if (reader) reader->Release();
    // Only OpenFile makes the next reader. A test that ends before calling it would otherwise have
    // TearDown release the old one a second time.
    reader = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_OggVorbisDecoder, IID_AudioModule, reinterpret_cast<void**>(&decoder),
                                           nullptr));
    props = ModuleFace<IModuleSettings>(decoder, IID_ModuleSettings);
    decoder->GetInput(&input, 0);
    decoder->GetOutput(&output, 0);
    // Registered before anything plays, so the listener's counts include the format notification
    // of the first link.
    ASSERT_EQ(0, ModuleFace<ICallbackSource>(decoder, IID_CallbackSource)->RegisterCallback(listener.Get(), 1));
  }
  // Overwrites reader without releasing it, so a test that opens a second file calls NewDecoder
  // first, which lets the old reader go.
  void OpenFile(const std::string& path) {
    ASSERT_EQ(
        0, QorClient::CreateInstance(CLSID_FileReader, IID_StreamReader, reinterpret_cast<void**>(&reader), nullptr));
    reader->SetChain(chain);
    ASSERT_EQ(0, reader->Open(testsupport::Wide("file://" + path).Data()));
    reader->GetOutput(&upstream, 0);
  }
  // The code of an entry of the decoder's own error set.
  static int OggError(int index) {
    IErrorStrings* errors = RegisterMediaSystemErrors();
    const char* const texts[] = {"OGG Vorbis initialization failed", "OGG Vorbis decoder read failed",
                                 "OGG Vorbis decoder information request failed"};
    // Codes run downward from the set's base: index 0 is the base itself, index 2 the base minus
    // 2. The comparison rests on a repeated registration under the same name giving the base the
    // decoder works with.
    const int code = RegisterErrorSet(errors, "OggVorbisDecoder", texts, kOggVorbisErrorCount) - index;
    errors->Release();
    return code;
  }
  // State 4 and the probe, then the reader rewound as the chain does.
  std::pair<uint32_t, uint32_t> Probe() {
    // Both scores start at 7, a value no test expects, so a CanHandle that succeeds without
    // writing them cannot pass for a refusal of 0 and 0.
    uint32_t s1 = 7, s2 = 7;
    decoder->StateChange(kStateFormatDetection);
    // The call answers 0 even for a stream the decoder refuses. The refusal is in the scores,
    // which the caller compares.
    EXPECT_EQ(0, input->CanHandle(upstream, &s1, &s2));
    decoder->StateChange(kStateStopped);
    // The probe has consumed packets from the reader. Without the rewind, playing would begin
    // somewhere past the stream's headers.
    reader->SeekTo(0);
    return {s1, s2};
  }
  // Sets up both pins and starts playing. The result of the state change is returned rather than
  // checked, so the caller must test it.
  int Start() {
    EXPECT_EQ(0, input->Connect(upstream));
    AudioFormatList formats;
    EXPECT_EQ(0, output->GetFormats(&formats));
    EXPECT_EQ(1, formats.Count());
    // Connect has to come before SetFormat, because it leaves the pin without a format: a
    // GetPacket between the two answers kErrNotInitialized.
    EXPECT_EQ(0, output->Connect(nullptr));
    EXPECT_EQ(0, output->SetFormat(formats[0]));
    for (int i = 0; i < formats.Count(); ++i) formats[i]->Release();
    decoder->SetChain(chain);
    return decoder->StateChange(kStatePlaying);
  }
  // Pulls until GetPacket fails and does not stop at kPacketLast. A packet wrongly following the
  // last one is therefore recorded, and the code that ends the stream is kept for the test.
  Decoded Drain() {
    Decoded d;
    AudioPacket* packet = nullptr;
    for (;;) {
      int rc = output->GetPacket(&packet);
      if (rc < 0) {
        d.end = rc;
        break;
      }
      d.bytes.insert(d.bytes.end(), packet->data, packet->data + packet->dataSize);
      d.flags.push_back(packet->flags);
      d.rates.push_back(packet->format->sampleRate);
      d.sizes.push_back(packet->dataSize);
    }
    // The same holder is passed to GetPacket on each round, so it is emptied once, after the loop.
    StorePacket(&packet, nullptr);
    return d;
  }
  Decoded Decode(const std::string& path) {
    OpenFile(path);
    EXPECT_EQ(std::make_pair(100u, 50u), Probe());
    EXPECT_EQ(0, Start());
    return Drain();
  }
  // With rc left null, a failed request shows only as a text that differs from the expected one.
  // Tests that expect a failure pass rc and ignore the text.
  std::string String(const char16_t* name, int* rc = nullptr) {
    TString<unsigned short> text;
    int answer = props->GetString(W(name), &text);
    if (rc) *rc = answer;
    return testsupport::Narrow(text);
  }

  // One listener serves all decoders of a test, so its counts run on across NewDecoder until Clear
  // is called.
  QorPtr<testsupport::RecordingListener> listener = testsupport::RecordingListener::Make();
  IAudioModule* decoder = nullptr;
  IStreamReader* reader = nullptr;
  IModuleSettings* props = nullptr;
  IAudioInputPin* input = nullptr;
  IAudioOutputPin* output = nullptr;
  IAudioOutputPin* upstream = nullptr;
};

}  // namespace

TEST_F(OggDecoderTest, DecodesBitIdenticallyToOggdecWhateverTheChannels) {
  const struct {
    const char* name;
    int rate;
    int channels;
  } kFiles[] = {{"stereo_44k", 44100, 2}, {"mono_22k", 22050, 1}, {"six_48k", 48000, 6}, {"three_32k", 32000, 3}};
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.name);
    NewDecoder();
    const std::string path = OggMakeFile(f.name, f.rate, f.channels, 1.3);
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> reference = OggReferenceDecode(path);
    ASSERT_FALSE(reference.empty());
    const Decoded d = Decode(path);
    EXPECT_TRUE(d.bytes == reference) << d.bytes.size() << " bytes, oggdec " << reference.size();
    ASSERT_FALSE(d.flags.empty());
    EXPECT_EQ(kPacketFirst, d.flags.front() & kPacketFirst);
    const uint32_t frame = 2u * uint32_t(f.channels);
    // The final packet is left out, since it holds whatever remains and may be short.
    for (size_t i = 0; i + 1 < d.flags.size(); ++i) {
      ASSERT_EQ(0u, d.flags[i] & kPacketLast) << i;
      // Samples are two bytes, so a frame of three channels is 6 bytes: 1024 % 6 is 4 and a full
      // packet holds 1020. Six channels (12 bytes) also give 1020, mono and stereo the whole 1024.
      ASSERT_EQ(1024u - 1024u % frame, d.sizes[i]) << "whole frames, the packet full";
    }
    EXPECT_EQ(kPacketLast, d.flags.back() & kPacketLast);
    EXPECT_EQ(MediaSystemError(kMsNoMorePackets), d.end);
    EXPECT_EQ(1, listener->Count(kNotifyFormatChanged));
    // Cleared for the next file, which again expects exactly one format notification.
    listener->Clear();
  }
}

TEST_F(OggDecoderTest, AChainedStreamChangesFormatAtTheLink) {
  const std::string first = OggMakeFile("link_44k", 44100, 2, 1.1);
  const std::string second = OggMakeFile("link_22k", 22050, 1, 0.9);
  const std::string path = OggChain("chained", {first, second});
  // oggdec stops at a link whose format differs: the reference is each
  // link's decoding in turn.
  const std::vector<uint8_t> firstBytes = OggReferenceDecode(first);
  std::vector<uint8_t> reference = firstBytes;
  const std::vector<uint8_t> secondBytes = OggReferenceDecode(second);
  reference.insert(reference.end(), secondBytes.begin(), secondBytes.end());
  const Decoded d = Decode(path);
  EXPECT_TRUE(d.bytes == reference) << d.bytes.size() << " bytes, the links " << reference.size();
  // Every packet holds one link: 44.1 kHz up to the first link's last byte, 22.05 kHz after.
  size_t at = 0;
  // at is the offset where packet i begins. One that begins before the link must also end by it,
  // so the last packet of the first link may be short instead of being filled up from the second.
  for (size_t i = 0; i < d.sizes.size(); ++i) {
    ASSERT_EQ(at < firstBytes.size() ? 44100 : 22050, d.rates[i]) << i;
    const size_t end = at + d.sizes[i];
    if (at < firstBytes.size()) {
      ASSERT_LE(end, firstBytes.size()) << "a packet across the link";
    }
    at = end;
  }
  EXPECT_EQ(2, listener->Count(kNotifyFormatChanged)) << "the first link's format, then the second's";
}

TEST_F(OggDecoderTest, SeekLandsWithinAPacketAndFlagsTheNext) {
  const std::string path = OggMakeFile("seek_44k", 44100, 2, 6.0);
  OpenFile(path);
  Probe();
  ASSERT_EQ(0, Start());
  AudioPacket* packet = nullptr;
  ASSERT_EQ(0, output->GetPacket(&packet));
  double total = 0;
  ASSERT_EQ(0, props->GetDouble(W(u"totaltime"), &total));
  EXPECT_NEAR(6.0, total, 0.01);
  // 44.1 kHz stereo at 16 bits is 176400 bytes a second, so a full packet lasts about 5.8 ms. That
  // is the tolerance for where a seek lands.
  const double packetSeconds = 1024.0 / (44100 * 4);
  std::mt19937 random(20);
  // The decoder's position is the end of the packet last pulled. The seek distances below are
  // measured from it.
  double now = packet->start + packet->length;
  for (int n = 0; n < 20; ++n) {
    // More than a second away: nearer seeks do not move (below).
    double t;
    // Draws again until the target is far enough away. With 6 s of sound there is always such a
    // target: from 3.0 s, anything below 2.0 or above 4.0.
    do {
      t = std::uniform_real_distribution<double>(0.0, total)(random);
    } while (std::fabs(t - now) <= 1.0);
    SCOPED_TRACE(t);
    ASSERT_EQ(0, decoder->Seek(t, 1, false));
    ASSERT_EQ(0, output->GetPacket(&packet));
    EXPECT_EQ(kPacketAfterSeek, packet->flags & kPacketAfterSeek);
    EXPECT_NEAR(t, packet->start, packetSeconds);
    // A second packet shows that the flag marks only the first one after the seek.
    ASSERT_EQ(0, output->GetPacket(&packet));
    EXPECT_EQ(0u, packet->flags & kPacketAfterSeek);
    now = packet->start + packet->length;
  }
  // Within a second: nothing moves, nothing is flagged.
  ASSERT_EQ(0, decoder->Seek(now + 0.5, 1, false));
  ASSERT_EQ(0, output->GetPacket(&packet));
  EXPECT_EQ(0u, packet->flags);
  EXPECT_NEAR(now, packet->start, 1e-9);
  // Past the end: clamped to the link's length, so the next packet is the last.
  if (now > total - 1.5) {
    // Near the end the clamped target could fall within the second that does not move: from 5.2 s
    // of 6.0 it is only 0.8 s away. Going back to 0.5 s first makes the next seek a real one.
    ASSERT_EQ(0, decoder->Seek(0.5, 1, false));
    ASSERT_EQ(0, output->GetPacket(&packet));
  }
  ASSERT_EQ(0, decoder->Seek(total + 30, 1, false));
  ASSERT_EQ(0, output->GetPacket(&packet));
  EXPECT_EQ(kPacketAfterSeek | kPacketLast, packet->flags);
  EXPECT_EQ(MediaSystemError(kMsNoMorePackets), output->GetPacket(&packet));
  // And back in after the end: playing again.
  ASSERT_EQ(0, decoder->Seek(1.0, 1, false));
  ASSERT_EQ(0, output->GetPacket(&packet));
  EXPECT_EQ(kPacketAfterSeek, packet->flags);
  StorePacket(&packet, nullptr);
}

TEST_F(OggDecoderTest, CommentsAndPropertiesByState) {
  const std::string path = OggMakeFile(
      "tagged", 44100, 2, 2.0, "-c 'ARTIST=Ann Example' -c 'artist=Bo Sample' -c 'Title=A Song' -c 'comment=x'");
  // Minimum, nominal and maximum rate are all 128 kbit/s, which is what makes isvbr answer 0
  // further down.
  const std::string cbr = OggMakeFile("managed", 44100, 2, 0.5, "--managed -b 128 -m 128 -M 128");
  OpenFile(path);
  Probe();
  const int wrongState = MediaSystemError(kMsWrongState);
  int rc = 0;
  int32_t value = 0;
  double real = 0;

  struct Row {
    const char16_t* name;
    uint32_t flags;
  };
  const Row kListed[] = {
      {u"modulename", 0x31},
      {u"moduledescription", 0x31},
      {u"modulecopyright", 0x31},
      {u"moduleversion", 0x33},
      {u"warmuptime", 0x33},
      {u"format", 0x21},
      {u"author", 0x91},
      {u"title", 0x91},
      {u"album", 0x91},
      {u"instantbitrate", 0x82},
      {u"averagebitrate", 0xA2},
      {u"isvbr", 0xA2},
      {u"totaltime", 0x93},
      {u"decodetime", 0x83},
      {u"totaltimeisestimate", 0x12},
  };
  PropertyList list;
  ASSERT_EQ(0, props->EnumProperties(&list));
  // The list is compared by position, so a property that is added, dropped or moved in the decoder
  // needs the same change in kListed.
  ASSERT_EQ(int(sizeof kListed / sizeof kListed[0]), list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(testsupport::Narrow(TString<unsigned short>(W(kListed[i].name))), testsupport::Narrow(list[i].name));
    EXPECT_EQ(kListed[i].flags, list[i].flags) << i;
  }

  // Stopped.
  EXPECT_EQ("OggVorbisDecoder", String(u"modulename"));
  EXPECT_EQ("OggVorbis Decoder", String(u"moduledescription"));
  EXPECT_EQ("OggVorbis", String(u"format"));
  // While stopped, the comment texts answer "not found", whereas the numbers that need an open
  // stream answer "wrong state". The probe before this leaves no comments behind.
  String(u"author", &rc);
  EXPECT_EQ(kErrNotFound, rc);
  String(u"artist", &rc);
  EXPECT_EQ(kErrNotFound, rc);
  for (const char16_t* name : {u"instantbitrate", u"averagebitrate", u"isvbr"})
    EXPECT_EQ(wrongState, props->GetInt(W(name), &value));
  for (const char16_t* name : {u"totaltime", u"decodetime"}) EXPECT_EQ(wrongState, props->GetDouble(W(name), &real));
  EXPECT_EQ(0, props->GetInt(W(u"totaltimeisestimate"), &value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(0, props->GetDouble(W(u"warmuptime"), &real));
  EXPECT_EQ(3.0, real);
  // Properties that can be read are still "not found" to a setter.
  EXPECT_EQ(kErrNotFound, props->SetInt(W(u"isvbr"), 1));
  EXPECT_EQ(kErrNotFound, props->SetString(W(u"title"), W(u"x")));
  EXPECT_EQ(0, props->SendMessage(W(u"anything"), 0));

  // Playing.
  ASSERT_EQ(0, Start());
  // Comment names match in any case, and repeated ones are joined with a comma in stream order.
  // "author" is answered from the ARTIST comments.
  EXPECT_EQ("Ann Example, Bo Sample", String(u"author"));
  EXPECT_EQ("Ann Example, Bo Sample", String(u"ARTIST"));
  EXPECT_EQ("A Song", String(u"title"));
  String(u"album", &rc);
  EXPECT_EQ(kErrNotFound, rc);
  String(u"comm", &rc);
  EXPECT_EQ(kErrNotFound, rc) << "a name is matched up to its \"=\"";
  EXPECT_EQ("x", String(u"comment"));
  EXPECT_EQ(0, props->GetInt(W(u"isvbr"), &value));
  EXPECT_EQ(1, value) << "oggenc's quality mode";
  EXPECT_EQ(0, props->GetInt(W(u"averagebitrate"), &value));
  EXPECT_GT(value, 0);
  EXPECT_EQ(0, props->GetInt(W(u"instantbitrate"), &value));
  EXPECT_GT(value, 0);
  EXPECT_EQ(0, props->GetDouble(W(u"decodetime"), &real));
  // No packet has been pulled yet, so the decode position is still at the start.
  EXPECT_EQ(0.0, real);

  NewDecoder();
  OpenFile(cbr);
  Probe();
  ASSERT_EQ(0, Start());
  EXPECT_EQ(0, props->GetInt(W(u"isvbr"), &value));
  EXPECT_EQ(0, value) << "a managed rate held to one value";
  EXPECT_EQ(0, props->GetInt(W(u"averagebitrate"), &value));
  EXPECT_EQ(128000, value);

  FileTypeList types, mimes;
  IFileTypes* fileTypes = ModuleFace<IFileTypes>(decoder, IID_FileTypes);
  ASSERT_EQ(0, fileTypes->GetFileTypes(&types));
  ASSERT_EQ(1, types.Count());
  EXPECT_EQ("*.ogg", testsupport::Narrow(types[0].pattern));
  EXPECT_EQ("OGG Vorbis Audio Files", testsupport::Narrow(types[0].description));
  // The list goes in with one entry, so a count of 0 afterwards proves that GetMimeTypes empties
  // it and does not merely add nothing.
  mimes.AppendNew();
  ASSERT_EQ(0, fileTypes->GetMimeTypes(&mimes));
  EXPECT_EQ(0, mimes.Count());
}

TEST_F(OggDecoderTest, PacketsWaitForAFormatAndListenersAreKeptOnce) {
  const std::string path = OggMakeFile("stereo_44k", 44100, 2, 1.3);
  OpenFile(path);
  Probe();
  ASSERT_EQ(0, Start());
  // Start has already set a format; connecting the output again takes it away.
  ASSERT_EQ(0, output->Connect(nullptr));
  AudioPacket* packet = nullptr;
  EXPECT_EQ(kErrNotInitialized, output->GetPacket(&packet)) << "after Connect, before SetFormat";
  ICallbackSource* source = ModuleFace<ICallbackSource>(decoder, IID_CallbackSource);
  EXPECT_EQ(kErrAlreadyExists, source->RegisterCallback(listener.Get(), 1));
  EXPECT_EQ(kErrNotFound, source->UnregisterCallback(listener.Get(), 2));
}

TEST_F(OggDecoderTest, StreamsThatAreNotOggVorbisFailCleanly) {
  const std::vector<uint8_t> good = OggReadFile(OggMakeFile("stereo_44k", 44100, 2, 1.3));
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 200);
  std::vector<uint8_t> zeroRate = good;
  // The identification header's rate (after "\x01vorbis" and the version and channel count).
  for (size_t i = 0; i + 16 < zeroRate.size(); ++i)
    if (std::memcmp(&zeroRate[i], "\x01vorbis", 7) == 0) {
      // The rate follows 7 bytes of packet type and name, 4 of version and 1 of channel count,
      // hence offset 12.
      std::memset(&zeroRate[i + 12], 0, 4);
      break;
    }
  std::vector<uint8_t> huge = good;
  huge[26] = 0xFF;  // the first page's segment count
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {"garbage", std::vector<uint8_t>(5000, 0x5A)},
      {"empty", {}},
      {"cut inside its headers", headerOnly},
      {"a zero rate", zeroRate},
      {"a huge segment table", huge},
  };
  testsupport::ScopedTempDir dir;
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    NewDecoder();
    const std::string path = dir / ("bad" + std::to_string(n++) + ".ogg");
    OggWriteFile(path, c.bytes);
    OpenFile(path);
    EXPECT_EQ(std::make_pair(0u, 0u), Probe());
    // Connecting succeeds even for a refused stream, and the failure appears only on the change to
    // playing. Start is not used because it expects the decoder to offer a format.
    ASSERT_EQ(0, input->Connect(upstream));
    decoder->SetChain(chain);
    EXPECT_EQ(OggError(kOggInitFailed), decoder->StateChange(kStatePlaying));
  }
}

// A stream that breaks off fails the decoder: the packets decoded so far, none
// flagged last, then the read failure instead of the end. A seek the reader
// refuses (a live stream's) answers "cannot seek" and leaves the decoder
// where it was.
TEST_F(OggDecoderTest, ReaderFailuresAreReportedAsFailures) {
  const std::string path = OggMakeFile("seek_44k", 44100, 2, 6.0);
  const std::vector<uint8_t> reference = OggReferenceDecode(path);
  testsupport::MemoryStreamReader* memory = testsupport::MemoryStreamReader::Make(OggReadFile(path));
  reader = memory;  // the fixture releases it
  reader->GetOutput(&upstream, 0);
  EXPECT_EQ(std::make_pair(100u, 50u), Probe());
  // Switched off only after Probe, which itself needs SeekTo to rewind the reader.
  memory->seekable = false;
  ASSERT_EQ(0, Start());
  AudioPacket* packet = nullptr;
  ASSERT_EQ(0, output->GetPacket(&packet));
  const double end = packet->start + packet->length;
  const uint32_t at = packet->dataSize;
  // The first packet ends at about 0.006 s, so 1.2 s is more than a second away and the request
  // really reaches the reader instead of being dropped as a near seek.
  EXPECT_EQ(MediaSystemError(kMsCannotSeek), decoder->Seek(1.2, 1, false));
  ASSERT_EQ(0, output->GetPacket(&packet));
  EXPECT_EQ(0u, packet->flags) << "no seek happened";
  EXPECT_NEAR(end, packet->start, 1e-9);
  EXPECT_EQ(0, std::memcmp(packet->data, reference.data() + at, packet->dataSize));
  StorePacket(&packet, nullptr);

  // Counted from the packets already handed out, so the break comes in the middle of the stream
  // however much the headers and first packets took.
  memory->failAfter = memory->packetsHandedOut + 10;
  const Decoded d = Drain();
  EXPECT_EQ(OggError(kOggReadFailed), d.end) << "the reader's failure, not the end of the stream";
  ASSERT_FALSE(d.flags.empty());
  for (uint32_t flags : d.flags) EXPECT_EQ(0u, flags & kPacketLast);
  // Two full packets of at bytes were pulled before Drain. The check shows that the stream broke
  // off early and also keeps the comparison below within the reference.
  ASSERT_LT(2 * size_t(at) + d.bytes.size(), reference.size());
  EXPECT_EQ(0, std::memcmp(d.bytes.data(), reference.data() + 2 * at, d.bytes.size()));
  EXPECT_EQ(OggError(kOggReadFailed), output->GetPacket(&packet)) << "and again";
  StorePacket(&packet, nullptr);
}

// A damaged page (its checksum fails) is a hole in the stream: decoding goes
// on after it to the stream's real end.
TEST_F(OggDecoderTest, ADamagedPageIsPlayedPast) {
  const std::string path = OggMakeFile("seek_44k", 44100, 2, 6.0);
  const std::vector<uint8_t> reference = OggReferenceDecode(path);
  std::vector<uint8_t> bytes = OggReadFile(path);
  size_t page = 0;
  for (size_t i = 0, n = 0; i + 4 < bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "OggS", 4) == 0 && ++n == 5) {
      page = i;
      break;
    }
  // page stays 0 when the file has fewer than five pages, and the change below would then hit the
  // first page.
  ASSERT_GT(page, 0u);
  // An Ogg checksum covers the whole page, header and body, so one altered byte anywhere in it
  // makes the page fail.
  bytes[page + 40] ^= 0x55;
  testsupport::ScopedTempDir dir;
  const std::string damaged = dir / "damaged.ogg";
  OggWriteFile(damaged, bytes);
  const Decoded d = Decode(damaged);
  EXPECT_EQ(MediaSystemError(kMsNoMorePackets), d.end);
  ASSERT_FALSE(d.flags.empty());
  EXPECT_EQ(kPacketLast, d.flags.back() & kPacketLast);
  for (size_t i = 0; i + 1 < d.flags.size(); ++i) ASSERT_EQ(0u, d.flags[i] & kPacketLast) << i;
  EXPECT_GT(d.bytes.size(), reference.size() * 3 / 4) << "one page lost of " << reference.size();
  // Compared from the back, because the hole shifts every later offset. 4096 bytes are the last
  // 1024 stereo frames, about 23 ms.
  EXPECT_EQ(0, std::memcmp(d.bytes.data() + d.bytes.size() - 4096, reference.data() + reference.size() - 4096, 4096))
      << "the stream's own end";
}
