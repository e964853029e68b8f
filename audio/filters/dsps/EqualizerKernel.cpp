/*
 * Filters a packet's samples in place through the active bands. EqualizeInPlace counts the whole
 * frames, turns on denormal flushing and picks the sample conversion for the format. Single then
 * takes the wavefront or the plain loop, while 64-bit floats go straight to PlainDouble. The
 * bands' histories per channel carry over between packets, so a stream's packets must arrive in
 * order.
 */
#include "audio/filters/dsps/EqualizerKernel.h"

#include <xmmintrin.h>

#include <cmath>
#include <string>

#include "audio/filters/dsps/EqualizerSampleIo.h"
#include "platform/Process.h"

// Defined in EqualizerSse.cpp.
template <class Io>
void EqualizeWavefront(typename Io::Sample* data, int64_t frames, int channels, const ActiveBands& bands,
                       WavefrontLanes& lanes);

// The first call reads the environment and later calls return the kept answer, so changing the
// variable in a running process has no effect.
EqualizerFastPath EqualizerDefaultFastPath() {
  static const EqualizerFastPath chosen = [] {
    std::string plain;
    // The text is compared exactly: "00" or "no" also selects the plain routine.
    bool off = platform::GetEnvironment("ZB2_EQ_PLAIN", &plain) && !plain.empty() && plain != "0";
    return off ? EqualizerFastPath::Plain : EqualizerFastPath::Sse;
  }();
  return chosen;
}

namespace {

// Flush-to-zero (results) and denormals-are-zero (operands, bit 6 of the
// control word) for the length of a scope.
constexpr unsigned kDenormalsAreZero = 0x0040;
class FlushDenormals {
 public:
  // The bits are added to the saved word, which leaves the rounding mode as it was; lrintf in the
  // integer Store depends on it.
  FlushDenormals() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | _MM_FLUSH_ZERO_ON | kDenormalsAreZero); }
  ~FlushDenormals() { _mm_setcsr(m_saved); }
  FlushDenormals(const FlushDenormals&) = delete;
  FlushDenormals& operator=(const FlushDenormals&) = delete;

 private:
  unsigned m_saved;
};

template <class Io>
void PlainSingle(typename Io::Sample* data, int64_t frames, int channels, const ActiveBands& bands) {
  for (int64_t f = 0; f < frames; ++f) {
    for (int j = 0; j < channels; ++j) {
      typename Io::Sample& sample = data[f * channels + j];
      float d = Io::Load(sample);
      for (int b = 0; b < bands.count; ++b) {
        EqualizerBand& band = *bands.band[b];
        BandHistory& h = band.history[size_t(j)];
        const float y = BandStep(d, h.fx1, h.fx2, h.fy1, h.fy2, band.a0f, band.b1f, band.b2f);
        d = d + y * band.gainSingle;
      }
      // Clamping waits until after the last band, so d may leave the sample range in between: a
      // 16-bit value raised to 40000 and cut back to 30000 is stored as 30000.
      sample = Io::Store(d);
    }
  }
}

void PlainDouble(double* data, int64_t frames, int channels, const ActiveBands& bands) {
  for (int64_t f = 0; f < frames; ++f) {
    for (int j = 0; j < channels; ++j) {
      double& sample = data[f * channels + j];
      double d = sample;
      for (int b = 0; b < bands.count; ++b) {
        EqualizerBand& band = *bands.band[b];
        BandHistory& h = band.history[size_t(j)];
        const double y = BandStep(d, h.x1, h.x2, h.y1, h.y2, band.a0, band.b1, band.b2);
        d = d + y * band.gain;
      }
      sample = ClampUnit(d);
    }
  }
}

// EqualizeWavefront is instantiated explicitly in EqualizerSse.cpp; a new Io type needs a line
// there too, or the program will not link.
template <class Io>
void Single(uint8_t* data, int64_t frames, int channels, const ActiveBands& bands, EqualizerFastPath path,
            WavefrontLanes& lanes) {
  auto* samples = reinterpret_cast<typename Io::Sample*>(data);
  // Fewer bands than a register's lanes leave the wavefront mostly empty:
  // the plain twin, which runs the channels side by side, is faster there.
  if (path == EqualizerFastPath::Sse && bands.count >= WavefrontLanes::kLanes)
    EqualizeWavefront<Io>(samples, frames, channels, bands, lanes);
  else
    PlainSingle<Io>(samples, frames, channels, bands);
}

}  // namespace

void EqualizeInPlace(uint8_t* data, uint32_t size, const AudioFormatFields& format, const ActiveBands& bands,
                     EqualizerFastPath path, WavefrontLanes& lanes) {
  if (bands.count == 0 || !IsAcceptableFormat(format)) return;
  const int channels = format.channels;
  // A partial frame at the end stays untouched: 1023 bytes of 16-bit stereo are 511 samples and
  // 255 frames, which leaves the last 3 bytes as they were.
  const int64_t frames = int64_t(size / uint32_t(format.bitsPerSample / 8)) / channels;
  if (frames <= 0) return;
  FlushDenormals flush;
  if (format.isFloat) {
    if (format.bitsPerSample == 32)
      Single<FloatIo>(data, frames, channels, bands, path, lanes);
    else
      PlainDouble(reinterpret_cast<double*>(data), frames, channels, bands);
  } else if (format.bitsPerSample == 16) {
    if (format.isSigned)
      Single<Signed16Io>(data, frames, channels, bands, path, lanes);
    else
      Single<Unsigned16Io>(data, frames, channels, bands, path, lanes);
  } else if (format.isSigned) {
    Single<Signed8Io>(data, frames, channels, bands, path, lanes);
  } else {
    Single<Unsigned8Io>(data, frames, channels, bands, path, lanes);
  }
}
