// Integers read from 16-bit text the way the C runtime reads a 32-bit "long":
// the one reading behind preference values and XML attribute numbers.
//
// Threading: a free function on its arguments.
#pragma once

#include <cstdint>

enum class IntegerKind { kSigned, kUnsigned };

namespace textnumbers_detail {

constexpr int kNotADigit = 99;  // above every base

inline int DigitValue(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  c |= 0x20;
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 10);
  return kNotADigit;
}

}  // namespace textnumbers_detail

// Leading white space (blank, tab .. carriage return) is skipped, then an
// optional sign. Base 0 picks 16 after "0x", 8 after "0", else 10; base 16
// passes over a "0x" or "0X" that a digit follows. Signed: a value out of
// range is held at the nearer limit. Unsigned: above 0xFFFFFFFF it is held at
// 0xFFFFFFFF, and a minus sign negates modulo 2^32. False (out untouched) for
// null text or when no digit was used.
inline bool ReadRuntimeInteger(const unsigned short* s, int base, IntegerKind kind, uint32_t& out) {
  using textnumbers_detail::DigitValue;
  if (!s) return false;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = *s == '-';
  if (*s == '+' || *s == '-') ++s;
  if ((base == 0 || base == 16) && s[0] == '0' && (s[1] | 0x20) == 'x' && DigitValue(s[2]) < 16) {
    s += 2;
    base = 16;
  } else if (base == 0) {
    base = s[0] == '0' ? 8 : 10;
  }
  // The magnitude is held at 0xFFFFFFFF once it passes it: every result
  // beyond 32 bits is a limit.
  uint64_t v = 0;
  bool any = false;
  for (; DigitValue(*s) < base; ++s) {
    any = true;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(*s));
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull + 1;
  }
  if (!any) return false;
  if (kind == IntegerKind::kSigned) {
    if (negative)
      out = v >= 0x80000000ull ? 0x80000000u : static_cast<uint32_t>(-static_cast<int64_t>(v));
    else
      out = v > 0x7FFFFFFFull ? 0x7FFFFFFFu : static_cast<uint32_t>(v);
  } else if (v > 0xFFFFFFFFull) {
    out = 0xFFFFFFFFu;
  } else {
    out = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  }
  return true;
}
