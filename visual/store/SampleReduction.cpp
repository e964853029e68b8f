#include "visual/store/SampleReduction.h"

#include <cmath>
#include <cstring>

namespace visual {

namespace {

int8_t FromReal(double sample) {
  const double scaled = sample * 127.0;
  if (!(scaled > -128.0)) return -128;  // not-a-number too
  if (scaled >= 127.0) return 127;
  return int8_t(std::lrint(scaled));  // to the nearest, halves to even: 0.5 x 127 = 63.5 gives 64
}

int8_t ReduceOne(const uint8_t* sample, const PcmLayout& layout) {
  if (layout.isFloat) {
    if (layout.bitsPerSample == 32) {
      float f;
      std::memcpy(&f, sample, sizeof f);
      return FromReal(f);
    }
    double d;
    std::memcpy(&d, sample, sizeof d);
    return FromReal(d);
  }
  if (layout.bitsPerSample == 8) return int8_t(int(sample[0]) - 128);
  return int8_t(sample[layout.BytesPerSample() - 1]);
}

}  // namespace

void ReduceSamples(const uint8_t* data, uint32_t frames, const PcmLayout& layout, int8_t* first, int8_t* second) {
  const int32_t sampleBytes = layout.BytesPerSample();
  const int32_t frameBytes = layout.FrameBytes();
  const bool two = layout.KeptChannels() == 2;
  for (uint32_t f = 0; f < frames; ++f) {
    const uint8_t* frame = data + size_t(f) * size_t(frameBytes);
    first[f] = ReduceOne(frame, layout);
    if (two) second[f] = ReduceOne(frame + sampleBytes, layout);
  }
}

}  // namespace visual
