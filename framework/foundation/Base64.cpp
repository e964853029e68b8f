/*
 * Turns bytes into unpadded Base64 text and back. Both directions shift input into a 32-bit
 * accumulator and take a group out as soon as enough bits are waiting; bits already used just
 * shift out at the top. Null, empty or too large input to the encoder gives an empty text, not an
 * error.
 */
#include "framework/foundation/Base64.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

TString<unsigned short> Base64Encode(const void* bytes, int count) {
  TString<unsigned short> out;
  if (!bytes || count <= 0) return out;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  // Four bytes give 16 / 3 = 5, plus 1 for the remainder: 6 characters. The product is 64-bit so a
  // large count cannot overflow it.
  long long chars = static_cast<long long>(count) * 4 / 3 + (count % 3 ? 1 : 0);
  if (chars > INT32_MAX / 4) return out;
  unsigned short* p = out.GetBuffer(static_cast<int>(chars));
  if (!p) return out;
  // Six bits at a time from the most significant bit of the first byte; the
  // last character's missing low bits are zero.
  uint32_t acc = 0;
  int bits = 0, n = 0;
  for (int i = 0; i < count; ++i) {
    acc = (acc << 8) | in[i];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      p[n++] = static_cast<unsigned short>(kAlphabet[(acc >> bits) & 0x3F]);
    }
  }
  // A single byte 0xFF gives '/' and leaves two bits; shifted left by 4 they make 48, 'w'.
  if (bits > 0) p[n++] = static_cast<unsigned short>(kAlphabet[(acc << (6 - bits)) & 0x3F]);
  p[n] = 0;
  return out;
}

int Base64DecodeChar(unsigned short c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return kNotBase64;
}

TByteArray Base64Decode(const TString<unsigned short>& text) {
  TByteArray out;
  int length = text.Length();
  if (length < 2) return out;
  int bytes = static_cast<int>(3LL * length / 4);
  if (!out.SetSize(bytes)) return out;
  uint32_t acc = 0;
  int bits = 0, n = 0;
  // Five characters announce 15 / 4 = 3 bytes, so the loop ends after the fourth and never writes
  // past the array.
  for (int i = 0; i < length && n < bytes; ++i) {
    int v = Base64DecodeChar(text[i]);
    acc = (acc << 6) | static_cast<uint32_t>(v < 0 ? 0 : v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[n++] = static_cast<uint8_t>(acc >> bits);
    }
  }
  return out;
}
