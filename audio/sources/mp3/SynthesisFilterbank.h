// SynthesisFilterbank: the polyphase synthesis filterbank shared by the
// layer decoders: 32 subband samples of one channel become 32 PCM samples,
// written as 16-bit signed integers or 32-bit floats into an interleaved
// frame. Per time slot: the ring position moves back by 64, the matrixing
// writes the 64-value vector V there, and the windowing sums 16 taps of the
// ring per output sample. Two variants compute the same values: the plain
// one and an SSE one (matrixing four time slots per instruction, windowing
// four samples per instruction), chosen by MpegFastPath.
//
// Owned by one decoder and used by its decoding thread only.
#pragma once

#include <cstdint>

#include "audio/sources/mp3/MpegFastPath.h"

class SynthesisFilterbank {
 public:
  explicit SynthesisFilterbank(MpegFastPath variant = MpegDefaultFastPath());
  // Clears both histories and sets both ring positions to 64.
  void Reset();
  MpegFastPath Variant() const { return m_variant; }

  // Synthesises `slots` time slots of channel ch (0 or 1) from subband
  // samples in[t * 32 + sb]; sample j of slot t goes to out[(32 t + j) * step]
  // (int16_t or float units; step 2 interleaves two channels). Float output
  // is clamped to -1 .. 1; integer output is x * 32768 rounded to nearest and
  // saturated to -32768 .. 32767.
  void Synthesize(int ch, const float* in, int slots, void* out, int step, bool floatOutput);

 private:
  MpegFastPath m_variant;
  alignas(16) float m_history[2][1024];
  int m_position[2];
};
