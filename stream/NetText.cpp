/*
 * Scans character ranges that the caller owns and converts decimal numbers to and from text,
 * keeping no state between calls.
 */
#include "stream/NetText.h"

namespace nettext {

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

const char* TrimEnd(const char* begin, const char* end) {
  while (end > begin && IsBlank(end[-1])) --end;
  return end;
}

TString<char> Slice(const char* from, const char* to) {
  TString<char> s;
  s.Assign(from, static_cast<int>(to - from));
  return s;
}

int64_t LeadingDecimal(const char* text, const char** end) {
  const char* p = text;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Tested before the multiplication, so value * 10 + 9 cannot overflow. This return leaves *end
    // unwritten.
    if (value > (INT64_MAX - 9) / 10) return kNotANumber;
    value = value * 10 + (*p - '0');
  }
  if (end) *end = p;
  return p == text ? kNotANumber : value;
}

TString<char> DecimalText(int64_t value) {
  char digits[24];
  int n = sizeof digits;
  uint64_t v = value < 0 ? 0 : static_cast<uint64_t>(value);
  digits[--n] = '\0';
  // Digits are stored from the back: 120 writes '0', '2', '1'. The body runs at least once, so
  // zero gives "0".
  do {
    digits[--n] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  return TString<char>(digits + n);
}

}  // namespace nettext
