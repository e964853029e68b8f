/*
 * Applies channel gains to PCM frames, either in place or while resampling by linear
 * interpolation. Each sample type has a traits struct that reads, mixes, scales and writes;
 * BySampleType picks it once per call, so the sample loops hold no format test. For resampling, a
 * caller gets the step from PitchStep, sizes the output with ResampledFrames from the current
 * phase and that step, then calls Resample, which moves the phase and kept frame on.
 */
#include "audio/filters/dsps/PitchResampler.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint64_t kOneFrame = uint64_t(1) << kPhaseBits;

template <class T>
T ClampTo(T v, T lo, T hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Integer samples: raw values minus the midpoint, a 16.16 gain for 8 bits and
// a 4.12 gain for 16 bits.
template <class T, int kMidpoint, int kGainShift, int kBottom, int kTop>
struct IntegerSamples {
  using Sample = T;
  using Value = int64_t;
  using Gain = int64_t;
  // The cast truncates: a gain of 0.3 with 12 bits is 1228.8 and becomes 1228.
  static Gain MakeGain(double gain) { return Gain(gain * double(1 << kGainShift)); }
  static Value Read(const T* p) {
    T s;
    // Copying the bytes asks no alignment of the packet data.
    std::memcpy(&s, p, sizeof s);
    return Value(s) - kMidpoint;
  }
  static void Write(T* p, Value v) {
    // Clamping has to come before the midpoint is added and the value narrowed. For unsigned 8
    // bits, 150 becomes 127 and is stored as 255; unclamped, 278 would wrap to 22.
    const T s = T(ClampTo<Value>(v, kBottom, kTop) + kMidpoint);
    std::memcpy(p, &s, sizeof s);
  }
  static Value Scaled(Value v, Gain g) { return (v * g) >> kGainShift; }
  // The weights add up to 65536, so two equal samples give exactly that sample. With a = 100, b =
  // 200 and f16 = 16384 the result is 125.
  static Value Mix(Value a, Value b, int64_t f16) { return ((65536 - f16) * a + f16 * b) >> 16; }
  static Value MixScaled(Value a, Value b, int64_t f16, Gain g) { return Scaled(Mix(a, b, f16), g); }
  static Value Kept(const ResamplerState& s, int c) { return s.lastInteger[c]; }
  static void Keep(ResamplerState& s, int c, Value v) { s.lastInteger[c] = int32_t(v); }
};

template <class T>
struct RealSamples {
  using Sample = T;
  using Value = double;
  using Gain = double;
  static Gain MakeGain(double gain) { return gain; }
  static Value Read(const T* p) {
    T s;
    std::memcpy(&s, p, sizeof s);
    return Value(s);
  }
  static void Write(T* p, Value v) {
    // The second test is negated so that NaN is written as -1 instead of passing through.
    const T s = T(v >= 1.0 ? 1.0 : !(v >= -1.0) ? -1.0 : v);
    std::memcpy(p, &s, sizeof s);
  }
  static Value Scaled(Value v, Gain g) { return v * g; }
  static Value MixScaled(Value a, Value b, int64_t f16, Gain g) {
    return (double(65536 - f16) * a + double(f16) * b) * (g / 65536.0);
  }
  static Value Kept(const ResamplerState& s, int c) { return s.lastReal[c]; }
  static void Keep(ResamplerState& s, int c, Value v) { s.lastReal[c] = v; }
};

using Signed8 = IntegerSamples<int8_t, 0, 16, -128, 127>;
using Unsigned8 = IntegerSamples<uint8_t, 128, 16, -128, 127>;
using Signed16 = IntegerSamples<int16_t, 0, 12, -32768, 32767>;
using Unsigned16 = IntegerSamples<uint16_t, 32768, 12, -32768, 32767>;

template <class S>
void GainsInPlace(uint8_t* data, uint32_t frames, int channels, ChannelGains gains) {
  // Mono takes the larger gain, so balance alone does not make it quieter: amplification 1 and
  // balance 0.5 give 0.5 and 1, and mono uses 1. The array has two entries, so channels must be 1
  // or 2.
  const typename S::Gain g[2] = {S::MakeGain(channels == 1 ? std::fmax(gains.left, gains.right) : gains.left),
                                 S::MakeGain(gains.right)};
  auto* p = reinterpret_cast<typename S::Sample*>(data);
  for (uint32_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c, ++p) S::Write(p, S::Scaled(S::Read(p), g[c]));
}

template <class S>
void ResampleFrames(const uint8_t* in, uint32_t inFrames, uint8_t* out, uint32_t outFrames, int channels,
                    ChannelGains gains, uint64_t step, ResamplerState& state) {
  const typename S::Gain g[2] = {S::MakeGain(channels == 1 ? std::fmax(gains.left, gains.right) : gains.left),
                                 S::MakeGain(gains.right)};
  const auto* source = reinterpret_cast<const typename S::Sample*>(in);
  auto* target = reinterpret_cast<typename S::Sample*>(out);
  // V(m): the kept frame for m = 0, else input frame m - 1.
  auto value = [&](uint64_t m, int c) {
    return m == 0 ? S::Kept(state, c) : S::Read(source + (m - 1) * uint64_t(channels) + uint64_t(c));
  };
  uint64_t t = state.phase;
  // With outFrames from ResampledFrames, t stays below inFrames here, so k + 1 is at most inFrames
  // and value() reads no further than the last input frame.
  for (uint32_t i = 0; i < outFrames; ++i, t += step) {
    const uint64_t k = t >> kPhaseBits;
    const int64_t f16 = int64_t((t >> (kPhaseBits - 16)) & 0xFFFF);
    for (int c = 0; c < channels; ++c)
      S::Write(target + uint64_t(i) * uint64_t(channels) + uint64_t(c),
               S::MixScaled(value(k, c), value(k + 1, c), f16, g[c]));
  }
  // Here t has reached or passed the packet's end, so the subtraction can't wrap. Four frames at
  // pitch 1.5 give positions 0, 1.5 and 3; t ends at 4.5 and the next packet starts at 0.5.
  state.phase = t - uint64_t(inFrames) * kOneFrame;
  // Must follow the loop, which still reads the old kept frame. The frame is kept without gain,
  // and an empty packet keeps the one it had.
  for (int c = 0; c < channels; ++c) S::Keep(state, c, value(inFrames, c));
}

// Calls F<S>(args...) for the sample type of the format.
template <template <class> class F, class... Args>
void BySampleType(const AudioFormatFields& format, Args&&... args) {
  // Unlisted sizes are not refused: a float that isn't 32 bits is handled as double, and an
  // integer that isn't 16 bits as 8 bits.
  if (format.isFloat) {
    if (format.bitsPerSample == 32)
      F<RealSamples<float>>::Run(args...);
    else
      F<RealSamples<double>>::Run(args...);
  } else if (format.bitsPerSample == 16) {
    if (format.isSigned)
      F<Signed16>::Run(args...);
    else
      F<Unsigned16>::Run(args...);
  } else if (format.isSigned) {
    F<Signed8>::Run(args...);
  } else {
    F<Unsigned8>::Run(args...);
  }
}

template <class S>
struct GainsRun {
  static void Run(uint8_t* data, uint32_t frames, int channels, ChannelGains gains) {
    GainsInPlace<S>(data, frames, channels, gains);
  }
};

template <class S>
struct ResampleRun {
  static void Run(const uint8_t* in, uint32_t inFrames, uint8_t* out, uint32_t outFrames, int channels,
                  ChannelGains gains, uint64_t step, ResamplerState& state) {
    ResampleFrames<S>(in, inFrames, out, outFrames, channels, gains, step, state);
  }
};

}  // namespace

