// Conversions of doubles that come from outside (markup, settings, scripts) to 32-bit integers. Any
// double can arrive ("1e300", "-1e300", not a number), and a cast of one that does not fit is
// undefined: truncation toward zero is held to the 32-bit range instead, and not a number gives 0.
#pragma once

#include <cmath>
#include <cstdint>

inline int32_t TruncateToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
