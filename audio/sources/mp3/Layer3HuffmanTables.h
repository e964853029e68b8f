// The layer III Huffman code tables as code words and lengths (see
// Layer3HuffmanTables.cpp); Layer3Spectrum turns them into lookup tables.
#pragma once

#include <cstdint>

struct Layer3CodeTable {
  const uint16_t* code;   // code word of entry i, right-aligned
  const uint8_t* length;  // its length in bits
  int size;               // big-value tables: values per axis (entry x * size + y); count1 tables: 4
};

// Big-value tables 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24 at
// indexes 0..14, then count1 table A (15) and B (16), 16 entries each.
constexpr int kLayer3CodeTableCount = 17;
constexpr int kLayer3Count1TableA = 15;
constexpr int kLayer3Count1TableB = 16;
extern const Layer3CodeTable kLayer3CodeTables[kLayer3CodeTableCount];
