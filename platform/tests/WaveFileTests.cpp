// The RIFF chunk walker over a procedure of the test's, and the stored wave formats and their
// conversion to PCM. The decoder module's tests compare whole files with sox; these pin the rules.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RiffFile.h"
#include "platform/WaveConverter.h"

using namespace platform;

namespace {

// A RIFF file in memory, read through the walker's procedure.
class MemoryIo final : public RiffIo {
 public:
  explicit MemoryIo(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  bool Open() override { return true; }
  // Reads at or past the end return 0 and a request that crosses the end is cut short, so the
  // walker sees the end of the file only as a count below the one it asked for: with 12 bytes
  // held, 8 asked at position 8 give 4.
  int64_t Read(int64_t position, void* buffer, int64_t count) override {
    if (position < 0 || position >= int64_t(m_bytes.size())) return 0;
    int64_t n = std::min<int64_t>(count, int64_t(m_bytes.size()) - position);
    std::memcpy(buffer, m_bytes.data() + position, size_t(n));
    return n;
  }
  // Keeps no position of its own: the caller passes the current one and gets the new absolute one
  // back. A target past the end is accepted; only one before the start fails.
  int64_t Seek(int64_t position, int64_t offset, RiffOrigin origin) override {
    // Refuses each origin alike, a seek to the end included, so the length of the file can't be
    // learned this way.
    if (!seekable) return kRiffIoFailed;
    int64_t base = origin == RiffOrigin::kStart     ? 0
                   : origin == RiffOrigin::kCurrent ? position
                                                    : int64_t(m_bytes.size());
    return base + offset < 0 ? kRiffIoFailed : base + offset;
  }
  bool Close() override { return true; }
  bool seekable = true;

 private:
  std::vector<uint8_t> m_bytes;
};

// Shifts instead of copying memory, so the file's little-endian order comes out on any host:
// 0x01020304 is stored as 04 03 02 01.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Copies exactly four characters and no terminator, so a shorter id must be filled with spaces, as
// in "fmt ".
void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }
// The size field is written as given and may differ from the data, which lets a test declare a
// false length. The pad byte follows the real length, so the next chunk still starts at an even
// offset.
void PutChunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& data, uint32_t size) {
  PutId(b, id);
  Put32(b, size);
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() % 2) b.push_back(0);
}

std::vector<uint8_t> Riff(const char* form, const std::vector<uint8_t>& chunks, int32_t sizeSlack = 0) {
  std::vector<uint8_t> b;
  PutId(b, "RIFF");
  // The size counts the form type and the chunks but not the 8 bytes of id and size: 40 bytes of
  // chunks give 44. The slack falsifies this field alone, so -20 declares 24 while the contents
  // stay whole.
  Put32(b, uint32_t(4 + chunks.size() + sizeSlack));
  PutId(b, form);
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

}  // namespace

TEST(RiffFile, FindsChunksPastOddSizedOnesAndAscendsOverThePadByte) {
  std::vector<uint8_t> chunks;
  // Five bytes of data take a pad byte, so "fmt " starts at 12 + 8 + 6 = 26. A walker that ignored
  // the pad would look for its header at 25.
  PutChunk(chunks, "LIST", {'I', 'N', 'F', 'O', 'x'}, 5);
  PutChunk(chunks, "fmt ", std::vector<uint8_t>(16, 7), 16);
  PutChunk(chunks, "data", {1, 2, 3}, 3);
  PutChunk(chunks, "tail", {9, 9}, 2);
  MemoryIo io(Riff("WAVE", chunks));
  RiffFile riff(&io);
  ASSERT_TRUE(riff.Open());
  RiffChunk form, chunk;
  ASSERT_EQ(RiffResult::kOk, riff.Descend(&form, nullptr, RiffFind::kRiff));
  EXPECT_EQ(FourCc('W', 'A', 'V', 'E'), form.formType);
  // Descending into the RIFF chunk passes its form type as well: 8 bytes of header and 4 of type.
  EXPECT_EQ(12, riff.Position());
  // The search starts at the current position and has to step over LIST and "fmt " to reach the
  // "data" header at 50, whose contents begin at 58.
  ASSERT_EQ(RiffResult::kOk, riff.Descend(&chunk, &form, RiffFind::kChunk, FourCc('d', 'a', 't', 'a')));
  EXPECT_EQ(3u, chunk.size);
  EXPECT_EQ(riff.Position(), chunk.dataOffset);
  uint8_t data[3];
  EXPECT_EQ(3, riff.Read(data, 3));
  EXPECT_EQ(3, data[2]);
  ASSERT_EQ(RiffResult::kOk, riff.Ascend(chunk));
  // Three bytes of data are rounded up to four, which puts the position at 62, on the header of
  // "tail".
  EXPECT_EQ(chunk.dataOffset + 4, riff.Position());
  ASSERT_EQ(RiffResult::kOk, riff.Descend(&chunk, &form, RiffFind::kAny));
  EXPECT_EQ(FourCc('t', 'a', 'i', 'l'), chunk.id);
  // No Ascend comes before this call, so the search goes on from the contents of "tail" at 70. Two
  // bytes are left there, too few for a chunk header, and the answer is not found rather than
  // corrupt.
  EXPECT_EQ(RiffResult::kNotFound, riff.Descend(&chunk, &form, RiffFind::kAny));
}

