// Conversions of markup numbers to the integers of pixels and sizes: TruncateToInt32 for every
// double a skin can write, and a wrapping subtraction.
#pragma once

#include <cstdint>

#include "framework/foundation/NumberCasts.h"

// a - b on 32 bits, wrapping instead of overflowing.
inline int32_t ZmlWrapSubtract(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
