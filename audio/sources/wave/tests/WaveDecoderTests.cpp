// The wave decoder of zb2_audio_wave.so, driven as a chain drives it, over
// the file reader of zb2_audio_io.so: probing in state 4, the input
// connected, the output format taken, state 5, then packets until the end.
// sox makes the files and is the reference for every compressed format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sources/io/IFileReader.h"
#include "audio/sources/wave/IACMWAVDecoder.h"
#include "audio/sources/wave/tests/WaveMedia.h"
#include "testsupport/audio/AudioTestSupport.h"
#include "testsupport/audio/MemoryStreamReader.h"

namespace {

// What one drain collected. flags and starts hold one entry per packet, in step with each other,
// while bytes joins the packets' data without marking where one ends.
struct Decoded {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> flags;
  std::vector<double> starts;
  uint32_t largest = 0;
  int end = 0;  // what GetPacket answered after the last packet
  AudioFormatFields format{};
};

// The fixture owns one reference to the decoder and one to the reader. The pins and props are held
// without a release of their own, so they are good only as long as the module they came from and
// must be taken again whenever it is replaced.
class WaveDecoderTest : public audiotest::BoundChainTest {
 protected:
  void SetUp() override {
    BoundChainTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so it has to be looked
    // for here before the chain is used.
    if (HasFatalFailure()) return;
    NewDecoder();
  }
  // A new decoder (and no reader), its faces and pins taken.
  void NewDecoder() {
    if (decoder) {
      decoder->StateChange(kStateStopped);
      decoder->Release();
    }
    if (reader) reader->Release();
    reader = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_ACMWAVDecoder, IID_AudioModule, reinterpret_cast<void**>(&decoder),
                                           nullptr));
    decoder->QueryInterface(IID_ModuleProperties, reinterpret_cast<void**>(&props), false, nullptr);
    decoder->GetInput(&input, 0);
    decoder->GetOutput(&output, 0);
  }
  // The code of a failed open: the "WaveDecoder" set's one entry.
  static int NotAWave() {
    // Registering the set under the decoder's own name is expected to answer the same base code
    // the decoder got. An entry's code is that base minus its index, which is why
    // kWaveNotAWaveFile is subtracted.
    IErrorStrings* errors = RegisterMediaSystemErrors();
    const char* const texts[] = {"the data supplied does not appear to be a wave file"};
    int code = RegisterErrorSet(errors, "WaveDecoder", texts, kWaveDecoderErrorCount) - kWaveNotAWaveFile;
    errors->Release();
    return code;
  }
  void TearDown() override {
    if (decoder) {
      decoder->StateChange(kStateStopped);
      decoder->Release();
    }
    if (reader) reader->Release();
    BoundChainTest::TearDown();
  }

  // Call it after NewDecoder, which releases the reader and clears it. Opening first would lose
  // the file, and opening twice without NewDecoder would overwrite a counted pointer.
  void OpenFile(const std::string& path) {
    ASSERT_EQ(
        0, QorClient::CreateInstance(CLSID_FileReader, IID_StreamReader, reinterpret_cast<void**>(&reader), nullptr));
    reader->SetChain(chain);
    ASSERT_EQ(0, reader->Open(testsupport::Wide("file://" + path).Data()));
    reader->GetOutput(&upstream, 0);
  }
  // State 4 and the probe; the scores.
  std::pair<uint32_t, uint32_t> Probe() {
    // 7 is neither a score for a file that opens (80 and 50) nor for one that is refused (0 and
    // 0), so an output that CanHandle leaves unwritten shows up in the caller's check.
    uint32_t s1 = 7, s2 = 7;
    decoder->StateChange(kStateFormatDetection);
    EXPECT_EQ(0, input->CanHandle(upstream, &s1, &s2));
    return {s1, s2};
  }
  // Connected, the output format taken (when a probe found one), the chain
  // set, state 5: the answer.
  int Start(bool probed = true) {
    EXPECT_EQ(0, input->Connect(upstream));
    AudioFormatList formats;
    // The output format is known only through a successful probe. After a failed one GetFormats
    // must answer an error and leave the list empty, and the start then goes on without a format
    // so that the failure of state 5 itself can be seen.
    EXPECT_EQ(probed ? 0 : kErrNotInitialized, output->GetFormats(&formats));
    EXPECT_EQ(probed ? 1 : 0, formats.Count());
    if (formats.Count() == 1) {
      // A copy, because the list's entry is released below while Drain and the tests go on reading
      // the fields.
      format = *formats[0];
      EXPECT_EQ(0, output->SetFormat(formats[0]));
    }
    for (int i = 0; i < formats.Count(); ++i) formats[i]->Release();
    decoder->SetChain(chain);
    // The probe left the decoder in format detection; it is brought back to stopped before it
    // plays. The answer to the last change is the result of opening the file.
    decoder->StateChange(kStateStopped);
    return decoder->StateChange(kStatePlaying);
  }
  // Packets until GetPacket answers an error (at most `limit`).
  Decoded Drain(int limit = 1 << 20) {
    Decoded d;
    d.format = format;
    AudioPacket* packet = nullptr;
    // The limit keeps a decoder that never ends from hanging the run. When it is reached, d.end
    // stays 0, which no caller that checks the end accepts.
    for (int n = 0; n < limit; ++n) {
      // The same variable goes into every call with the previous packet still in it, and GetPacket
      // puts the next one in its place. One StorePacket after the loop therefore drops the last
      // reference.
      int rc = output->GetPacket(&packet);
      if (rc < 0) {
        d.end = rc;
        break;
      }
      d.bytes.insert(d.bytes.end(), packet->data, packet->data + packet->dataSize);
      d.flags.push_back(packet->flags);
      d.starts.push_back(packet->start);
      if (packet->dataSize > d.largest) d.largest = packet->dataSize;
      EXPECT_EQ(format.sampleRate, packet->format->sampleRate);
    }
    StorePacket(&packet, nullptr);
    return d;
  }
  Decoded Decode(const std::string& path) {
    OpenFile(path);
    std::pair<uint32_t, uint32_t> scores = Probe();
    EXPECT_EQ(80u, scores.first);
    EXPECT_EQ(50u, scores.second);
    EXPECT_EQ(0, Start());
    return Drain();
  }
  int Int(const char16_t* name, int32_t* out) { return props->GetInt(W(name), out); }
  int Double(const char16_t* name, double* out) { return props->GetDouble(W(name), out); }

  testsupport::ScopedTempDir dir;
  IAudioModule* decoder = nullptr;
  IStreamReader* reader = nullptr;
  IModuleProperties* props = nullptr;
  IAudioInputPin* input = nullptr;
  IAudioOutputPin* output = nullptr;
  IAudioOutputPin* upstream = nullptr;
  AudioFormatFields format{};
};

