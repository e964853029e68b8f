/*
 * Reads the leading number of both texts in one pass each, then decides by number, by remainder or
 * by whole text, so digit runs of any length need no allocation.
 */
#include "core/playlist/NaturalCompare.h"

#include <limits>

#include "framework/foundation/HexDigit.h"
#include "framework/foundation/PathUtils.h"

namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Appends a digit in base, saturating.
uint64_t Accumulate(uint64_t value, unsigned base, unsigned digit) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Tests before multiplying, so nothing wraps: in base 10, 1844674407370955161 still takes a 5
  // (exactly the maximum) but saturates on a 6. A saturated value stays saturated while further
  // digits are consumed.
  if (value > (kMax - digit) / base) return kMax;
  return value * base + digit;
}

}  // namespace

int ReadLeadingUnsigned(const unsigned short* text, int length, uint64_t* value) {
  *value = 0;
  // The prefix counts only with a hex digit behind it: "0xg" falls through to decimal, giving 0
  // with one character used.
  if (length >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigitValue(text[2]) != kNotHex) {
    int i = 2;
    for (; i < length && HexDigitValue(text[i]) != kNotHex; ++i)
      *value = Accumulate(*value, 16, HexDigitValue(text[i]));
    return i;
  }
  int i = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) *value = Accumulate(*value, 10, text[i] - '0');
  return i;
}

int NaturalCompare(const TString<unsigned short>& a, const TString<unsigned short>& b) {
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() == b.IsEmpty() ? 0 : a.IsEmpty() ? 1 : -1;
  uint64_t na = 0, nb = 0;
  const int usedA = ReadLeadingUnsigned(a.Chars(), a.Length(), &na);
  const int usedB = ReadLeadingUnsigned(b.Chars(), b.Length(), &nb);
  if (usedA == 0 || usedB == 0) return Sign(CompareTextW(a.Chars(), b.Chars(), false));
  // Leading zeros don't count: "007" and "7" tie here and their remainders decide.
  if (na != nb) return na < nb ? -1 : 1;
  return Sign(CompareTextW(a.Chars() + usedA, b.Chars() + usedB, false));
}
