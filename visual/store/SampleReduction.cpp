#include "visual/store/SampleReduction.h"

#include <cmath>
#include <cstring>

namespace visual {

namespace {

int8_t FromReal(double sample) {
  const double scaled = sample * 127.0;
  if (std::isnan(scaled)) return 0;  // no sound to show
  if (scaled <= -128.0) return -128;
  if (scaled >= 127.0) return 127;
  return int8_t(std::lrint(scaled));  // to the nearest, halves to even: 0.5 x 127 = 63.5 gives 64
}

// One sample of each kind.
int8_t FromFloat(const uint8_t* sample) {
  float f;
  std::memcpy(&f, sample, sizeof f);
  return FromReal(f);
}
int8_t FromDouble(const uint8_t* sample) {
  double d;
  std::memcpy(&d, sample, sizeof d);
  return FromReal(d);
}
int8_t FromUnsigned8(const uint8_t* sample) { return int8_t(int(sample[0]) - 128); }

// Every frame through one reader of a sample: the kind is chosen once per packet, not per sample.
template <int8_t (*Reduce)(const uint8_t*)>
void ReduceFrames(const uint8_t* data, uint32_t frames, size_t frameBytes, size_t sampleBytes, int8_t* first,
                  int8_t* second) {
  for (uint32_t f = 0; f < frames; ++f) {
    const uint8_t* frame = data + size_t(f) * frameBytes;
    first[f] = Reduce(frame);
    if (second) second[f] = Reduce(frame + sampleBytes);
  }
}

// An integer sample wider than 8 bits: its most significant byte.
void ReduceHighBytes(const uint8_t* data, uint32_t frames, size_t frameBytes, size_t sampleBytes, int8_t* first,
                     int8_t* second) {
  const uint8_t* high = data + sampleBytes - 1;
  for (uint32_t f = 0; f < frames; ++f) {
    const uint8_t* frame = high + size_t(f) * frameBytes;
    first[f] = int8_t(frame[0]);
    if (second) second[f] = int8_t(frame[sampleBytes]);
  }
}

}  // namespace

void ReduceSamples(const uint8_t* data, uint32_t frames, const PcmLayout& layout, int8_t* first, int8_t* second) {
  const size_t sampleBytes = size_t(layout.BytesPerSample());
  const size_t frameBytes = size_t(layout.FrameBytes());
  if (layout.KeptChannels() != 2) second = nullptr;
  if (layout.isFloat && layout.bitsPerSample == 32)
    ReduceFrames<&FromFloat>(data, frames, frameBytes, sampleBytes, first, second);
  else if (layout.isFloat)
    ReduceFrames<&FromDouble>(data, frames, frameBytes, sampleBytes, first, second);
  else if (layout.bitsPerSample == 8)
    ReduceFrames<&FromUnsigned8>(data, frames, frameBytes, sampleBytes, first, second);
  else
    ReduceHighBytes(data, frames, frameBytes, sampleBytes, first, second);
}

}  // namespace visual