// Copying avoids reading 16-bit values through a byte pointer that may not be aligned for them. An
// odd byte at the end is dropped: 7 bytes give 3 samples.
std::vector<int16_t> As16(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// How a variant is checked against the file and sox.
enum class Reference {
  kDataChunk,     // PCM: the packets are the data chunk, byte for byte, and sox's samples
  kSoxExact,      // the samples sox decodes, exactly
  kSoxWithin1,    // within 1 LSB of sox (the codec rounds)
  kSoxThenBlock,  // sox's samples, then at most the rest of the last block
};

struct Variant {
  const char* name;
  int rate;
  int channels;
  const char* encoding;
  Reference reference;
  int bits;  // of the PCM made
};

// Each name also names the file made. The bits column is the output width: integer PCM keeps its
// own, while float, A-law, mu-law and both ADPCM kinds come out as 16 bits. The two 24-bit rows
// differ in the header sox writes, the plain PCM one or the extensible one.
const Variant kVariants[] = {
    {"pcm8_mono", 11025, 1, "-e unsigned-integer -b 8", Reference::kDataChunk, 8},
    {"pcm16_stereo", 44100, 2, "-e signed-integer -b 16", Reference::kDataChunk, 16},
    {"pcm24_plain", 48000, 2, "-t wavpcm -e signed-integer -b 24", Reference::kDataChunk, 24},
    {"pcm24_extensible", 48000, 2, "-e signed-integer -b 24", Reference::kDataChunk, 24},
    {"pcm32_extensible", 32000, 1, "-e signed-integer -b 32", Reference::kDataChunk, 32},
    {"pcm16_six_channels", 44100, 6, "-e signed-integer -b 16", Reference::kDataChunk, 16},
    {"float_stereo", 44100, 2, "-e floating-point -b 32", Reference::kSoxWithin1, 16},
    {"alaw_stereo", 8000, 2, "-e a-law", Reference::kSoxExact, 16},
    {"mulaw_mono", 8000, 1, "-e u-law", Reference::kSoxExact, 16},
    {"ima_mono", 8000, 1, "-e ima-adpcm", Reference::kSoxThenBlock, 16},
    {"ima_stereo", 44100, 2, "-e ima-adpcm", Reference::kSoxThenBlock, 16},
    {"ms_mono", 22050, 1, "-e ms-adpcm", Reference::kSoxThenBlock, 16},
    {"ms_stereo", 44100, 2, "-e ms-adpcm", Reference::kSoxThenBlock, 16},
};

}  // namespace

