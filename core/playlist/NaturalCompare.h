// The order in which playlists sort their texts: a text that starts with a
// number sorts by that number first ("2" before "10"; "0x10" reads as 16),
// then by the rest without regard to case; texts without a leading number
// compare whole, without regard to case; an empty (null) text sorts after
// every other. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"

// The unsigned number at the start of text (hexadecimal after "0x" or "0X",
// else decimal; saturated at the largest 64-bit value) and the number of
// characters it used; 0 when the text does not start with a number.
int ReadLeadingUnsigned(const unsigned short* text, int length, uint64_t* value);

// -1, 0 or +1.
int NaturalCompare(const TString<unsigned short>& a, const TString<unsigned short>& b);
