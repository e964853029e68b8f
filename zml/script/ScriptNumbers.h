// The number and truth rules of the script language, and the one way every
// number the language writes is formatted.
//
// Number rule: a text is a number in full when it is not empty and the parse
// uses all of it: after a leading "0x" (lower-case x) an unsigned 32-bit
// hexadecimal number, else a decimal floating-point number with optional
// leading blanks and a sign. "0X1F" and "5 " are no numbers; " 5" is.
//
// Formatting: a value that is integral and at most 2^53 in magnitude is
// written exactly ("1234567", and -0 as "0"); any other finite value as
// "%g" (six significant digits; the exponent form, with a sign and three
// digits, below 1e-4 and from 1e6 on); NaN and the infinities as "NaN",
// "Infinity" and "-Infinity", which are no numbers in turn.
//
// Threading: no state.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "framework/foundation/TString.h"

class IScriptObject;

bool ScriptNumberInFull(const TString<unsigned short>& text, double* value);
// Whether a value is written as its exact digits: an integer of at most 2^53
// in magnitude (false for NaN and the infinities). At 2^52 and above every
// double is an integer; below, adding 2^52 rounds the magnitude to an
// integer (to nearest, in double precision as SSE2 computes), which the
// subtraction leaves exact: two additions instead of the slower conversions
// to an integer and back.
static_assert(FLT_EVAL_METHOD == 0, "doubles are computed in double precision");
inline bool IsExactScriptInteger(double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude <= 9007199254740992.0)) return false;
  if (magnitude >= 4503599627370496.0) return true;
  return (magnitude + 4503599627370496.0) - 4503599627370496.0 == magnitude;
}
TString<unsigned short> FormatScriptNumber(double value);
// The "%g" writing of any value (what FormatScriptNumber writes for a value
// that is no exact integer), and the number that writing reads back as: a
// finite value rounded to its six significant digits, the double nearest to
// that decimal (NaN and the infinities are answered as they are, though their
// writings read as no number). For every finite x the writing of the number
// read back is the writing of x, so a result may be kept as that number and
// written only when its text is asked for.
TString<unsigned short> FormatScriptGeneral(double value);
double ScriptGeneralReading(double value);
// A 32-bit integer toward zero, defined for every input: NaN gives 0, values
// beyond the range give its ends.
inline int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}
// Truth: not a data value is false; an array is true; a text is false when
// empty, exactly "false" or "#NULL", or a number in full equal to 0.
bool ScriptTruth(IScriptObject* value);
bool ScriptTextTruth(const TString<unsigned short>& text);
// The handle number of a text "#" followed by hexadecimal digits; 0 for none.
uint32_t ScriptHandleNumber(const TString<unsigned short>& text);