TEST_F(WaveDecoderTest, EveryStoredFormatDecodesAsTheReferenceDoes) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    const std::string path = WaveMakeFile(v.name, v.rate, v.channels, v.encoding);
    ASSERT_FALSE(path.empty());
    // Every variant needs a decoder without a known format or a connected reader, and this call
    // also releases the reader of the round before.
    NewDecoder();
    const Decoded d = Decode(path);

    EXPECT_EQ(v.rate, d.format.sampleRate);
    EXPECT_EQ(v.channels, d.format.channels);
    EXPECT_EQ(v.bits, d.format.bitsPerSample);
    // Wave files store 8-bit PCM unsigned and wider integer PCM signed.
    EXPECT_EQ(v.bits != 8, d.format.isSigned != 0);
    EXPECT_FALSE(d.format.isFloat);
    // The first packet starts the stream (and the converter); exactly the last carries flag 2; then the end.
    ASSERT_FALSE(d.flags.empty());
    EXPECT_EQ(kPacketFirst | kPacketAfterSeek, d.flags.front());
    // Starts after the first packet and stops before the last, as those two carry flags. The bound
    // i + 1 < size also holds for a single packet, where size - 2 would wrap around.
    for (size_t i = 1; i + 1 < d.flags.size(); ++i) ASSERT_EQ(0u, d.flags[i]) << i;
    EXPECT_TRUE(d.flags.back() & kPacketLast);
    EXPECT_EQ(MediaSystemError(kMsNoMorePackets), d.end);
    // ADPCM is left out because a block is converted whole and can grow past the limit: 505 stereo
    // samples of 16 bits make 2020 bytes.
    if (v.reference != Reference::kSoxThenBlock) {
      EXPECT_LE(d.largest, 1024u);
    }

    const std::vector<uint8_t> file = WaveReadFile(path);
    const WaveChunks chunks = WaveReadChunks(file);
    switch (v.reference) {
      case Reference::kDataChunk:
        EXPECT_TRUE(d.bytes == chunks.data) << d.bytes.size() << " bytes, the data chunk " << chunks.data.size();
        EXPECT_TRUE(d.bytes == WaveSoxDecode(path, v.bits)) << "sox's decoding at the same width";
        break;
      case Reference::kSoxExact:
        EXPECT_TRUE(As16(d.bytes) == WaveSoxDecode16(path));
        break;
      case Reference::kSoxWithin1: {
        const std::vector<int16_t> ours = As16(d.bytes), sox = WaveSoxDecode16(path);
        // Fatal, since the loop below indexes both vectors by the length of one.
        ASSERT_EQ(sox.size(), ours.size());
        for (size_t i = 0; i < sox.size(); ++i) ASSERT_LE(std::abs(sox[i] - ours[i]), 1) << i;
        break;
      }
      case Reference::kSoxThenBlock: {
        const std::vector<int16_t> ours = As16(d.bytes), sox = WaveSoxDecode16(path);
        // The decoder converts the last block to its end, while sox can stop earlier inside it.
        // Ours may therefore be longer, never shorter, and std::equal relies on that too.
        ASSERT_GE(ours.size(), sox.size());
        EXPECT_TRUE(std::equal(sox.begin(), sox.end(), ours.begin()));
        // A block's samples per channel, from the "fmt " extra fields.
        const uint32_t perBlock = chunks.fmt[18] | chunks.fmt[19] << 8;
        // perBlock is little-endian: bytes 0xF9 and 0x01 give 249 + 256 = 505. It counts per
        // channel while the vectors hold interleaved samples, so for stereo the surplus must stay
        // below 1010. A whole extra block would fail.
        EXPECT_LT(ours.size() - sox.size(), size_t(perBlock) * v.channels);
        break;
      }
    }
    decoder->StateChange(kStateStopped);
  }
}

