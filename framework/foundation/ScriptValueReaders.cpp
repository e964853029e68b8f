/*
 * Converts the text of script values into integers, doubles and keywords. The ReadText functions
 * parse a character range and answer how many characters they used, with ReadHex and ReadDecimal
 * doing the clamped digit loops. The ScriptValue functions fetch the text through ReadScalarText
 * and pass a converter to ReadNumbers, which handles both the single value and the array. There, a
 * used count of 0 is what turns into false, so trailing characters after a number do not make a
 * conversion fail.
 */
#include "framework/foundation/ScriptValueReaders.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "zml/script/IScriptData.h"
#include "zml/script/IScriptObject.h"

namespace {

bool IsDigit(unsigned short c) { return c >= '0' && c <= '9'; }

constexpr int kNotHex = -1;

int HexValue(unsigned short c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return kNotHex;
}

// Only the very start of the text counts. "-0x10" is therefore read as decimal: the sign and the 0
// are used, reading stops at the x, and the result is 0 with 2 characters used.
bool StartsHex(const unsigned short* t, int n) { return n >= 2 && t[0] == '0' && t[1] == 'x'; }

// Hexadecimal digits after "0x", clamped to 32 bits; 0 used when no digit follows.
int ReadHex(const unsigned short* t, int n, uint32_t* out) {
  uint64_t v = 0;
  int i = 2;
  for (; i < n && HexValue(t[i]) >= 0; ++i) {
    v = v * 16 + static_cast<uint64_t>(HexValue(t[i]));
    if (v > 0xFFFFFFFFu) v = 0x1FFFFFFFFull;  // keeps the clamp sticky without overflow
  }
  // i still at 2 means a bare "0x": it is no number, not a 0, and out is left alone.
  if (i == 2) return 0;
  *out = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  return i;
}

// Decimal digits from i, accumulated with a clamp; answers the index after them.
int ReadDecimal(const unsigned short* t, int n, int i, uint64_t limit, uint64_t* out) {
  uint64_t v = 0;
  for (; i < n && IsDigit(t[i]); ++i) {
    v = v * 10 + (t[i] - '0');
    // limit + 1 marks an overflow and cannot fall back under the limit, while the remaining digits
    // are still consumed. Callers compare the result with their own bounds to clamp it.
    if (v > limit) v = limit + 1;
  }
  *out = v;
  return i;
}

bool IsBlank(unsigned short c) { return c == ' ' || (c >= 9 && c <= 13); }

template <class Number, class Reader>
bool ReadNumbers(Number* out, IScriptObject* value, int count, Reader read) {
  if (!value) return false;
  auto* data = static_cast<IScriptData*>(value->QueryScriptInterface(IID_ScriptData));
  // A count of 0 or 1 asks for a scalar, so an array holding a single element does not pass here.
  if (count <= 1) {
    TString<unsigned short> text;
    return ScriptValue::ReadScalarText(value, text) && read(text, out);
  }
  if (!data || data->GetCount() != count) return false;
  // With three elements of which the middle one fails, out[2] has been written while out[1] and
  // out[0] have not.
  for (int i = count - 1; i >= 0; --i) {
    TString<unsigned short> text;
    IScriptObject* element = data->GetElement(i);
    if (!element || !ScriptValue::ReadScalarText(element, text) || !read(text, out + i)) return false;
  }
  return true;
}

}  // namespace

int ReadTextLong(const unsigned short* t, int n, int32_t* out) {
  if (!t || n <= 0) return 0;
  if (StartsHex(t, n)) {
    uint32_t bits = 0;
    int used = ReadHex(t, n, &bits);
    // The bits are kept rather than clamped to the signed range: "0xFFFFFFFF" gives -1, whereas
    // decimal "4294967295" gives INT32_MAX.
    if (used) *out = static_cast<int32_t>(bits);
    return used;
  }
  int i = 0;
  bool negative = false;
  if (t[0] == '-' || t[0] == '+') {
    negative = t[0] == '-';
    i = 1;
  }
  if (i >= n || !IsDigit(t[i])) return 0;
  uint64_t v = 0;
  // The limit is the magnitude of INT32_MIN, one more than INT32_MAX, so one call serves both
  // signs. "-2147483648" reaches it and takes the INT32_MIN branch, which avoids negating a value
  // that int32_t cannot hold.
  i = ReadDecimal(t, n, i, 0x80000000u, &v);
  if (negative)
    *out = v >= 0x80000000u ? INT32_MIN : -static_cast<int32_t>(v);
  else
    *out = v > 0x7FFFFFFFu ? INT32_MAX : static_cast<int32_t>(v);
  return i;
}

