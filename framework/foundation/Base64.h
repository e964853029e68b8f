// Base64 without padding, for binary preference values. The text's length
// alone tells how many bytes it holds: count * 4 / 3 characters, plus one when
// count is not a multiple of 3. Pure functions; any thread.
#pragma once

#include "framework/foundation/TArray.h"

TString<unsigned short> Base64Encode(const void* bytes, int count);
// (3 * length) / 4 bytes; a text of fewer than two characters gives none.
// Characters outside the alphabet count as zero bits (the system only decodes
// what its own encoder wrote).
TByteArray Base64Decode(const TString<unsigned short>& text);
// What Base64DecodeChar answers for a character outside the alphabet.
constexpr int kNotBase64 = -1;
// 0..63 for the alphabet A-Z a-z 0-9 + /, kNotBase64 for anything else.
int Base64DecodeChar(unsigned short c);
