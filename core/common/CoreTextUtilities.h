// The core's own text helper: 16-bit text read from big-endian (network
// order) bytes, the form the core's command messages carry their strings in.
// The script-value readers and GUID texts the core also reads are the
// foundation's (ScriptValueReaders.h, Guid.h).
//
// Threading: no state.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"

// out becomes exactly n characters, each made of two bytes of source, the high
// byte first; no character is special (a zero stays in the string). Answers
// the bytes used, 2 n; 0 when out could not hold the characters (out is then
// empty) or n is negative.
int ReadBigEndianText(TString<unsigned short>& out, const uint8_t* source, int n);
