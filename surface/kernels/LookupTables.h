// LookupTables: the process-wide tables the pixel routines use instead of divisions, clamps,
// luminance weights and square roots, and KernelConstants, the record every drawing call fills
// before it runs a pixel routine.
//
// Threading: the tables are built once (InitLookupTables, at the library's first attach; Tables()
// builds them on first use as well) and only read afterwards, by any thread without a lock.
#pragma once

#include <cstdint>

struct LookupTables {
  uint8_t sqrtSeed[256];        // floor(sqrt(i + 1)), at least 1
  uint8_t lumaRed[256];         // (299 i + 500) / 1000
  uint8_t lumaGreen[256];       // (587 i + 500) / 1000
  uint8_t lumaBlue[256];        // (114 i + 500) / 1000
  uint8_t saturateAdd[512];     // min(i, 255), indexed by a sum of two channels
  uint8_t saturateSub[512];     // max(i - 256, 0), indexed by a difference plus 256
  uint8_t squareCurve[512];     // i < 256: i*i >> 8; 256 + k: IntSqrt(k << 8)
  uint16_t reciprocal16[256];   // 0xFF00 / i (element 0: 0xFFFF)
  uint32_t reciprocal32[512];   // 0xFFFF / i (element 0: 0xFFFF)
  uint64_t alphaPairs[512];     // four 16-bit lanes: a = i + (i >> 7); element 256 + i: 256 - a
  uint16_t coverageCurve[257];  // floor((sqrt(i / 256) * 256 + i) / 2): drawn coverage of a linear one
  // The coverage of a ring band by the signed distance beyond its edge, in 1/256 pixel, for the
  // distances -1024 to 767 (ringFalloff[1024 + d]): full inside, falling over the first pixel
  // outside, 0 beyond.
  uint8_t ringFalloff[1792];
  uint8_t clamp255[512];    // min(i, 255)
  uint8_t arctangent[257];  // floor(atan(i / 256) * 128 / (pi / 2)): 0 to 64, a right angle is 128
};

// The processor's features and the processor mode the library starts with (the high word of the
// mode: 0xC000000 sse, 0x8000000 mmx, 0x4000000 pentium; the low word is 0).
struct ProcessorFeatures {
  bool mmx;
  bool sse;
};
constexpr uint32_t kModePentium = 0x4000000;
constexpr uint32_t kModeMmx = 0x8000000;
constexpr uint32_t kModeSse = 0xC000000;
constexpr uint32_t kModeBits = 0xC000000;

void InitLookupTables();
const LookupTables& Tables();
// How often the tables were built in this process (once, for tests).
int LookupTableBuilds();
ProcessorFeatures DetectedFeatures();
uint32_t DefaultProcessorModeHigh();

// The integer square root by a table seed and two Newton steps; exact (floor) for every 256 k with
// k below 256, the values the tables need.
uint32_t IntSqrt(uint32_t x);

// RingFalloff[d] for a signed distance d in 1/256 pixel, -1024 <= d < 768.
inline const uint8_t* RingFalloff() { return Tables().ringFalloff + 1024; }

struct KernelConstants {
  uint64_t opacityLanes;  // opacity in four 16-bit lanes
  uint32_t opacityBytes;  // opacity in four bytes
  uint64_t channelMask;   // the 32-bit channel mask twice
  uint64_t inverseMask;   // its complement twice
  const uint64_t* alphaPairs;
  const uint32_t* reciprocals;
  const uint8_t* squares;
  const uint8_t* saturatingSubtract;
  const uint8_t* saturatingAdd;
  const uint16_t* shortReciprocals;
};

// The 32-bit channel mask of bits 0-3 of the pixel flags: alpha 1, red 2, green 4, blue 8.
uint32_t ChannelMaskOf(uint32_t pixelFlags);
void SetupKernelConstants(uint32_t pixelFlags, uint32_t alphaFlags, uint32_t opacity, KernelConstants* out);