TEST(RiffFile, RefusesChunksThatReachPastTheirParentOrTheFile) {
  struct Case {
    const char* name;
    // Goes into the header only; the chunk's body is 16 bytes in every case.
    uint32_t declaredFmtSize;
    // Added to the RIFF size. The file is 52 bytes long; -20 makes the RIFF chunk end at 32, while
    // a "fmt " of 40 bytes from offset 20 claims to reach 60.
    int32_t riffSlack;
    // What the descent into "fmt " must return. For 0xFFFFFFF0 the end, 20 + 0xFFFFFFF0, would
    // wrap to 4 in 32 bits and seem to be in range, so the check needs wider arithmetic.
    RiffResult fmt;
  } cases[] = {
      {"sizes as written", 16, 0, RiffResult::kOk},
      {"fmt past the end of the file", 0xFFFFFFF0u, 0, RiffResult::kCorrupt},
      {"fmt past the RIFF chunk", 40, -20, RiffResult::kCorrupt},
      // A RIFF size larger than the file is cut to the file: its chunks are still found.
      {"RIFF claims more than the file", 16, 1000, RiffResult::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> chunks;
    PutChunk(chunks, "fmt ", std::vector<uint8_t>(16, 1), c.declaredFmtSize);
    PutChunk(chunks, "data", std::vector<uint8_t>(8, 2), 8);
    MemoryIo io(Riff("WAVE", chunks, c.riffSlack));
    RiffFile riff(&io);
    ASSERT_TRUE(riff.Open());
    RiffChunk form, fmt;
    // Must succeed in each case, the oversized RIFF included: the refusal belongs to the child
    // chunk and not to its parent.
    ASSERT_EQ(RiffResult::kOk, riff.Descend(&form, nullptr, RiffFind::kRiff));
    EXPECT_EQ(c.fmt, riff.Descend(&fmt, &form, RiffFind::kChunk, FourCc('f', 'm', 't', ' ')));
  }
}

TEST(RiffFile, WalksWithoutKnowingTheEndWhenTheProcedureCannotSeek) {
  std::vector<uint8_t> chunks;
  PutChunk(chunks, "data", std::vector<uint8_t>(8, 2), 8);
  MemoryIo io(Riff("AVI ", chunks));
  // Set before Open, so that no seek has succeeded by the time the walker starts. The bounds can
  // then come only from the sizes the chunks declare.
  io.seekable = false;
  RiffFile riff(&io);
  ASSERT_TRUE(riff.Open());
  RiffChunk form, data;
  ASSERT_EQ(RiffResult::kOk, riff.Descend(&form, nullptr, RiffFind::kRiff));
  EXPECT_EQ(FourCc('A', 'V', 'I', ' '), form.formType);
  ASSERT_EQ(RiffResult::kOk, riff.Descend(&data, &form, RiffFind::kChunk, FourCc('d', 'a', 't', 'a')));
  EXPECT_EQ(8u, data.size);
}

namespace {

// Builds a format body of 16 fixed bytes, then a 2-byte extra size and the extra itself. No field
// is worked out from another, so a case can make them contradict each other. Without the extra
// size, the extra is left out too.
std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t byteRate, uint16_t align,
                             uint16_t bits, const std::vector<uint8_t>& extra = {}, bool withExtraSize = true) {
  std::vector<uint8_t> b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, byteRate);
  Put16(b, align);
  Put16(b, bits);
  if (withExtraSize) {
    Put16(b, uint16_t(extra.size()));
    b.insert(b.end(), extra.begin(), extra.end());
  }
  return b;
}

