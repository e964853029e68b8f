// RadixSort: a stable sort of values by an unsigned key below 2^bits, in
// passes of kRadixDigitBits bits from the lowest up. Each pass counts the
// digits, turns the counts into starting places and moves every value once,
// so sorting k values costs k x ceil(bits / kRadixDigitBits) steps, where a
// comparison sort takes about k log2 k (for half a million values: 2 passes
// against some 19 compares each).
//
// The playlist sorts the long lists of one call this way: UIDs by their
// place in the UID table, entries by their list position.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kRadixDigitBits = 11;

// The number of bits value takes: its highest set bit and those below it (0 for 0).
inline uint32_t SignificantBits(uint32_t value) {
  uint32_t bits = 0;
  while (bits < 32 && (value >> bits) != 0) ++bits;
  return bits;
}

template <class T, class KeyOf>
void RadixSort(std::vector<T>& values, uint32_t bits, KeyOf keyOf) {
  constexpr uint32_t kDigits = 1u << kRadixDigitBits;
  if (values.size() < 2) return;
  std::vector<T> sorted(values.size());
  std::vector<size_t> starts(kDigits);
  for (uint32_t shift = 0; shift < bits; shift += kRadixDigitBits) {
    std::fill(starts.begin(), starts.end(), 0);
    for (const T& v : values) ++starts[(static_cast<uint32_t>(keyOf(v)) >> shift) & (kDigits - 1)];
    size_t at = 0;
    for (size_t& start : starts) {
      const size_t count = start;
      start = at;
      at += count;
    }
    for (const T& v : values) sorted[starts[(static_cast<uint32_t>(keyOf(v)) >> shift) & (kDigits - 1)]++] = v;
    values.swap(sorted);
  }
}