ChannelGains GainsOf(double amplification, double balance) {
  // Balance only lowers the opposite side: amplification 1 with balance 0.3 gives left 0.7 and
  // right 1.
  return {amplification * (1.0 - std::fmax(balance, 0.0)), amplification * (1.0 - std::fmax(-balance, 0.0))};
}

uint64_t PitchStep(double pitch) { return uint64_t(std::llround(pitch * double(kOneFrame))); }

uint32_t ResampledFrames(uint32_t inFrames, uint64_t phase, uint64_t step) {
  const uint64_t end = uint64_t(inFrames) * kOneFrame;
  // At a high pitch the next position can lie beyond a short packet, and end - phase would wrap.
  // After a one-frame packet at pitch 8 the phase is 7, so the next seven such packets give no
  // output.
  if (step == 0 || phase >= end) return 0;
  // Division rounded up, because the position at phase itself counts: 4 frames from phase 0 at
  // step 1.5 give 3.
  return uint32_t((end - phase + step - 1) / step);
}

int BytesPerFrame(const AudioFormatFields& format) { return format.channels * (format.bitsPerSample / 8); }

void ApplyGains(uint8_t* data, uint32_t frames, const AudioFormatFields& format, ChannelGains gains) {
  BySampleType<GainsRun>(format, data, frames, int(format.channels), gains);
}

void Resample(const uint8_t* in, uint32_t inFrames, uint8_t* out, uint32_t outFrames, const AudioFormatFields& format,
              ChannelGains gains, uint64_t step, ResamplerState& state) {
  BySampleType<ResampleRun>(format, in, inFrames, out, outFrames, int(format.channels), gains, step, state);
}
