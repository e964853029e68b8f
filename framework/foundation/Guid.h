// Guid: a 16-byte identifier of classes, interfaces and categories, in the
// layout of the original platform (32-bit Data1, 16-bit Data2 and Data3, eight
// bytes Data4), and its text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"
// (upper-case hexadecimal, no braces).
//
// Values only: no state, safe on any thread.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"

struct Guid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  constexpr bool operator==(const Guid& o) const {
    return Data1 == o.Data1 && Data2 == o.Data2 && Data3 == o.Data3 && Data4[0] == o.Data4[0] &&
           Data4[1] == o.Data4[1] && Data4[2] == o.Data4[2] && Data4[3] == o.Data4[3] && Data4[4] == o.Data4[4] &&
           Data4[5] == o.Data4[5] && Data4[6] == o.Data4[6] && Data4[7] == o.Data4[7];
  }
  constexpr bool operator!=(const Guid& o) const { return !(*this == o); }

  // The text form into out.
  void ToStringA(TString<char>& out) const;
  TString<char> ToStringA() const {
    TString<char> s;
    ToStringA(s);
    return s;
  }
  // Reads the 11 hexadecimal fields of the text form (either case, each at
  // most as wide as in the text form). Only when all of them convert is the
  // value changed and true answered; null, empty and braced texts answer false.
  bool FromStringA(const char* text);
  // The same form in 16-bit text, read through its 8-bit conversion (a
  // character beyond ASCII can never be a digit of it); null, empty and
  // braced texts answer false and leave the value unchanged.
  bool FromString(const unsigned short* text);
  bool FromString(const TString<unsigned short>& text) { return FromString(text.Data()); }
};
static_assert(sizeof(Guid) == 16, "Guid layout");

inline constexpr Guid kNullGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
