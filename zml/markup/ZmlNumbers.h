// Conversions of markup numbers to the integers of pixels and sizes. A skin's number can be any
// double ("1e300", "-1e300"): truncation toward zero is held to the 32-bit range (not a number
// gives 0), so every conversion is defined.
#pragma once

#include <cmath>
#include <cstdint>

inline int32_t ZmlTruncateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// a - b on 32 bits, wrapping instead of overflowing.
inline int32_t ZmlWrapSubtract(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
