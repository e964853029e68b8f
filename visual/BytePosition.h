// Byte positions of a stream ("throughbytes", "heardbytes") read from whatever answers a chain's
// properties (a chain's merged settings, a player): 64-bit, so they never wrap or stop at 2^31
// bytes (about 3.4 hours of CD audio). An endpoint answers the 64-bit count as a real of the same
// name (exact up to 2^53 bytes); where only the integer is answered, that is taken.
#pragma once

#include <cstdint>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/TString.h"

namespace visual {

// 0 and the position, or the integer read's error. A negative value, or one of 2^64 or more, is refused
// (kErrOutOfRange).
template <class Properties>
int ReadBytePosition(Properties* properties, const char16_t* name, uint64_t* out) {
  double real = 0;
  if (properties->GetDouble(W(name), &real) >= 0) {
    // 2^64 and beyond (and not-a-number) have no position.
    if (!(real >= 0) || !(real < 18446744073709551616.0)) return kErrOutOfRange;
    *out = uint64_t(real);
    return kOk;
  }
  int32_t integer = 0;
  const int rc = properties->GetInt(W(name), &integer);
  if (rc < 0) return rc;
  if (integer < 0) return kErrOutOfRange;
  *out = uint64_t(integer);
  return kOk;
}

}  // namespace visual
