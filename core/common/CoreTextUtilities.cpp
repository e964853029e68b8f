/*
 * Joins big-endian byte pairs into 16-bit characters, high byte first: the bytes 0x01 0x42 become
 * the single character 0x0142.
 */
#include "core/common/CoreTextUtilities.h"

int ReadBigEndianText(TString<unsigned short>& out, const uint8_t* source, int n) {
  out = TString<unsigned short>();
  if (n < 0 || (n > 0 && !source)) return 0;
  if (n == 0) return 0;
  unsigned short* chars = out.GetBuffer(n);
  if (!chars) return 0;
  for (int i = 0; i < n; ++i)
    chars[i] = static_cast<unsigned short>((source[2 * i] << 8) | source[2 * i + 1]);
  return 2 * n;
}