int ReadTextUnsigned(const unsigned short* t, int n, uint32_t* out) {
  if (!t || n <= 0) return 0;
  if (StartsHex(t, n)) return ReadHex(t, n, out);
  // No sign is accepted, so "-1" and "+1" both answer 0 characters used.
  if (!IsDigit(t[0])) return 0;
  uint64_t v = 0;
  int i = ReadDecimal(t, n, 0, 0xFFFFFFFFu, &v);
  *out = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  return i;
}

int ReadTextDouble(const unsigned short* t, int n, double* out) {
  if (!t || n <= 0) return 0;
  if (StartsHex(t, n)) {
    uint32_t v = 0;
    int used = ReadHex(t, n, &v);
    if (used) *out = v;
    return used;
  }
  // Plain decimal integers of up to 15 digits are exact in a double and are
  // read directly; everything else goes through the C library below.
  {
    int i = 0;
    const bool negative = t[0] == '-';
    if (negative || t[0] == '+') i = 1;
    const int first = i;
    int64_t v = 0;
    while (i < n && i - first < 15 && IsDigit(t[i])) v = v * 10 + (t[i++] - '0');
    // The direct result stands only if the number really ends here. A 16th digit, a point or an
    // exponent letter sends the text to the full parse from its start, as do leading blanks, which
    // leave i equal to first.
    if (i > first && (i == n || (!IsDigit(t[i]) && t[i] != '.' && t[i] != 'e' && t[i] != 'E'))) {
      *out = negative ? -static_cast<double>(v) : static_cast<double>(v);
      return i;
    }
  }
  // Blanks, sign, digits, fraction, exponent: the text is gathered in ASCII
  // and converted by the C library in one step (the "C" locale's point).
  int i = 0;
  while (i < n && IsBlank(t[i])) ++i;
  std::string ascii;
  if (i < n && (t[i] == '-' || t[i] == '+')) ascii += static_cast<char>(t[i++]);
  int digits = 0;
  for (; i < n && IsDigit(t[i]); ++i, ++digits) ascii += static_cast<char>(t[i]);
  if (i < n && t[i] == '.') {
    ascii += '.';
    ++i;
    for (; i < n && IsDigit(t[i]); ++i, ++digits) ascii += static_cast<char>(t[i]);
  }
  // Digits before and after the point count together, so "5." and ".5" are numbers while "." or a
  // lone sign is not.
  if (digits == 0) return 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    int j = i + 1;
    if (j < n && (t[j] == '-' || t[j] == '+')) ++j;
    // The exponent is taken only when a digit follows it. For "2e+" i stays on the e, and the
    // result is 2 with 1 character used.
    if (j < n && IsDigit(t[j])) {
      ascii += 'e';
      for (int k = i + 1; k < j; ++k) ascii += static_cast<char>(t[k]);
      for (i = j; i < n && IsDigit(t[i]); ++i) ascii += static_cast<char>(t[i]);
    }
  }
  *out = std::strtod(ascii.c_str(), nullptr);
  return i;
}

namespace ScriptValue {

bool ReadScalarText(IScriptObject* value, TString<unsigned short>& text) {
  auto* data = value ? static_cast<IScriptData*>(value->QueryScriptInterface(IID_ScriptData)) : nullptr;
  // text is left untouched when this answers false.
  if (!data || !data->IsScalar()) return false;
  data->GetText(text);
  return true;
}

bool ReadInts(int32_t* out, IScriptObject* value, int count) {
  return ReadNumbers(out, value, count,
                     [](const TString<unsigned short>& t, int32_t* o) { return ReadTextLong(t, o) > 0; });
}

bool ReadUnsigneds(uint32_t* out, IScriptObject* value, int count) {
  return ReadNumbers(out, value, count,
                     [](const TString<unsigned short>& t, uint32_t* o) { return ReadTextUnsigned(t, o) > 0; });
}

bool ReadReals(double* out, IScriptObject* value, int count) {
  return ReadNumbers(out, value, count,
                     [](const TString<unsigned short>& t, double* o) { return ReadTextDouble(t, o) > 0; });
}

bool ReadKeywords(const ModuleLookupTable& table, int32_t* out, IScriptObject* value, int count) {
  // The table is captured by reference, which is enough because ReadNumbers calls the converter
  // only before it returns.
  return ReadNumbers(out, value, count, [&table](const TString<unsigned short>& t, int32_t* o) {
    return ModuleLookupTable::Find(table, t, o);
  });
}

}  // namespace ScriptValue
