// SynthesisFilterbank: the polyphase synthesis filterbank shared by the
// layer decoders: 32 subband samples of each channel become 32 PCM samples,
// written as 16-bit signed integers or 32-bit floats into an interleaved
// frame. Per time slot and channel: the ring position moves back by 64, the
// matrixing writes the 64-value vector V there, and the windowing sums 16
// taps of the ring per output sample. The levels of MpegFastPath compute the
// same values: the plain twin one slot at a time; SSE and AVX2 the matrixing
// of four or eight time slots per instruction and the windowing and output
// conversion four or eight samples per instruction.
//
// Owned by one decoder and used by its decoding thread only.
#pragma once

#include <cstdint>

#include "audio/sources/mp3/MpegFastPath.h"

class SynthesisFilterbank {
 public:
  // The most time slots one call takes: a layer II frame's 36.
  static constexpr int kMaxSlots = 36;

  explicit SynthesisFilterbank(MpegFastPath variant = MpegDefaultFastPath());
  // Clears both histories and sets both ring positions to 64.
  void Reset();
  MpegFastPath Variant() const { return m_variant; }

  // Synthesises `slots` time slots (at most kMaxSlots) of one channel
  // (right null) or two from subband samples left[t * 32 + sb] and
  // right[t * 32 + sb]; sample j of slot t of channel ch goes to
  // out[(32 t + j) * channels + ch] (int16_t or float units). Float output is
  // clamped to -1 .. 1; integer output is x * 32768 rounded to nearest and
  // saturated to -32768 .. 32767.
  void Synthesize(const float* left, const float* right, int slots, void* out, bool floatOutput);

 private:
  MpegFastPath m_variant;
  alignas(32) float m_history[2][1024];
  int m_position[2];
};
