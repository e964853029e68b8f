// The script-value readers: numbers and keywords read from the texts of
// script values, the conversions every native script method shares.
//
// Text rules (each answers the characters used, 0 when the text is empty or
// holds no number; reading stops at the first character that does not fit):
//   ReadTextLong      decimal with an optional sign, or hexadecimal after a
//                     leading "0x" (lower-case x; its bits as a signed value);
//                     decimal results are clamped to the 32-bit range
//   ReadTextUnsigned  decimal, or hexadecimal after "0x"; clamped to 32 bits
//   ReadTextDouble    hexadecimal unsigned after "0x"; else optional blanks,
//                     a sign, digits, a fraction and an exponent
//
// ScriptValue::Read...(out, value, count): with count 0 or 1 the value must be
// a scalar whose text converts; with a larger count its element count must
// equal count and each element's text converts into the next output (the
// elements are read from the last to the first). Any failed conversion
// answers false; outputs written before it stay written.
//
// Threading: no state; the value is read, never changed.
#pragma once

#include <cstdint>

#include "framework/foundation/ModuleLookupTable.h"
#include "framework/foundation/TString.h"

class IScriptObject;

int ReadTextLong(const unsigned short* text, int length, int32_t* out);
int ReadTextUnsigned(const unsigned short* text, int length, uint32_t* out);
int ReadTextDouble(const unsigned short* text, int length, double* out);

inline int ReadTextLong(const TString<unsigned short>& t, int32_t* out) {
  return ReadTextLong(t.Data(), t.Length(), out);
}
inline int ReadTextUnsigned(const TString<unsigned short>& t, uint32_t* out) {
  return ReadTextUnsigned(t.Data(), t.Length(), out);
}
inline int ReadTextDouble(const TString<unsigned short>& t, double* out) {
  return ReadTextDouble(t.Data(), t.Length(), out);
}

namespace ScriptValue {

bool ReadInts(int32_t* out, IScriptObject* value, int count);
bool ReadUnsigneds(uint32_t* out, IScriptObject* value, int count);
bool ReadReals(double* out, IScriptObject* value, int count);
bool ReadKeywords(const ModuleLookupTable& table, int32_t* out, IScriptObject* value, int count);

// The text of a scalar data value; false for arrays and other objects.
bool ReadScalarText(IScriptObject* value, TString<unsigned short>& text);

}  // namespace ScriptValue
