/*
 * Expands one run-length coded row at a time, testing each run against the source left and the
 * room in the row before a byte of it is written.
 */
#include "imageloaders/PackBits.h"

namespace packbits {

bool DecodeRow(const uint8_t* source, uint64_t available, uint8_t* dest, int64_t step, int64_t width,
               uint64_t* consumed) {
  uint64_t at = 0;
  int64_t produced = 0;
  while (produced < width) {
    if (at >= available) return false;
    const int n = static_cast<int8_t>(source[at++]);
    if (n == -128) continue;
    // Count 2 copies 3 bytes; count -2 repeats one byte 3 times.
    const int64_t length = n >= 0 ? n + 1 : 1 - n;
    const uint64_t takes = n >= 0 ? static_cast<uint64_t>(length) : 1;
    if (takes > available - at || length > width - produced) return false;
    if (dest) {
      uint8_t* to = dest + produced * step;
      for (int64_t i = 0; i < length; ++i) to[i * step] = n >= 0 ? source[at + i] : source[at];
    }
    at += takes;
    produced += length;
  }
  *consumed = at;
  return true;
}

}  // namespace packbits
