/*
 * Converts a Guid to and from its hexadecimal text. Reading walks one pointer through eleven
 * fields, checks the separators between them and stores into the Guid only after the last field
 * has converted; 16-bit text is first narrowed and then takes the same path.
 */
#include "framework/foundation/Guid.h"

#include "framework/foundation/FormatNarrow.h"

void Guid::ToStringA(TString<char>& out) const {
  out.Format("%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Data1, Data2, Data3, Data4[0], Data4[1], Data4[2],
             Data4[3], Data4[4], Data4[5], Data4[6], Data4[7]);
}

namespace {

constexpr int kNotHex = -1;

// 0..15, or kNotHex.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return kNotHex;
}

// Reads one field of at most maxDigits hexadecimal digits (at least one).
bool ReadField(const char*& p, int maxDigits, uint32_t* value) {
  uint32_t v = 0;
  int n = 0;
  // The terminating zero is no hexadecimal digit, so the loop cannot run past the end of the text;
  // "1F-" gives 1, then 0x1F, and leaves p on the dash.
  while (n < maxDigits && HexValue(*p) != kNotHex) {
    v = (v << 4) | static_cast<uint32_t>(HexValue(*p));
    ++p;
    ++n;
  }
  *value = v;
  return n > 0;
}

}  // namespace

bool Guid::FromStringA(const char* text) {
  if (!text || !*text) return false;
  // Field widths of the text form and the separator that follows each.
  static const int kWidth[11] = {8, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2};
  // Zero means the next field starts at once, as between Data4's paired bytes.
  static const char kAfter[11] = {'-', '-', '-', 0, '-', 0, 0, 0, 0, 0, 0};
  uint32_t f[11];
  const char* p = text;
  for (int i = 0; i < 11; ++i) {
    if (!ReadField(p, kWidth[i], &f[i])) return false;
    if (kAfter[i]) {
      if (*p != kAfter[i]) return false;
      ++p;
    }
  }
  Data1 = f[0];
  Data2 = static_cast<uint16_t>(f[1]);
  Data3 = static_cast<uint16_t>(f[2]);
  for (int i = 0; i < 8; ++i) Data4[i] = static_cast<uint8_t>(f[3 + i]);
  return true;
}

bool Guid::FromString(const unsigned short* text) {
  if (!text || !*text) return false;
  const TString<unsigned short> wide(text);
  const TString<char> narrow(wide);
  return FromStringA(narrow.Chars());
}
