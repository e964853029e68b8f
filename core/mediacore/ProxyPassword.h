// The stored form of a proxy password: an encoding that keeps the password
// out of plain sight in the settings file, not a protection (anyone with the
// file and this code reads it back). The file itself is owner-only.
//
// Scrambling takes the text's 16-bit characters as little-endian byte pairs;
// a one-byte key starts at kProxyKeySeed and changes with every byte b:
//   out = (key + b) mod 256, then key = key XOR b,
// and the bytes are written in Base64 without padding (ceil(8n/6) characters
// for n bytes). Unscrambling decodes the Base64 text (three bytes for every
// four characters, rounded down) and undoes the steps:
//   plain = (c - key) mod 256, then key = key XOR plain,
// pairing the bytes into characters; a last byte that completes no character
// is dropped, and a zero character anywhere makes the whole answer empty (a
// damaged stored password reads as no password). Neither direction keeps
// state between calls. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"

constexpr uint8_t kProxyKeySeed = 0xA7;

TString<unsigned short> ScrambleProxyPassword(const TString<unsigned short>& password);
TString<unsigned short> UnscrambleProxyPassword(const TString<unsigned short>& stored);
