// The reduction of PCM to the store's signed 8-bit samples, one or two channels.
//
// Per source sample:
//   float (32 bits) or double (64 bits)   round(sample x 127), held to -128..127 (louder samples
//                                          would otherwise wrap around); not-a-number 0
//   8-bit integer (unsigned)               the byte - 128
//   16, 24, 32-bit integer (signed)        the most significant byte (little-endian: the last)
// A stereo source gives channel 1 from its left and channel 2 from its right samples; a source of
// more channels gives its first two; a mono source channel 1 only.
//
// Threading: pure functions.
#pragma once

#include <cstdint>

namespace visual {

struct PcmLayout {
  int32_t channels;
  int32_t bitsPerSample;
  bool isFloat;

  int32_t BytesPerSample() const { return bitsPerSample / 8; }
  int32_t FrameBytes() const { return channels * BytesPerSample(); }
  // The channels kept: 1 or 2.
  int32_t KeptChannels() const { return channels >= 2 ? 2 : 1; }
  // Whether the reduction reads this layout (8-bit steps; float 32 or 64).
  bool Readable() const {
    if (channels < 1 || bitsPerSample < 8 || bitsPerSample % 8 != 0) return false;
    return !isFloat || bitsPerSample == 32 || bitsPerSample == 64;
  }
};

// frames frames of data into first (and, with two kept channels, second).
void ReduceSamples(const uint8_t* data, uint32_t frames, const PcmLayout& layout, int8_t* first, int8_t* second);

}  // namespace visual
