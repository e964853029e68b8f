// NetText: the small text helpers every protocol of the stream library shares: blanks, slices and
// decimal numbers of 64 bits (hexadecimal digits: HexDigit.h).
//
// Threading: pure functions.
#pragma once

#include <cstdint>

#include "framework/foundation/HexDigit.h"
#include "framework/foundation/TString.h"

namespace nettext {

// A text that is no number.
constexpr int64_t kNotANumber = -1;

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The first character at or after p that is no blank (end when none).
const char* SkipBlanks(const char* p, const char* end);
// end moved back over the blanks before it (not before begin).
const char* TrimEnd(const char* begin, const char* end);
// The characters [from, to) as a string.
TString<char> Slice(const char* from, const char* to);
// The decimal digits at the start of text as a number; kNotANumber when there are none or they do
// not fit in 63 bits. *end (may be null) is set after the last digit.
int64_t LeadingDecimal(const char* text, const char** end = nullptr);
// A non-negative value in decimal digits (a negative one as "0").
TString<char> DecimalText(int64_t value);

}  // namespace nettext
