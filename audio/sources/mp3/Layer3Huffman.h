// Layer3Huffman: decoding of the Huffman-coded spectral values of one
// granule and channel (big values with linbits and signs, then count1
// quadruples). The lookup tables are built once, on first use, from
// Layer3HuffmanTables; decoding allocates nothing. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/sources/mp3/BitReader.h"
#include "audio/sources/mp3/Layer3Bitstream.h"

// Decodes from the reader's position up to the bit position `end` (the
// scale-factor start plus part2_3_length) into values[0, 576). Region
// boundaries are clamped to 576 lines; count1 quadruples stop at line 576
// and at `end` (a quadruple that crosses `end` is dropped). Leaves the reader
// at `end` and answers the number of lines written: values at and past it
// are zero and are not written.
int Layer3DecodeHuffman(BitReader& reader, size_t end, const Layer3GranuleInfo& granule,
                        const Layer3BandTable& bands, int32_t* values);

// True when every code table is a complete prefix code and the lookup tables
// were built (checked once at start-up; the tests assert it).
bool Layer3HuffmanTablesValid();
