// The tables of layers I and II: scale factors, the layer II quantisation
// classes and the layer II allocation tables (four for MPEG-1, one for the
// lower sampling rates of MPEG-2 and MPEG-2.5), and the choice among them.
// Constant data; any thread.
#pragma once

#include <cstdint>

// Scale factor i (0..62): 2.0 * 2^(-i/3). Index 63 is not a scale factor.
extern const float kLayer12ScaleFactors[63];

// A layer II quantisation class. A sample code s of `bits` bits (for a
// grouped class: one base-`levels` digit of a code word of `bits` bits
// holding three samples) is requantised by inverting its most significant
// bit and reading it as a two's complement fraction f = s / 2^(nb-1) - 1
// (nb = the bits of one ungrouped sample), then value = C * (f + D).
// `scale` = C / 2^(nb-1) and `offset` = C * (D - 1) fold that into
// value = s * scale + offset.
struct Layer2Class {
  int levels;
  bool grouped;
  int bits;  // bits of the code word (grouped: all three samples)
  float scale;
  float offset;
};

// A layer II allocation table: per subband below sblimit the bits of its
// allocation field and, per allocation value 1 .. 2^nbal - 1, the class.
struct Layer2AllocTable {
  int sblimit;
  uint8_t nbal[32];
  const uint8_t (*classes)[16];  // classes[sb][alloc]; alloc 0 is unused
};

// The table of a frame: MPEG-2 / MPEG-2.5 the low-sampling-rate table;
// MPEG-1 by the sampling rate and the bit rate per channel.
const Layer2AllocTable& Layer2TableFor(int version, int sampleRate, int bitrate, int channels);
const Layer2Class& Layer2ClassAt(int index);