TEST_F(WaveDecoderTest, ProbeLeavesTheReaderAtTheStartWithTheFormatKnown) {
  const std::string path = WaveMakeFile("pcm16_stereo", 44100, 2, "-e signed-integer -b 16");
  OpenFile(path);
  EXPECT_EQ(std::make_pair(80u, 50u), Probe());
  // Starting from -1 shows that GetPosition really wrote the 0. The probe reads the header through
  // the same reader, and closing the I/O procedure seeks it back, so playback can begin from the
  // start.
  int64_t position = -1;
  EXPECT_EQ(0, reader->GetPosition(&position));
  EXPECT_EQ(0, position);
  AudioFormatList formats;
  ASSERT_EQ(0, output->GetFormats(&formats));
  ASSERT_EQ(1, formats.Count());
  EXPECT_EQ(44100, formats[0]->sampleRate);
  EXPECT_EQ(2, formats[0]->channels);
  formats[0]->Release();
  // Nothing is open: a packet now has nothing to come from.
  AudioPacket* packet = nullptr;
  EXPECT_EQ(kErrNotInitialized, output->GetPacket(&packet));
  // Probing runs only while the decoder is stopped or detecting formats.
  decoder->SetChain(chain);
  ASSERT_EQ(0, Start());
  uint32_t s1 = 0, s2 = 0;
  // A probe ends by rewinding the reader, which here is the one the playing stream is being read
  // from, so it has to be refused.
  EXPECT_EQ(MediaSystemError(kMsWrongState), input->CanHandle(upstream, &s1, &s2));
}

TEST_F(WaveDecoderTest, SeekLandsOnAFrameOfTheTimeAndFlagsTheNextPacket) {
  const std::string path = WaveMakeFile("pcm16_stereo", 44100, 2, "-e signed-integer -b 16");
  const WaveChunks chunks = WaveReadChunks(WaveReadFile(path));
  OpenFile(path);
  Probe();
  ASSERT_EQ(0, Start());
  AudioPacket* packet = nullptr;
  // Taking one packet first uses up the first-packet flag, so the packets after the seeks below
  // can be expected to carry the after-seek flag alone.
  ASSERT_EQ(0, output->GetPacket(&packet));
  double total = 0;
  ASSERT_EQ(0, Double(u"totaltime", &total));
  // 176400 is the byte rate: 44100 frames of 2 channels with 2 bytes each.
  EXPECT_DOUBLE_EQ(double(chunks.data.size()) / 176400.0, total);
  // The times run forwards and backwards, include the very start, and partly fall between two
  // frames.
  for (double t : {0.33333, 0.1, 0.0, 0.65, 0.5000001}) {
    SCOPED_TRACE(t);
    ASSERT_EQ(0, decoder->Seek(t, 1, false));
    // The byte offset is rounded down to a 4-byte frame. For 0.33333 s, 58799.4 becomes 58799,
    // then 58799 / 4 * 4 = 58796. Without that step the channels would be swapped or the samples
    // split.
    const uint64_t expected = uint64_t(t / total * double(chunks.data.size())) / 4 * 4;
    double decoded = -1;
    ASSERT_EQ(0, Double(u"decodetime", &decoded));
    EXPECT_DOUBLE_EQ(double(expected) / 176400.0, decoded);
    ASSERT_EQ(0, output->GetPacket(&packet));
    EXPECT_EQ(kPacketAfterSeek, packet->flags & (kPacketAfterSeek | kPacketFirst));
    EXPECT_DOUBLE_EQ(double(expected) / 176400.0, packet->start);
    ASSERT_LE(expected + packet->dataSize, chunks.data.size());
    EXPECT_EQ(0, std::memcmp(packet->data, chunks.data.data() + expected, packet->dataSize));
    ASSERT_EQ(0, output->GetPacket(&packet));
    // The second packet shows that the seek is flagged once and not on everything that follows.
    EXPECT_EQ(0u, packet->flags);
  }
  // A seek after the end plays from there again, to a last packet of its own.
  Decoded rest = Drain();
  EXPECT_EQ(MediaSystemError(kMsNoMorePackets), rest.end);
  // The stream has ended by now. Seeking in the I/O procedure drops its packet and clears the end
  // it has seen; if that stayed set, the next read would return 0 bytes.
  ASSERT_EQ(0, decoder->Seek(0.6, 1, false));
  rest = Drain();
  EXPECT_TRUE(rest.flags.back() & kPacketLast);
  EXPECT_EQ(MediaSystemError(kMsNoMorePackets), rest.end);
  StorePacket(&packet, nullptr);
}