WaveFormat Parsed(const std::vector<uint8_t>& body) {
  WaveFormat f;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and can't be used
  // in a function that returns one. After a failure the caller still gets f.
  EXPECT_TRUE(ReadWaveFormat(body.data(), body.size(), &f));
  return f;
}

// A mono block of 256 bytes holds 505 samples: one in its 4-byte header and two in each of the
// other 252 bytes.
std::vector<uint8_t> ImaExtra(uint16_t samplesPerBlock) {
  std::vector<uint8_t> e;
  Put16(e, samplesPerBlock);
  return e;
}

// Lays out the samples per block, the number of pairs and the pairs themselves: 4 + 7 × 4 = 32
// bytes with the default seven. A stereo block of 1024 bytes has 14 bytes of header with two
// samples a channel, then one sample a channel per byte: 2 + 1010 = 1012.
std::vector<uint8_t> MsExtra(uint16_t samplesPerBlock, const std::vector<std::pair<int16_t, int16_t>>& pairs = {
                                                            {256, 0}, {512, -256}, {0, 0}, {192, 64},
                                                            {240, 0}, {460, -208}, {392, -232}}) {
  std::vector<uint8_t> e;
  Put16(e, samplesPerBlock);
  Put16(e, uint16_t(pairs.size()));
  for (const auto& pair : pairs) {
    Put16(e, uint16_t(pair.first));
    Put16(e, uint16_t(pair.second));
  }
  return e;
}

// 22 bytes in all. The sub-format's tag is the first two bytes of a 16-byte identifier, and the 14
// bytes of tail complete it.
std::vector<uint8_t> ExtensibleExtra(uint16_t validBits, uint16_t subTag) {
  std::vector<uint8_t> e;
  Put16(e, validBits);
  Put32(e, 3);
  Put16(e, subTag);
  const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  e.insert(e.end(), tail, tail + 14);
  return e;
}

}  // namespace

TEST(WaveFormat, ASixteenByteBodyHasNoExtraAndAClaimedExtraMustBeThere) {
  WaveFormat f = Parsed(FmtBody(kWaveFormatPcm, 2, 44100, 176400, 4, 16, {}, false));
  EXPECT_EQ(0, f.extraSize);
  EXPECT_EQ(44100u, f.samplesPerSec);
  std::vector<uint8_t> claimed = FmtBody(kWaveFormatImaAdpcm, 1, 8000, 4055, 256, 4, ImaExtra(505));
  // The size field still claims two bytes of extra, but now only one follows it.
  claimed.pop_back();
  WaveFormat g;
  EXPECT_FALSE(ReadWaveFormat(claimed.data(), claimed.size(), &g));
  // One byte short of the fixed part, so it must fail before any extra size is looked at.
  EXPECT_FALSE(ReadWaveFormat(claimed.data(), 15, &g));
}

