// How the equalizer's single-precision routines read a sample into the
// running value and write the running value back, per sample format.
//
// Integers are raw values: x = the sample (unsigned ones minus the midpoint);
// the result is rounded to the nearest integer (halves to even, the default
// rounding) and clamped to the signed range, then the midpoint is added back.
// A result that is not a number clamps to the bottom of the range.
#pragma once

#include <cmath>
#include <cstdint>

template <class T>
inline T Clamp(T v, T lo, T hi) {
  if (v >= hi) return hi;
  if (!(v >= lo)) return lo;
  return v;
}

inline float ClampUnit(float v) { return Clamp(v, -1.0f, 1.0f); }
inline double ClampUnit(double v) { return Clamp(v, -1.0, 1.0); }

template <class T, int kBottom, int kTop, int kMidpoint>
struct IntegerIo {
  using Sample = T;
  static float Load(T s) { return float(int(s) - kMidpoint); }
  static T Store(float d) { return T(int(std::lrintf(Clamp(d, float(kBottom), float(kTop)))) + kMidpoint); }
};

using Signed8Io = IntegerIo<int8_t, -128, 127, 0>;
using Unsigned8Io = IntegerIo<uint8_t, -128, 127, 128>;
using Signed16Io = IntegerIo<int16_t, -32768, 32767, 0>;
using Unsigned16Io = IntegerIo<uint16_t, -32768, 32767, 32768>;

struct FloatIo {
  using Sample = float;
  static float Load(float s) { return s; }
  static float Store(float d) { return ClampUnit(d); }
};