TEST_F(WaveDecoderTest, PropertiesByState) {
  const std::string path = WaveMakeFile("ima_stereo", 44100, 2, "-e ima-adpcm");
  const WaveChunks chunks = WaveReadChunks(WaveReadFile(path));
  // The byte rate sits little-endian at offset 8 of the format. Its fourth byte is left out, which
  // is fine for rates below 16777216.
  const uint32_t byteRate = chunks.fmt[8] | chunks.fmt[9] << 8 | chunks.fmt[10] << 16;
  OpenFile(path);
  Probe();
  decoder->StateChange(kStateStopped);

  struct Row {
    const char16_t* name;
    uint32_t flags;
  };
  const Row kListed[] = {
      {u"modulename", 0x31},    {u"moduledescription", 0x31}, {u"modulecopyright", 0x31},
      {u"moduleversion", 0x33}, {u"warmuptime", 0x33},        {u"format", 0x01},
      {u"channelformat", 0xA1}, {u"instantbitrate", 0x82},    {u"averagebitrate", 0x82},
      {u"isvbr", 0x92},         {u"totaltime", 0x93},         {u"totaltimeisestimate", 0x92},
      {u"decodetime", 0x83},
  };
  PropertyList list;
  ASSERT_EQ(0, props->EnumProperties(&list));
  // Fatal, because the loop below uses the list's index on kListed. The order of the properties is
  // checked along with their names and flags.
  ASSERT_EQ(int(sizeof kListed / sizeof kListed[0]), list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(testsupport::Narrow(TString<unsigned short>(W(kListed[i].name))), testsupport::Narrow(list[i].name));
    EXPECT_EQ(kListed[i].flags, list[i].flags) << i;
    EXPECT_GT(list[i].help.Length(), 0);
  }

  TString<unsigned short> text;
  int32_t value = 0;
  double real = 0;
  const int wrongState = MediaSystemError(kMsWrongState);
  // Stopped.
  EXPECT_EQ(0, props->GetString(W(u"FORMAT"), &text));
  // Asked for in capitals though listed in lower case: names are matched without regard to case.
  EXPECT_EQ("WAVE PCM", testsupport::Narrow(text));
  EXPECT_EQ(0, props->GetString(W(u"modulename"), &text));
  EXPECT_EQ("ACMWAVDecoder", testsupport::Narrow(text));
  EXPECT_EQ(0, props->GetString(W(u"moduledescription"), &text));
  EXPECT_EQ("Windows ACM WAV Decoder", testsupport::Narrow(text));
  // Being listed does not mean having a value: this one answers "not found" here and again while
  // playing, which is a different answer from "wrong state".
  EXPECT_EQ(kErrNotFound, props->GetString(W(u"channelformat"), &text));
  EXPECT_EQ(0, Double(u"warmuptime", &real));
  EXPECT_EQ(2.0, real);
  EXPECT_EQ(0, Double(u"moduleversion", &real));
  EXPECT_EQ(1.0, real);
  for (const char16_t* name : {u"instantbitrate", u"averagebitrate", u"isvbr", u"totaltimeisestimate"})
    EXPECT_EQ(wrongState, Int(name, &value));
  // These describe an open stream, so while stopped they answer "wrong state". A name that does
  // not exist answers "not found" in the next check, so a caller can tell the two apart.
  for (const char16_t* name : {u"totaltime", u"decodetime"}) EXPECT_EQ(wrongState, Double(name, &real));
  EXPECT_EQ(kErrNotFound, Int(u"nosuchthing", &value));

  // Playing.
  ASSERT_EQ(0, Start());
  EXPECT_EQ(0, Int(u"instantbitrate", &value));
  EXPECT_EQ(0, value) << "before a conversion";
  AudioPacket* packet = nullptr;
  ASSERT_EQ(0, output->GetPacket(&packet));
  StorePacket(&packet, nullptr);
  EXPECT_EQ(0, Int(u"averagebitrate", &value));
  EXPECT_EQ(int32_t(byteRate * 8), value);
  EXPECT_EQ(0, Int(u"instantbitrate", &value));
  // The header's rate is a whole number of bytes per second, while this value comes from a
  // conversion, so the two are held to within 1% and not to equality.
  EXPECT_NEAR(double(byteRate * 8), double(value), 0.01 * byteRate * 8);
  EXPECT_EQ(0, Int(u"isvbr", &value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(0, Int(u"totaltimeisestimate", &value));
  EXPECT_EQ(0, value);
  EXPECT_EQ(0, Double(u"totaltime", &real));
  // Duration follows from the stored bytes and the header's byte rate, not from counting decoded
  // samples.
  EXPECT_DOUBLE_EQ(double(chunks.data.size()) / byteRate, real);
  EXPECT_EQ(0, Double(u"decodetime", &real));
  const uint32_t perBlock = chunks.fmt[18] | chunks.fmt[19] << 8;
  // One packet was taken and it held one block, so the position is the block's samples per channel
  // over the sample rate. With 505 samples that would be about 0.0115 s; the channel count does
  // not enter.
  EXPECT_DOUBLE_EQ(double(perBlock) / 44100.0, real) << "one block";
  EXPECT_EQ(kErrNotFound, props->GetString(W(u"channelformat"), &text));

  FileTypeList types, mimes;
  IFileTypes* fileTypes = ModuleFace<IFileTypes>(decoder, IID_FileTypes);
  ASSERT_NE(nullptr, fileTypes);
  ASSERT_EQ(0, fileTypes->GetFileTypes(&types));
  ASSERT_EQ(0, fileTypes->GetMimeTypes(&mimes));
  ASSERT_EQ(1, types.Count());
  EXPECT_EQ("*.wav", testsupport::Narrow(types[0].pattern));
  ASSERT_EQ(2, mimes.Count());
  EXPECT_EQ("audio/wav", testsupport::Narrow(mimes[0].pattern));
  EXPECT_EQ("audio/x-wav", testsupport::Narrow(mimes[1].pattern));
  EXPECT_EQ("WAVE PCM Audio Files", testsupport::Narrow(mimes[1].description));
  void* face = nullptr;
  EXPECT_EQ(kErrUnknownType, decoder->QueryInterface(IID_ModuleSettings, &face, false, nullptr));
}

TEST_F(WaveDecoderTest, CraftedFilesFailCleanlyAndOddOnesOpen) {
  // The fields agree with each other: 8000 frames of 4 bytes make 32000 bytes per second. The
  // refused cases below upset one of these values at a time.
  const std::vector<uint8_t> pcm = WaveFmt(1, 2, 8000, 32000, 4, 16);
  std::vector<uint8_t> samples(4000);
  // Neighbouring bytes always differ, so a lost, doubled or shifted byte shows in the comparison.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7);
  std::vector<uint8_t> pcmExtra = pcm;
  // The two zero bytes are the size field for extra format data, saying there is none.
  pcmExtra.push_back(0);
  pcmExtra.push_back(0);
  std::vector<uint8_t> truncated = WaveBuild("WAVE", {{"fmt ", pcm}, {"data", samples}});
  // The chunk header still promises 4000 bytes while 3900 are left in the file.
  truncated.resize(truncated.size() - 100);
  // opens decides the whole outcome: scores of 80 and 50 and a full decode, or scores of 0, the
  // "not a wave file" code on playing, and no packets. A different form type is accepted, so the
  // form type alone does not refuse a file.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool opens;
  } cases[] = {
      {"a 16-byte fmt", WaveBuild("WAVE", {{"fmt ", pcm}, {"data", samples}}), true},
      {"an 18-byte fmt", WaveBuild("WAVE", {{"fmt ", pcmExtra}, {"data", samples}}), true},
      {"another form type", WaveBuild("RMID", {{"fmt ", pcm}, {"data", samples}}), true},
      {"a chunk between", WaveBuild("WAVE", {{"fmt ", pcm}, {"LIST", {'I', 'N', 'F', 'O', 'x'}}, {"data", samples}}),
       true},
      {"zero byte rate", WaveBuild("WAVE", {{"fmt ", WaveFmt(1, 2, 8000, 0, 4, 16)}, {"data", samples}}), false},
      {"zero block align", WaveBuild("WAVE", {{"fmt ", WaveFmt(1, 2, 8000, 32000, 0, 16)}, {"data", samples}}), false},
      {"zero rate", WaveBuild("WAVE", {{"fmt ", WaveFmt(1, 2, 0, 32000, 4, 16)}, {"data", samples}}), false},
      {"an unknown format tag", WaveBuild("WAVE", {{"fmt ", WaveFmt(0x31, 1, 8000, 1625, 65, 0)}, {"data", samples}}),
       false},
      {"a huge fmt", WaveBuild("WAVE", {{"fmt ", pcm, 0x7FFFFFF0}, {"data", samples}}), false},
      {"a short fmt", WaveBuild("WAVE", {{"fmt ", {1, 0, 2, 0, 0x40, 0x1F}}, {"data", samples}}), false},
      {"a data chunk past the end", truncated, false},
      {"no data chunk", WaveBuild("WAVE", {{"fmt ", pcm}}), false},
      {"no fmt chunk", WaveBuild("WAVE", {{"data", samples}}), false},
      {"not RIFF", std::vector<uint8_t>(64, 'x'), false},
      {"empty", {}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / ("crafted" + std::to_string(n++) + ".wav");
    WaveWriteFile(path, c.file);
    NewDecoder();
    OpenFile(path);
    const std::pair<uint32_t, uint32_t> scores = Probe();
    EXPECT_EQ(c.opens ? 80u : 0u, scores.first);
    EXPECT_EQ(c.opens ? 50u : 0u, scores.second);
    // A refused file is started all the same: an application may skip the scores, and the open has
    // to fail by itself with the right code.
    const int started = Start(c.opens);
    if (!c.opens) {
      EXPECT_EQ(NotAWave(), started);
      AudioPacket* packet = nullptr;
      EXPECT_EQ(kErrNotInitialized, output->GetPacket(&packet));
      continue;
    }
    ASSERT_EQ(0, started);
    // The data chunk, and not a byte of what follows it.
    Decoded d = Drain();
    EXPECT_TRUE(d.bytes == samples);
  }
}

TEST_F(WaveDecoderTest, BytesAfterTheDataChunkNeverReachAPacket) {
  // 12004 bytes are not a multiple of 1024, so the last read would run into the LIST chunk. The
  // data starts at 44 and ends at 12048; a 1024-byte read at 11308 has 740 bytes left and is cut
  // to that.
  std::vector<uint8_t> samples(3001 * 4);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 13 + 1);
  const std::string path = dir / "tail.wav";
  WaveWriteFile(path, WaveBuild("WAVE", {{"fmt ", WaveFmt(1, 2, 8000, 32000, 4, 16)},
                                         {"data", samples},
                                         {"LIST", std::vector<uint8_t>(3000, 0x5A)}}));
  OpenFile(path);
  Probe();
  ASSERT_EQ(0, Start());
  Decoded d = Drain();
  EXPECT_TRUE(d.bytes == samples) << d.bytes.size();
  EXPECT_EQ(MediaSystemError(kMsNoMorePackets), d.end);
}

// A stream that breaks off fails the decoder: the packets decoded so far, none
// flagged last, then the failure instead of the end. A seek the reader
// refuses answers "cannot seek" and leaves the decoder where it was.
TEST_F(WaveDecoderTest, ReaderFailuresAreReportedAsFailures) {
  // 24-bit stereo: reads of 170 frames (1020 bytes) run across the reader's
  // 1024-byte packets, so the failure comes in the middle of a read.
  std::vector<uint8_t> samples(48000);
  // 48000 bytes at 8000 frames of 6 bytes last exactly one second, so a seek to 0.5 s lands on
  // byte 24000, which is also the start of a frame.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 11 + 3);
  const std::vector<uint8_t> file = WaveBuild("WAVE", {{"fmt ", WaveFmt(1, 2, 8000, 48000, 6, 24)}, {"data", samples}});

  testsupport::MemoryStreamReader* memory = testsupport::MemoryStreamReader::Make(file);
  reader = memory;  // the fixture releases it
  // OpenFile is not used here, so the pin it would have taken from the file reader is taken from
  // the memory reader.
  reader->GetOutput(&upstream, 0);
  Probe();
  ASSERT_EQ(0, Start());
  AudioPacket* packet = nullptr;
  ASSERT_EQ(0, output->GetPacket(&packet));
  // Where the next packet must start if the refused seek changes nothing. The first packet begins
  // at byte 0, so its size is also the offset of the data that follows.
  const double end = packet->start + packet->length;
  const uint32_t at = packet->dataSize;
  memory->seekable = false;
  EXPECT_EQ(MediaSystemError(kMsCannotSeek), decoder->Seek(0.5, 1, false));
  // The I/O procedure checks that the reader can seek before it drops the packet it is consuming.
  // The rest of that packet is therefore still there and the data goes on without a gap.
  ASSERT_EQ(0, output->GetPacket(&packet));
  EXPECT_EQ(0u, packet->flags) << "no seek happened";
  EXPECT_DOUBLE_EQ(end, packet->start);
  EXPECT_EQ(0, std::memcmp(packet->data, samples.data() + at, packet->dataSize));
  memory->seekable = true;
  ASSERT_EQ(0, decoder->Seek(0.5, 1, false));
  ASSERT_EQ(0, output->GetPacket(&packet));
  EXPECT_EQ(kPacketAfterSeek, packet->flags);
  const size_t from = 24000 + packet->dataSize;  // 0.5 s of 1 s
  EXPECT_EQ(0, std::memcmp(packet->data, samples.data() + 24000, packet->dataSize));
  StorePacket(&packet, nullptr);

  // Counted from the packets already handed out, so that the break comes some way into the drain
  // and good packets come before it.
  memory->failAfter = memory->packetsHandedOut + 5;
  const Decoded d = Drain();
  EXPECT_EQ(kErrUnknown, d.end) << "the reader's failure, not the end of the stream";
  ASSERT_FALSE(d.flags.empty());
  // A failed upstream read is passed on as a failure and not as a short count. A short count would
  // look like the end of the data and put the last flag on a packet in mid-stream.
  for (uint32_t flags : d.flags) EXPECT_EQ(0u, flags & kPacketLast);
  // Fewer bytes than remained, and those that came are an exact prefix: nothing from the read that
  // broke off is passed on as sound.
  EXPECT_LT(d.bytes.size(), samples.size() - from);
  EXPECT_EQ(0, std::memcmp(d.bytes.data(), samples.data() + from, d.bytes.size()));
  AudioPacket* again = nullptr;
  // The failure has to last: a caller that asks again must not get the end of the stream or a
  // packet instead.
  EXPECT_EQ(kErrUnknown, output->GetPacket(&again)) << "and again";
  StorePacket(&again, nullptr);
}