TEST(WaveFormat, KnownFormatsAndTheirPcm) {
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    bool known;
    // The width of the suggested PCM: integer PCM keeps its container's width, so 24 valid bits in
    // 32 give 32, and the other formats become 16. Not compared for a refused format.
    uint16_t pcmBits;
  } cases[] = {
      {"PCM 8", FmtBody(kWaveFormatPcm, 1, 8000, 8000, 1, 8), true, 8},
      {"PCM 16", FmtBody(kWaveFormatPcm, 2, 44100, 176400, 4, 16), true, 16},
      {"PCM 24", FmtBody(kWaveFormatPcm, 2, 48000, 288000, 6, 24), true, 24},
      {"PCM 32", FmtBody(kWaveFormatPcm, 1, 48000, 192000, 4, 32), true, 32},
      {"float", FmtBody(kWaveFormatIeeeFloat, 2, 44100, 352800, 8, 32), true, 16},
      {"A-law", FmtBody(kWaveFormatALaw, 1, 8000, 8000, 1, 8), true, 16},
      {"mu-law", FmtBody(kWaveFormatMuLaw, 2, 8000, 16000, 2, 8), true, 16},
      {"IMA", FmtBody(kWaveFormatImaAdpcm, 1, 8000, 4055, 256, 4, ImaExtra(505)), true, 16},
      {"MS ADPCM", FmtBody(kWaveFormatMsAdpcm, 2, 22050, 22311, 1024, 4, MsExtra(1012)), true, 16},
      {"extensible 24 in 32", FmtBody(kWaveFormatExtensible, 2, 48000, 384000, 8, 32, ExtensibleExtra(24, 1)), true,
       32},
      {"extensible float", FmtBody(kWaveFormatExtensible, 6, 48000, 1152000, 24, 32, ExtensibleExtra(32, 3)), true, 16},
      {"zero byte rate", FmtBody(kWaveFormatPcm, 2, 44100, 0, 4, 16), false, 0},
      {"zero block align", FmtBody(kWaveFormatPcm, 2, 44100, 176400, 0, 16), false, 0},
      {"zero rate", FmtBody(kWaveFormatPcm, 2, 0, 176400, 4, 16), false, 0},
      {"no channels", FmtBody(kWaveFormatPcm, 0, 44100, 176400, 4, 16), false, 0},
      {"PCM 12", FmtBody(kWaveFormatPcm, 1, 8000, 16000, 2, 12), false, 0},
      {"PCM align not its frame", FmtBody(kWaveFormatPcm, 2, 44100, 176400, 3, 16), false, 0},
      {"IMA claims more samples than its block", FmtBody(kWaveFormatImaAdpcm, 1, 8000, 4055, 256, 4, ImaExtra(506)),
       false, 0},
      {"IMA without its extra", FmtBody(kWaveFormatImaAdpcm, 1, 8000, 4055, 256, 4), false, 0},
      {"MS ADPCM three channels", FmtBody(kWaveFormatMsAdpcm, 3, 22050, 22311, 1024, 4, MsExtra(676)), false, 0},
      {"extensible of another sub-format", FmtBody(kWaveFormatExtensible, 2, 8000, 16000, 2, 8, ExtensibleExtra(8, 2)),
       false, 0},
      {"MPEG layer 3", FmtBody(0x55, 2, 44100, 16000, 1, 0), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsing must succeed for the refused cases as well: reading checks that the bytes are there,
    // and whether the values make sense is left to WaveFormatIsKnown.
    WaveFormat f = Parsed(c.body);
    EXPECT_EQ(c.known, WaveFormatIsKnown(f));
    WaveFormat pcm;
    // SuggestPcmFormat must agree with WaveFormatIsKnown; when it refuses, pcm is not looked at.
    ASSERT_EQ(c.known, SuggestPcmFormat(f, &pcm));
    if (!c.known) continue;
    EXPECT_EQ(kWaveFormatPcm, pcm.formatTag);
    EXPECT_EQ(f.channels, pcm.channels);
    EXPECT_EQ(f.samplesPerSec, pcm.samplesPerSec);
    EXPECT_EQ(c.pcmBits, pcm.bitsPerSample);
    EXPECT_EQ(pcm.channels * pcm.bitsPerSample / 8, pcm.blockAlign);
    // For six float channels at 48000 the frame is 6 × 16 / 8 = 12 bytes, and the rate 576000
    // bytes a second.
    EXPECT_EQ(pcm.samplesPerSec * pcm.blockAlign, pcm.avgBytesPerSec);
    EXPECT_NE(nullptr, WaveConverter::Open(f, pcm));
  }
  EXPECT_FALSE(WaveFormatTagIsKnown(0x55));
  // The tag alone is asked about here. The IMA case without its extra shows that a known tag
  // doesn't make the whole format known.
  EXPECT_TRUE(WaveFormatTagIsKnown(kWaveFormatImaAdpcm));
}

