// PackBits: the run-length coding of PSD channel data. A row is a sequence of runs, each a signed
// count byte n: 0 to 127 copies the next n + 1 bytes, -127 to -1 repeats the next byte 1 - n times,
// -128 does nothing. A run produces at most 128 bytes from at least 2, which bounds what a row of a
// given width can need.
#pragma once

#include <cstdint>

namespace packbits {

// Decodes one row of width bytes from source (available bytes) into dest, byte i at
// dest[i * step] (null dest: the row is only skipped). False when a run would read past the
// source or produce more than the row holds, or the source ends first. *consumed: source bytes
// the row took.
bool DecodeRow(const uint8_t* source, uint64_t available, uint8_t* dest, int64_t step, int64_t width,
               uint64_t* consumed);

// The fewest source bytes that rows of width bytes can be coded in.
inline uint64_t MinimumRowBytes(int64_t width) { return static_cast<uint64_t>((width + 127) / 128) * 2; }

}  // namespace packbits
