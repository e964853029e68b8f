// HybridFilterbank: the layer III hybrid filterbank of one decoder: per
// subband the inverse MDCT (36 points for long blocks, three of 12 for short
// ones) with the block type's window, overlap-add with the previous granule,
// and frequency inversion. The levels of MpegFastPath compute the same
// values: the plain twin, and SSE and AVX2 levels that run four or eight
// subbands per instruction.
//
// Owned by one MpegDecoder and used by its decoding thread only.
#pragma once

#include "audio/sources/mp3/MpegFastPath.h"

// The block layout of a granule: its block type (0 long, 1 start, 2 short,
// 3 stop), whether window switching is on (without it every subband is long)
// and whether a short block is mixed (subbands 0 and 1 long).
struct HybridLayout {
  int blockType = 0;
  bool windowSwitching = false;
  bool mixed = false;

  // The window type of subband sb.
  int TypeOf(int sb) const {
    if (!windowSwitching) return 0;
    return (mixed && sb < 2) ? 0 : blockType;
  }
};

class HybridFilterbank {
 public:
  explicit HybridFilterbank(MpegFastPath variant = MpegDefaultFastPath());
  void Reset();
  MpegFastPath Variant() const { return m_variant; }

  // One granule of channel ch (0 or 1): lines xr[576], of which those at and
  // past `count` are zero, into 18 time slots of 32 subband samples,
  // out[t * 32 + sb].
  void Transform(int ch, const float* xr, int count, float* out, const HybridLayout& layout);

 private:
  MpegFastPath m_variant;
  alignas(32) float m_overlap[2][18][32];  // second halves of the previous IMDCT outputs, [t][sb]
};