namespace {

// Count is in bytes, as Convert reports it, and must not exceed the buffer. Copying avoids reading
// 16-bit values through a byte pointer.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes, uint32_t count) {
  std::vector<int16_t> s(count / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

struct Converted {
  std::vector<uint8_t> out;
  // Both counts are in bytes: used of the source, made of the output. The out buffer keeps its
  // full room, so only its first made bytes are results.
  uint32_t used = 0;
  uint32_t made = 0;
};

// Opens a new converter for each call, so nothing carries over from one conversion to the next.
// Room is the output space in bytes.
Converted Convert(const std::vector<uint8_t>& body, const std::vector<uint8_t>& source, uint32_t room, uint32_t flags) {
  WaveFormat f = Parsed(body), pcm;
  EXPECT_TRUE(SuggestPcmFormat(f, &pcm));
  auto converter = WaveConverter::Open(f, pcm);
  Converted c;
  // A filler other than zero, so output that was counted but not written doesn't pass for silence.
  c.out.assign(room, 0xEE);
  EXPECT_TRUE(converter->Convert(source.data(), uint32_t(source.size()), c.out.data(), room, flags, &c.used, &c.made));
  return c;
}

}  // namespace

TEST(WaveConverter, CompandedCodesExpandToTheirLinearValues) {
  // Each law's extremes and the codes nearest zero.
  Converted a = Convert(FmtBody(kWaveFormatALaw, 1, 8000, 8000, 1, 8), {0xD5, 0x55, 0xAA, 0x2A}, 8, 0);
  // A-law has no code for zero: the nearest are 8 and -8, and the top bit of the code gives the
  // sign, set for positive.
  EXPECT_EQ((std::vector<int16_t>{8, -8, 32256, -32256}), Samples(a.out, a.made));
  Converted u = Convert(FmtBody(kWaveFormatMuLaw, 1, 8000, 8000, 1, 8), {0xFF, 0x7F, 0x80, 0x00}, 8, 0);
  // Mu-law has two codes for zero, 0xFF and 0x7F, and its extremes stop at 32124, short of the
  // 16-bit limits.
  EXPECT_EQ((std::vector<int16_t>{0, 0, 32124, -32124}), Samples(u.out, u.made));
}

TEST(WaveConverter, FloatRoundsAndLimits) {
  std::vector<uint8_t> source;
  for (float x : {0.5f, -1.0f, 1.0f, 2.0f, 0.25f / 32768.0f, -0.75f / 32768.0f}) {
    uint32_t word;
    std::memcpy(&word, &x, 4);
    Put32(source, word);
  }
  Converted c = Convert(FmtBody(kWaveFormatIeeeFloat, 1, 8000, 32000, 4, 32), source, 12, 0);
  // The scale is 32768, so -1.0 fits exactly while 1.0 gives 32768 and is limited to 32767. The
  // last two values tell rounding from truncation: 0.25 goes to 0, but -0.75 goes to -1, where
  // truncation would give 0.
  EXPECT_EQ((std::vector<int16_t>{16384, -32768, 32767, 32767, 0, -1}), Samples(c.out, c.made));
}

TEST(WaveConverter, TakesWholeBlocksThatFitAndTheLastIncompleteOneAtTheEnd) {
  // IMA mono, 256-byte blocks of 505 samples: a block whose nibbles are all 0 keeps adding step/8
  // while the step index falls to 0.
  const std::vector<uint8_t> body = FmtBody(kWaveFormatImaAdpcm, 1, 8000, 4055, 256, 4, ImaExtra(505));
  std::vector<uint8_t> block(256, 0);
  block[0] = 100;  // first sample 100, step index 0 (step 7: each zero nibble adds 7 >> 3 = 0)
  std::vector<uint8_t> two = block;
  two.insert(two.end(), block.begin(), block.end());
  two.insert(two.end(), block.begin(), block.begin() + 12);  // an incomplete third block: 1 + 8 × 2 samples

  // After the first block's 1010 bytes, 100 are left, too few for the second, which must stay
  // unused rather than be split.
  Converted roomForOne = Convert(body, two, 1010 + 100, 0);
  EXPECT_EQ(256u, roomForOne.used);
  EXPECT_EQ(1010u, roomForOne.made);
  // There is room to spare, yet the last 12 bytes are not taken: without the end flag they may be
  // the start of a block whose rest is still to come.
  Converted notTheEnd = Convert(body, two, 4096, kWaveConvertBlockAlign);
  EXPECT_EQ(512u, notTheEnd.used);
  EXPECT_EQ(2020u, notTheEnd.made);
  // With the end flag the 12 bytes count as a short block: 4 of header give one sample and 8 of
  // nibbles give 16, so 17 samples or 34 bytes are added.
  Converted atTheEnd = Convert(body, two, 4096, kWaveConvertBlockAlign | kWaveConvertEnd);
  EXPECT_EQ(two.size(), atTheEnd.used);
  EXPECT_EQ(2020u + 17 * 2, atTheEnd.made);
  for (int16_t s : Samples(atTheEnd.out, atTheEnd.made)) ASSERT_EQ(100, s);

  WaveFormat f = Parsed(body), pcm;
  SuggestPcmFormat(f, &pcm);
  auto converter = WaveConverter::Open(f, pcm);
  EXPECT_EQ(256u, converter->SourceSizeFor(1024)) << "at least one block";
  EXPECT_EQ(512u, converter->SourceSizeFor(2020));
  // An incomplete block is counted by the samples it holds, so a buffer of this size has room for
  // the end of a stream too.
  EXPECT_EQ(1010u + 34, converter->OutputSizeFor(256 + 12));
}

namespace {

// A mono MS ADPCM block: predictor, delta, the newer and the older sample, then the nibbles (high first).
std::vector<uint8_t> MsBlock(uint8_t predictor, int16_t delta, int16_t newer, int16_t older,
                             const std::vector<uint8_t>& nibbles) {
  // The header takes 1 + 2 + 2 + 2 = 7 bytes, the 7 that the test below subtracts from the block's
  // size to count its nibbles.
  std::vector<uint8_t> b{predictor};
  Put16(b, uint16_t(delta));
  Put16(b, uint16_t(newer));
  Put16(b, uint16_t(older));
  b.insert(b.end(), nibbles.begin(), nibbles.end());
  return b;
}

}  // namespace

// A block's own values can drive the adaptive step and the prediction far past 16 bits: the step
// grows about threefold a nibble, and both products of the largest samples and coefficients make
// 2^31 together. The arithmetic stays in range (the sanitizers check it) and every sample is
// limited to 16 bits.
TEST(WaveConverter, MsAdpcmStaysInRangeWhateverTheBlockHolds) {
  const struct {
    const char* name;
    // The blocks here name predictor 0, so one pair is enough. The pair {256, 0} predicts the
    // newer sample unchanged, which leaves the nibble and the step to decide what is added.
    std::vector<std::pair<int16_t, int16_t>> pairs;
    std::vector<uint8_t> block;
    std::vector<int16_t> expected;  // the first samples, the older header sample first
    bool held;                      // every later sample is the last of them
  } cases[] = {
      // Nibble 7 adds 7 deltas and multiplies the step by 614/256; nibble 0 then keeps the sample
      // while the step shrinks again from its bound.
      {"the step grows from 32767 on every nibble",
       {{256, 0}},
       MsBlock(0, 32767, 0, 0, std::vector<uint8_t>(60, 0x77)),
       {0, 0, 32767, 32767, 32767, 32767},
       true},
      {"the largest step, then nibbles that keep the sample",
       {{256, 0}},
       [] {
         // 80 nibbles of 7 drive the step up, then 120 of 0 let it shrink. The first one already
         // gives -5 + 7 × 32767 = 229364, which is limited to 32767.
         std::vector<uint8_t> n(40, 0x77);
         n.resize(100, 0x00);
         return MsBlock(0, 32767, -5, -5, n);
       }(),
       {-5, -5, 32767, 32767, 32767, 32767},
       true},
      {"nibble 8 (-8 deltas) with the step at 768/256 a nibble",
       {{256, 0}},
       MsBlock(0, 32767, 0, 0, std::vector<uint8_t>(60, 0x88)),
       {0, 0, -32768, -32768, -32768, -32768},
       true},
      // (-32768 × -32768 + -32768 × -32768) >> 8 = 2^23; then (32767 × -32768 + -32768 × -32768) >> 8
      // = 128; then (128 + 32767) × -32768 >> 8, below -32768.
      {"both products at their largest",
       {{-32768, -32768}},
       MsBlock(0, 16, -32768, -32768, std::vector<uint8_t>(8, 0x00)),
       {-32768, -32768, 32767, 128, -32768},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t align = uint16_t(c.block.size());
    // Two samples come from the header and two from each byte after it: 67 bytes give 2 + 60 × 2 =
    // 122.
    const uint16_t samples = uint16_t(2 + (align - 7) * 2);
    // The room is twice the 2 bytes a sample needs, so the output space can't be what ends the
    // conversion.
    Converted out = Convert(FmtBody(kWaveFormatMsAdpcm, 1, 8000, 4096, align, 4, MsExtra(samples, c.pairs)), c.block,
                            4u * samples, kWaveConvertBlockAlign);
    // ASSERT, because the lines below take iterators and indexes into the samples and rely on this
    // length.
    ASSERT_EQ(2u * samples, out.made);
    const std::vector<int16_t> all = Samples(out.out, out.made);
    EXPECT_EQ(c.expected, std::vector<int16_t>(all.begin(), all.begin() + long(c.expected.size())));
    // Starts after the two header samples, which may differ from the held value, and the condition
    // skips the loop when held is false.
    for (size_t i = 2; c.held && i < all.size(); ++i) ASSERT_EQ(c.expected.back(), all[i]) << "sample " << i;
  }
}
