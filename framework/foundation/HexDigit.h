// HexDigitValue: the value of one hexadecimal digit, for 8-bit and 16-bit
// characters alike (a negative char is no digit).
#pragma once

#include <cstdint>

// The answer for a character that is no hexadecimal digit.
constexpr int kNotHex = -1;

// 0..15 for 0-9, a-f and A-F; kNotHex otherwise.
constexpr int HexDigitValue(uint32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return kNotHex;
}
