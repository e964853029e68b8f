// The audio store: the reduction of every PCM layout to 8-bit samples, the block rules (512 frames
// that end at the position heard, more than 512 frames since the last block, times, mono), 64-bit
// positions, sample reads, and the spectrum against FFTW's transform of the same samples.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "visual/store/SampleReduction.h"
#include "visual/store/Spectrum.h"
#include "visual/store/VisAudioStore.h"

namespace visual {
namespace {

// Little-endian bytes of integer samples of a given width.
std::vector<uint8_t> IntSamples(const std::vector<int64_t>& samples, int bytes) {
  // The shift works on the unsigned two's complement pattern, so negative values come out right:
  // -300 in 2 bytes is 0xFED4, stored as D4 FE.
  std::vector<uint8_t> out;
  for (int64_t s : samples)
    for (int b = 0; b < bytes; ++b) out.push_back(uint8_t(uint64_t(s) >> (8 * b)));
  return out;
}

template <class Real>
std::vector<uint8_t> RealSamples(const std::vector<Real>& samples) {
  // Copies the values in the host's own byte order, which is also how the reduction reads them
  // back.
  std::vector<uint8_t> out(samples.size() * sizeof(Real));
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

// One row of the table: the size of first sets the number of frames, and data must hold exactly
// that many in the given layout.
struct ReductionCase {
  const char* what;
  PcmLayout layout;
  std::vector<uint8_t> data;
  std::vector<int8_t> first;
  std::vector<int8_t> second;  // empty: one channel kept
};

// Taking the high byte rounds toward minus infinity, not toward zero: -300 is 0xFED4, whose high
// byte 0xFE is -2, while 255 gives 0. The real-number rows check rounding and limits instead:
// 0.004 x 127 = 0.508 gives 1, and -2.0 is held at -128 although -1.0 gives -127.
TEST(SampleReductionTest, EveryLayoutReducesToTheSignedHighByte) {
  const float nan = std::nanf("");
  const ReductionCase cases[] = {
      {"16-bit: the high byte, signed",
       {1, 16, false},
       IntSamples({300, -300, 32767, -32768, 255}, 2),
       {1, -2, 127, -128, 0},
       {}},
      {"8-bit: unsigned around 0x80", {1, 8, false}, {0x80, 0xFF, 0x00, 0x7F}, {0, 127, -128, -1}, {}},
      {"24-bit: the third byte",
       {1, 24, false},
       IntSamples({0x123456, -300, 0x7FFFFF, -0x800000}, 3),
       {0x12, -1, 127, -128},
       {}},
      {"32-bit: the fourth byte",
       {1, 32, false},
       IntSamples({0x7F000000, INT32_MIN, 300 << 16, -1}, 4),
       {127, -128, 1, -1},
       {}},
      {"float: x 127 rounded, held in range",
       {1, 32, true},
       RealSamples<float>({0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -2.0f, nan, 0.004f}),
       {64, -64, 127, -127, 127, -128, 0, 1},
       {}},
      {"double", {1, 64, true}, RealSamples<double>({0.5, -1.5, 0.25}), {64, -128, 32}, {}},
      {"stereo 16-bit: left and right apart",
       {2, 16, false},
       IntSamples({300, -300, 0x4000, 0x100}, 2),
       {1, 64},
       {-2, 1}},
      {"six channels: the first two",
       {6, 16, false},
       IntSamples({0x100, 0x200, 0x300, 0x400, 0x500, 0x600}, 2),
       {1},
       {2}},
  };
  for (const ReductionCase& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t frames = uint32_t(c.first.size());
    // Catches a row whose data and expected samples disagree in length before the reduction could
    // read past the data.
    ASSERT_EQ(c.data.size(), size_t(frames) * size_t(c.layout.FrameBytes()));
    // Filled with 99, a value no row expects, so a sample left unwritten shows up as a difference.
    std::vector<int8_t> first(frames, 99), second(frames, 99);
    ReduceSamples(c.data.data(), frames, c.layout, first.data(), c.second.empty() ? nullptr : second.data());
    EXPECT_EQ(c.first, first);
    if (!c.second.empty()) {
      EXPECT_EQ(c.second, second);
    }
  }
}

// A store with one entry: 16-bit stereo at 44.1 kHz unless a test says otherwise.
class StoreTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kId = 7;
  static constexpr int32_t kRate = 44100;

  // The count taken here is given back in the destructor, so each test gets a store of its own.
  StoreTest() { m_store->AddRef(); }
  ~StoreTest() override { m_store->Release(); }

  // frames stereo frames whose left sample (high byte) is (first + i) and right -(first + i).
  static std::vector<uint8_t> Ramp(int32_t first, uint32_t frames) {
    std::vector<int64_t> samples;
    for (uint32_t i = 0; i < frames; ++i) {
      // Wraps past 127 to -128, so long ramps repeat every 256 frames. Multiplying by 256 then
      // puts the value in the high byte, the one the reduction keeps.
      const int8_t v = int8_t(first + int32_t(i));
      samples.push_back(int64_t(v) * 256);
      samples.push_back(-int64_t(v) * 256);
    }
    return IntSamples(samples, 2);
  }
  void Append(const std::vector<uint8_t>& bytes) { m_store->Append(kId, bytes.data(), uint32_t(bytes.size())); }

  VisAudioStore* m_store = new VisAudioStore();
};

TEST_F(StoreTest, ABlockIsTheFramesEndingAtThePositionHeardOnceMoreThan512FramesWereHeard) {
  m_store->SetFormat(kId, 2, kRate, 16, false, 0);
  // Chunks of odd sizes, so a block spans several and starts inside one.
  for (uint32_t frames : {333u, 333u, 333u, 333u, 333u, 1000u}) Append(Ramp(0, frames));
  constexpr uint64_t kFrame = 4;
  struct Case {
    const char* what;
    uint64_t last;
    uint64_t heard;
    int32_t answer;
  };
  // The positions are bytes, 4 to a frame. Heard at frame 1700 fails because no chunk starts at or
  // after it; heard at 1665 succeeds because the last chunk starts exactly there.
  const Case cases[] = {
      {"fewer than 512 frames into the stream", 0, 511 * kFrame, 0},
      {"512 frames into the stream", 0, 512 * kFrame, 0},  // last (0) is the block's start
      {"513 frames", 0, 513 * kFrame, 1},
      {"exactly 512 frames since the last block", 600 * kFrame, 1112 * kFrame, 0},
      {"513 frames since the last block", 600 * kFrame, 1113 * kFrame, 1},
      {"heard lies in the last chunk: not all of it is stored yet", 0, 1700 * kFrame, 0},
      {"heard at the last chunk's start", 0, 1665 * kFrame, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VisData block;
    // A known pattern tells a block that was left alone from one that was cleared or filled.
    std::memset(&block, 0x5A, sizeof block);
    EXPECT_EQ(c.answer, m_store->ReadBlock(kId, c.last, c.heard, 0, &block));
    // HasBlock must agree with ReadBlock in every case, refusals included.
    EXPECT_EQ(c.answer == 1, m_store->HasBlock(kId, c.last, c.heard));
    if (c.answer == 0) {
      EXPECT_EQ(0x5A, uint8_t(block.waveform[0][0])) << "untouched";
    }
  }
  // Every frame of the block, across four chunk borders, exactly; no spectrum was asked for.
  VisData block;
  // Heard at frame 1113, the block runs from frame 601 to 1112, beginning inside the chunk at 333
  // and passing the chunk starts at 666 and 999.
  ASSERT_EQ(1, m_store->ReadBlock(kId, 0, 1113 * kFrame, 0, &block));
  for (uint32_t i = 0; i < VIS_BLOCK_FRAMES; ++i) {
    const uint32_t frame = 601 + i;  // the block's first frame
    // Each chunk's ramp begins again at 0 and the chunks before the last are 333 frames long, so
    // the remainder gives the source value. The cast wraps as Ramp does: frame 601 has remainder
    // 268, which becomes 12.
    const int8_t expected = int8_t(frame % 333);
    ASSERT_EQ(expected, block.waveform[0][i]) << "frame " << frame;
    ASSERT_EQ(int8_t(-expected), block.waveform[1][i]) << "frame " << frame;
  }
  // Without the spectrum flag the bins keep the zeros that ReadBlock cleared the block with.
  for (int k = 0; k < VIS_SPECTRUM_BINS; ++k) ASSERT_EQ(0, block.spectrum[0][k] | block.spectrum[1][k]);
  // 601000 / 44100 rounds down to 13 ms.
  EXPECT_EQ(601u * 1000u / kRate, block.time);
}

TEST_F(StoreTest, TimesAndPositionsAre64BitAndMonoIsDuplicated) {
  struct Case {
    const char* what;
    double seconds;  // where the block starts
  };
  // 2^32 bytes of 16-bit stereo are 6.76 hours: positions beyond must not wrap.
  for (const Case& c : {Case{"one minute", 60.0}, Case{"seven hours", 7 * 3600.0}, Case{"a day", 86400.0}}) {
    SCOPED_TRACE(c.what);
    VisAudioStore* store = new VisAudioStore();
    store->AddRef();
    // One minute is 60 x 44100 x 2 = 5292000 bytes. The day case, at 7620480000, is the one whose
    // byte position itself exceeds 2^32.
    const uint64_t start = uint64_t(c.seconds * kRate) * 2;  // mono 16-bit: 2 bytes a frame
    // The entry begins 100 frames before the block, so the read has to start inside a chunk.
    store->SetFormat(kId, 1, kRate, 16, false, start - 100 * 2);
    std::vector<int64_t> samples;
    for (int i = 0; i < 1000; ++i) samples.push_back(int64_t(i % 100) * 256);
    const std::vector<uint8_t> bytes = IntSamples(samples, 2);
    store->Append(kId, bytes.data(), uint32_t(bytes.size()));
    // The block ends 1024 bytes after start, within the first chunk. This second chunk, at start +
    // 1800, is what marks that audio as complete.
    store->Append(kId, bytes.data(), uint32_t(bytes.size()));
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(store->GetRange(kId, &first, &last));
    // The range gives chunk starts: the second lies 1000 frames x 2 bytes after the first.
    EXPECT_EQ(start - 200, first);
    EXPECT_EQ(start - 200 + 2000, last);
    VisData block;
    ASSERT_EQ(1, store->ReadBlock(kId, 0, start + 512 * 2, VIS_FLAG_SPECTRUM, &block));
    EXPECT_EQ(uint32_t(c.seconds * 1000), block.time);
    EXPECT_EQ(0, std::memcmp(block.waveform[0], block.waveform[1], VIS_BLOCK_FRAMES));
    EXPECT_EQ(0, std::memcmp(block.spectrum[0], block.spectrum[1], VIS_SPECTRUM_BINS));
    EXPECT_EQ(0, block.waveform[0][0]);  // the frame 100 frames in holds 100 % 100
    EXPECT_EQ(99, block.waveform[0][99]);
    store->Release();
  }
}

TEST_F(StoreTest, SampleReadsAnswerWhatIsStoredOrWhyNot) {
  // A nonzero position anchors the entry: the two chunks start at 4000 and 4400, with 100 and 20
  // frames of 4 bytes.
  m_store->SetFormat(kId, 2, kRate, 16, false, 4000);
  Append(Ramp(0, 100));
  Append(Ramp(100, 20));
  int8_t buffer[200] = {};
  EXPECT_EQ(VIS_SAMPLES_NO_ENTRY, m_store->ReadSamples(kId + 1, 0, 4000, 10, buffer));
  EXPECT_EQ(VIS_SAMPLES_NO_BUFFER, m_store->ReadSamples(kId, 0, 4000, 10, nullptr));
  EXPECT_EQ(VIS_SAMPLES_BAD_CHANNEL, m_store->ReadSamples(kId, 2, 4000, 10, buffer));
  // One frame before the first chunk. The next read starts in range but wants 121 samples where
  // 120 are stored.
  EXPECT_EQ(VIS_SAMPLES_NOT_STORED, m_store->ReadSamples(kId, 0, 3996, 10, buffer));
  EXPECT_EQ(VIS_SAMPLES_ENDED, m_store->ReadSamples(kId, 0, 4000, 121, buffer));
  // Across the chunk border, from the right channel.
  ASSERT_EQ(VIS_SAMPLES_OK, m_store->ReadSamples(kId, 1, 4000 + 95 * 4, 10, buffer));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(int8_t(-(95 + i)), buffer[i]);
  // Pruning drops whole chunks that start before the position; 0 prunes nothing.
  m_store->Prune(kId, 0);
  EXPECT_EQ(VIS_SAMPLES_OK, m_store->ReadSamples(kId, 0, 4000, 1, buffer));
  // One byte past the first chunk's start is enough to drop all of it, while the chunk at 4400
  // stays readable.
  m_store->Prune(kId, 4001);
  EXPECT_EQ(VIS_SAMPLES_NOT_STORED, m_store->ReadSamples(kId, 0, 4000, 1, buffer));
  EXPECT_EQ(VIS_SAMPLES_OK, m_store->ReadSamples(kId, 0, 4400, 20, buffer));
  m_store->RemoveInstance(kId);
  // Null outputs are allowed, so the call serves as a plain test for the entry.
  EXPECT_FALSE(m_store->GetFormat(kId, nullptr, nullptr, nullptr, nullptr));
}

// FFTW's transform of the same scaled samples.
std::vector<float> ReferenceMagnitudes(const int8_t* samples) {
  float* in = fftwf_alloc_real(kSpectrumInput);
  // A real transform of 512 samples yields 257 bins; the last, at half the sample rate, is not
  // among the 256 compared.
  fftwf_complex* out = fftwf_alloc_complex(kSpectrumInput / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(kSpectrumInput, in, out, FFTW_ESTIMATE);
  for (int n = 0; n < kSpectrumInput; ++n) in[n] = samples[n] * kSpectrumInputScale;
  fftwf_execute(plan);
  std::vector<float> magnitudes(kSpectrumBins);
  for (int k = 0; k < kSpectrumBins; ++k) magnitudes[k] = std::hypot(out[k][0], out[k][1]);
  // The plan refers to both arrays, so it goes before they are freed.
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
  return magnitudes;
}

// The amplitude must stay within 127, or the rounded value would not fit the 8-bit sample.
std::vector<int8_t> Sine(double hertz, double amplitude, double phase = 0) {
  std::vector<int8_t> samples(kSpectrumInput);
  for (int n = 0; n < kSpectrumInput; ++n)
    samples[n] = int8_t(std::lrint(amplitude * std::sin(2 * M_PI * hertz * n / 44100.0 + phase)));
  return samples;
}

TEST(SpectrumTest, TheSpectrumIsTheFullTransformsMagnitude) {
  std::vector<int8_t> noise(kSpectrumInput), chord(kSpectrumInput), impulse(kSpectrumInput, 0), full(kSpectrumInput);
  uint32_t seed = 12345;
  for (int n = 0; n < kSpectrumInput; ++n) {
    // A linear congruential generator modulo 2^32 with a fixed seed, so each run sees the same
    // noise. The top byte is used because the low bits of such a generator repeat after short
    // periods.
    seed = seed * 1664525u + 1013904223u;
    noise[n] = int8_t(seed >> 24);
    chord[n] =
        int8_t(std::lrint(40 * std::sin(2 * M_PI * 220 * n / 44100.0) + 30 * std::sin(2 * M_PI * 277.2 * n / 44100.0) +
                          20 * std::sin(2 * M_PI * 329.6 * n / 44100.0 + 1)));
    // Nearly all the energy lies at half the sample rate, outside the bins compared. What remains
    // is the mean of -0.5, which gives bin 0 a magnitude of 512 x 0.5 / 16 = 16.
    full[n] = n % 2 ? 127 : -128;
  }
  // A single sample has a flat spectrum, 100 / 16 = 6.25 in every bin; its place at index 3
  // affects only the phases.
  impulse[3] = 100;
  const struct {
    const char* what;
    std::vector<int8_t> samples;
  } cases[] = {{"1 kHz sine", Sine(1000, 100)},
               {"noise", noise},
               {"chord", chord},
               {"impulse", impulse},
               {"full-scale alternation", full},
               {"silence", std::vector<int8_t>(kSpectrumInput, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float ours[kSpectrumBins];
    SpectrumMagnitudes(c.samples.data(), ours);
    const std::vector<float> reference = ReferenceMagnitudes(c.samples.data());
    // The tolerance is relative to the bin, plus a share of the peak for weak bins beside loud
    // ones, where float rounding from the loud ones dominates. The small constant covers silence,
    // where the other two terms are zero.
    float peak = 0;
    for (float r : reference) peak = std::max(peak, r);
    for (int k = 0; k < kSpectrumBins; ++k)
      ASSERT_NEAR(reference[k], ours[k], 0.01f * reference[k] + 1e-4f * peak + 1e-6f) << "bin " << k;
  }
}

TEST(SpectrumTest, ASinePeaksInItsBinAndLoudBinsAreHeldAt255) {
  const struct {
    double hertz;
    int bin;  // hertz x 512 / 44100, rounded
  } cases[] = {{1000, 12}, {86.13, 1}, {5000, 58}, {11025, 128}, {20000, 232}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hertz);
    // Quiet enough that the peak is not held.
    const std::vector<int8_t> samples = Sine(c.hertz, 12, 0.3);
    uint8_t bins[kSpectrumBins];
    SpectrumBytes(samples.data(), bins);
    int peak = 0;
    // The strict comparison keeps the lower bin when two are equal.
    for (int k = 1; k < kSpectrumBins; ++k)
      if (bins[k] > bins[peak]) peak = k;
    EXPECT_EQ(c.bin, peak);
    EXPECT_LT(bins[peak], 255);
    EXPECT_GT(bins[peak], 40);
  }
  // A full-scale 1 kHz sine's bin is far above 255: held there, not wrapped.
  const std::vector<int8_t> loud = Sine(1000, 127);
  // 1000 Hz falls at 11.61 bins, so bins 11 and 12 share the energy and both exceed 255. Bin 100
  // is far enough away to receive only slight leakage.
  uint8_t bins[kSpectrumBins];
  SpectrumBytes(loud.data(), bins);
  EXPECT_EQ(255, bins[12]);
  EXPECT_EQ(255, bins[11]);
  EXPECT_LT(bins[100], 40);
}

}  // namespace
}  // namespace visual
