/*
 * Two mirror-image passes over a password's bytes, with Base64 as the text form around them. Both
 * feed the plain byte into the running key, so the key sequence comes out the same in either
 * direction.
 */
#include "core/mediacore/ProxyPassword.h"

#include "framework/foundation/Base64.h"
#include "framework/foundation/TArray.h"

TString<unsigned short> ScrambleProxyPassword(const TString<unsigned short>& password) {
  TByteArray bytes;
  if (!bytes.SetSize(password.Length() * 2)) return TString<unsigned short>();
  uint8_t key = kProxyKeySeed;
  for (int i = 0; i < bytes.Count(); ++i) {
    unsigned short c = password[i / 2];
    uint8_t b = static_cast<uint8_t>(i % 2 == 0 ? c & 0xFF : c >> 8);
    bytes[i] = static_cast<uint8_t>(key + b);
    // For the letter A (bytes 0x41, 0x00): 0xA7 + 0x41 gives 0xE8 and the key becomes 0xE6; the
    // zero high byte then comes out as 0xE6 and leaves the key alone.
    key ^= b;
  }
  return Base64Encode(bytes.Bytes(), bytes.Count());
}

TString<unsigned short> UnscrambleProxyPassword(const TString<unsigned short>& stored) {
  TByteArray bytes = Base64Decode(stored);
  const int characters = bytes.Count() / 2;
  TString<unsigned short> plain;
  unsigned short* out = characters ? plain.GetBuffer(characters) : nullptr;
  if (characters && !out) return TString<unsigned short>();
  uint8_t key = kProxyKeySeed;
  for (int i = 0; i < characters * 2; ++i) {
    uint8_t b = static_cast<uint8_t>(bytes[i] - key);
    key ^= b;
    if (i % 2 == 0)
      out[i / 2] = b;
    else
      out[i / 2] = static_cast<unsigned short>(out[i / 2] | (b << 8));
  }
  for (int i = 0; i < characters; ++i)
    if (out[i] == 0) return TString<unsigned short>();
  return plain;
}
